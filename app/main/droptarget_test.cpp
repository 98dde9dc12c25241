/*
 * Tests the drop targets against the test harness's window system. A fixture form holds two tree
 * views and a TDropFileTarget whose handlers record each event together with Files as it stood at
 * that moment. Drags are driven by calling the IDropTarget methods directly, by drops injected
 * through H(), or through DoDragDrop. File lists are built byte by byte as DROPFILES blocks or by
 * CreateFileListDataObject. The cases cover effect choice, refusal of other formats, reference
 * counts and binding, reading of well-formed and malformed lists, the name limit and left-out
 * notes, path resolution and scrolling near the edges.
 */
#include "app/main/droptarget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/gui/win_scrollbars.h"
#include "platform/rtl/globalmem.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_treeview.h"
#include "platform/vcl/vcl_testing.h"

namespace {

// One recorded event; Files is a copy of the target's list when the event fired.
struct TDropRecord {
  String Event;
  TShiftState Shift;
  TPoint Point;
  uint32_t Effect = 0;
  std::vector<String> Files;
};

class DropTarget : public TVclTest {
 protected:
  // Two trees side by side let drops be aimed at one binding or the other. The form owns both
  // trees and the target, whose allowed types are copy and move.
  DropTarget() : Form(std::make_unique<TForm>(nullptr)) {
    Form->SetBounds(0, 0, 420, 300);
    Tree = new TTreeView(Form.get());
    Tree->SetParent(Form.get());
    Tree->SetBounds(10, 10, 200, 150);
    Other = new TTreeView(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(220, 10, 180, 150);
    Target = new TDropFileTarget(Form.get());
    Target->SetDragtypes(TDragTypes{dtCopy, dtMove});
    Target->OnEnter = Recorder("enter");
    Target->OnDragOver = Recorder("over");
    Target->OnDrop = Recorder("drop");
    // A leave has no keys, point or effect, so its record holds only the name.
    Target->OnLeave = [this](TObject*) { Events.push_back(TDropRecord{"leave", {}, {}, 0, {}}); };
    Form->Show();
    Pump();
  }

  TDropTargetEvent Recorder(const String& Name) {
    return [this, Name](TObject*, TShiftState Shift, TPoint Point, uint32_t& Effect) {
      std::vector<String> files;
      // Copied now, because the target empties its list after the drop.
      for (int32_t i = 0; i < Target->Files()->Count(); ++i) files.push_back(Target->Files()->Strings(i));
      Events.push_back(TDropRecord{Name, Shift, Point, Effect, files});
    };
  }

  std::vector<String> EventNames() const {
    std::vector<String> out;
    for (const TDropRecord& r : Events) out.push_back(r.Event);
    return out;
  }

  // The drop interface takes screen coordinates, so client points are converted before being
  // passed in.
  static POINTL ScreenOf(TControl* Control, int32_t X, int32_t Y) {
    const TPoint p = Control->ClientToScreen(TPoint{X, Y});
    return POINTL{p.X, p.Y};
  }

  std::unique_ptr<TForm> Form;
  TTreeView* Tree;
  TTreeView* Other;
  TDropFileTarget* Target;
  std::vector<TDropRecord> Events;
};

// A data object holding Block as its file list (the object takes the block).
IDataObject* FileListOf(const std::vector<uint8_t>& Block) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, Block.size());
  if (!Block.empty()) std::memcpy(GlobalLock(h), Block.data(), Block.size());
  GlobalUnlock(h);
  IDataObject* data = CreateDataObject();
  FORMATETC f;
  f.cfFormat = CF_HDROP;
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = h;
  // With release true, the data object takes the handle and frees it.
  EXPECT_EQ(data->SetData(&f, &m, true), S_OK);
  return data;
}

// Offers CF_TEXT only, with no file list.
IDataObject* TextOnly() {
  IDataObject* data = CreateDataObject();
  const char text[] = "just text";
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  std::memcpy(GlobalLock(h), text, sizeof text);
  GlobalUnlock(h);
  FORMATETC f;
  f.cfFormat = CF_TEXT;
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = h;
  EXPECT_EQ(data->SetData(&f, &m, true), S_OK);
  return data;
}

// A DROPFILES header followed by Names (bytes as given).
std::vector<uint8_t> Block(uint32_t Offset, bool Wide, const std::vector<uint8_t>& Names) {
  std::vector<uint8_t> b;
  b.reserve(20 + Names.size());
  // The 20 bytes of a DROPFILES header: the offset of the names, little-endian, in bytes 0 to 3,
  // and the wide flag at byte 16. The point and the other flag stay 0.
  for (int i = 0; i < 20; ++i) b.push_back(i < 4 ? uint8_t(Offset >> (8 * i)) : i == 16 && Wide ? 1 : 0);
  for (uint8_t c : Names) b.push_back(c);
  return b;
}

std::vector<uint8_t> Narrow(const std::string& Names) { return std::vector<uint8_t>(Names.begin(), Names.end()); }

std::vector<uint8_t> Wide(const std::u16string& Names) {
  std::vector<uint8_t> b;
  for (char16_t c : Names) {
    b.push_back(uint8_t(c & 0xFF));
    // UTF-16 little-endian, low byte first, as a wide list is laid out.
    b.push_back(uint8_t(c >> 8));
  }
  return b;
}

// Drops straight away on the target under the pointer.
class TDropAtOnce : public TComObject<IDropSource, IID_IDropSource> {
 public:
  // Answers the first query with a drop, so DoDragDrop ends at once on the target under the
  // pointer.
  HRESULT QueryContinueDrag(bool, uint32_t) override { return DRAGDROP_S_DROP; }
  HRESULT GiveFeedback(uint32_t) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

TEST_F(DropTarget, DropEffectFromKeysAndDragtypes) {
  // No handler is set, so the default rules decide. Each row gives the allowed types, the keys
  // held, what the source offers and the expected effect.
  const uint32_t C = DROPEFFECT_COPY, M = DROPEFFECT_MOVE, L = DROPEFFECT_LINK, S = DROPEFFECT_SCROLL;
  const TShiftState none, shift{ssShift}, ctrl{ssCtrl}, both{ssShift, ssCtrl}, alt{ssAlt}, altShift{ssAlt, ssShift};
  struct TCase {
    TDragTypes Types;
    TShiftState Keys;
    uint32_t Offered;
    uint32_t Effect;
  };
  const TDragTypes cm{dtCopy, dtMove}, all{dtCopy, dtMove, dtLink};
  const TCase cases[] = {
      {cm, shift, C | M, M},
      {cm, both, C | M | L, C},  // link offered but not allowed
      {all, both, C | M | L, L},
      {all, both, C | M, C},  // link allowed but not offered
      {cm, ctrl, C | M, C},
      {cm, none, C | M, C},
      {cm, alt, C | M, C},  // Alt does not count
      {cm, altShift, C | M, M},
      {cm, shift, C, C},
      {TDragTypes{dtMove}, none, C | M, M},
      {TDragTypes{dtLink}, none, C | M | L, L},
      {TDragTypes{dtCopy}, none, M | L, 0},
      {TDragTypes{}, none, C | M | L, 0},
      {cm, none, C | M | S, C | S},  // the scroll bit stays
  };
  // Take the row {cm, both, C|M|L}: Dragtypes remove L, so Ctrl+Shift finds no link and falls
  // through to copy.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "offered " << c.Offered << " expected " << c.Effect);
    Target->SetDragtypes(c.Types);
    EXPECT_EQ(Target->GetDropEffect(c.Keys, TPoint{}, c.Offered), c.Effect);
  }

  // The handler decides, from the offered effects the types allow.
  uint32_t seen = 0;
  Target->SetDragtypes(cm);
  // The handler sees C|M because Dragtypes removed L before it ran. Its LINK is still returned,
  // although Dragtypes do not allow it.
  Target->OnGetDropEffect = [&](TObject*, TShiftState, TPoint, uint32_t& Effect) {
    seen = Effect;
    Effect = DROPEFFECT_LINK;
  };
  EXPECT_EQ(Target->GetDropEffect(shift, TPoint{}, C | M | L), L);
  EXPECT_EQ(seen, C | M);
}

TEST_F(DropTarget, TextOnlyDragIsRefusedWithoutEvents) {
  Target->Register(Tree);
  IDataObject* text = TextOnly();
  uint32_t effect = DROPEFFECT_COPY;
  // DragEnter refuses a drag without a file list. A Drop after a refused entry holds no data
  // object, so it reports no effect as well.
  EXPECT_EQ(Target->DragEnter(text, 0, ScreenOf(Tree, 50, 50), &effect), E_FAIL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(Target->Drop(text, 0, ScreenOf(Tree, 50, 50), &effect), S_OK);
  EXPECT_EQ(effect, DROPEFFECT_NONE);

  // The same through the drag loop of the window system.
  const POINTL p = ScreenOf(Tree, 60, 60);
  // The pointer is put on the tree and nudged so that the drag loop finds the bound control under
  // it.
  H().MouseMove(p.x, p.y);
  Pump();
  H().MouseMove(p.x + 1, p.y);
  auto* source = new TDropAtOnce;
  effect = 0;
  // The loop still ends in a drop, but the target reports no effect.
  EXPECT_EQ(DoDragDrop(text, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  source->Release();
  text->Release();
  EXPECT_TRUE(Events.empty());
  // Two references remain: the target's own and the one held by its registration with the tree.
  EXPECT_EQ(Target->RefCount(), 2u) << "the data object is not kept";
}

TEST_F(DropTarget, ReferencesOfTheSystemNeverFreeAnOwnedTarget) {
  void* object = nullptr;
  // Each successful query adds a reference. The failed one writes null and adds none, so the count
  // goes from 1 to 3.
  EXPECT_EQ(Target->QueryInterface(IID_IDropTarget, &object), S_OK);
  EXPECT_EQ(object, static_cast<IDropTarget*>(Target));
  EXPECT_EQ(Target->QueryInterface(IID_IUnknown, &object), S_OK);
  EXPECT_EQ(object, static_cast<IDropTarget*>(Target));
  EXPECT_EQ(Target->QueryInterface(IID_IDataObject, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(Target->RefCount(), 3u);
  static_cast<IDropTarget*>(Target)->Release();
  static_cast<IDropTarget*>(Target)->Release();
  EXPECT_EQ(Target->RefCount(), 1u) << "the target's own reference stays";

  // Without an owner, the last release frees it (ASan sees a leak otherwise).
  auto* loose = new TDropFileTarget(nullptr);
  loose->Register(Tree);
  // Release gives up the target's own reference and leaves only the registration's.
  EXPECT_EQ(loose->Release(), 1u);
  // Destroying the tree's window releases that last reference, which frees loose. Tree is nulled
  // so the fixture keeps no dangling pointer.
  delete Tree;  // its window's registration goes with it
  Tree = nullptr;
}

TEST_F(DropTarget, RegisterTwiceIsANoOpAndAnotherControlMovesTheBinding) {
  EXPECT_EQ(Target->RefCount(), 1u);
  Target->Register(Tree);
  Target->Register(Tree);
  // The second Register on the same control returns at once, so the window system holds one
  // reference, and registering the window again is refused.
  EXPECT_EQ(Target->RefCount(), 2u) << "registered with the window system once";
  EXPECT_TRUE(Target->Registered());
  EXPECT_EQ(RegisterDragDrop(Tree->Handle(), Target), DRAGDROP_E_ALREADYREGISTERED);

  const TPoint t = Tree->ClientToScreen(TPoint{40, 40}), o = Other->ClientToScreen(TPoint{40, 40});
  // Moving the binding releases the tree's registration and takes the other tree's, so the count
  // stays at 2.
  Target->Register(Other);
  EXPECT_EQ(Target->RefCount(), 2u);
  // DropFiles reports whether a target took the drop.
  EXPECT_FALSE(H().DropFiles({"/a.jpg"}, t.X, t.Y)) << "the first control no longer takes drops";
  EXPECT_TRUE(H().DropFiles({"/a.jpg"}, o.X, o.Y));

  Target->Revoke();
  EXPECT_FALSE(Target->Registered());
  EXPECT_EQ(Target->Control(), nullptr);
  EXPECT_EQ(Target->RefCount(), 1u);
  EXPECT_FALSE(H().DropFiles({"/a.jpg"}, o.X, o.Y));

  // A bound control that is destroyed takes the binding with it.
  Target->Register(Other);
  // Destroying the bound control reaches Notification, which forgets it; the registration's
  // reference goes away with the window.
  delete Other;
  EXPECT_EQ(Target->Control(), nullptr);
  EXPECT_EQ(Target->RefCount(), 1u);
}

TEST_F(DropTarget, InjectedDropOfTwoPathsReachesOnDropInOrder) {
  Target->Register(Tree);
  const TPoint s = Tree->ClientToScreen(TPoint{30, 40});
  const std::vector<String> paths{"/photos/b second.jpg", "/photos/a first.png"};
  // Shift with copy and move allowed picks move, and the point arrives in the tree's client
  // coordinates.
  EXPECT_TRUE(H().DropFiles(paths, s.X, s.Y, MK_SHIFT));
  EXPECT_EQ(EventNames(), (std::vector<String>{"enter", "over", "drop"}));
  const TDropRecord& drop = Events.back();
  EXPECT_EQ(drop.Files, paths);
  EXPECT_EQ(drop.Effect, DROPEFFECT_MOVE);
  EXPECT_EQ(drop.Point, (TPoint{30, 40}));
  EXPECT_TRUE(drop.Shift.Contains(ssShift));
  // Without GetDataOnEnter the list is read at the drop, so the enter record sees nothing; the
  // list is emptied after OnDrop.
  EXPECT_TRUE(Events[0].Files.empty()) << "read at the drop only";
  EXPECT_EQ(Target->Files()->Count(), 0) << "cleared after the drop";

  // Read at the entry when asked.
  Events.clear();
  // The list is now read at the entry, so every event sees the files. No key is held, so copy, the
  // first allowed type, is chosen.
  Target->SetGetDataOnEnter(true);
  EXPECT_TRUE(H().DropFiles(paths, s.X, s.Y));
  ASSERT_EQ(Events.size(), 3u);
  EXPECT_EQ(Events[0].Files, paths);
  EXPECT_EQ(Events[2].Files, paths);
  EXPECT_EQ(Events[2].Effect, DROPEFFECT_COPY);
}

TEST_F(DropTarget, UnreadableDataGivesNoDrop) {
  Target->Register(Tree);
  for (bool onEnter : {false, true}) {
    SCOPED_TRACE(onEnter);
    Events.clear();
    Target->SetGetDataOnEnter(onEnter);
    // A wide list holding only its final terminator. The format is offered, so the entry succeeds,
    // but the list names nothing.
    IDataObject* empty = FileListOf(Block(20, true, Wide(std::u16string(1, u'\0'))));
    uint32_t effect = DROPEFFECT_COPY;
    EXPECT_EQ(Target->DragEnter(empty, 0, ScreenOf(Tree, 20, 20), &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(Target->Drop(empty, 0, ScreenOf(Tree, 20, 20), &effect), S_OK);
    // No file and nothing left out reads as a failure in both modes: no effect, and no OnDrop.
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(EventNames(), std::vector<String>{"enter"});
    empty->Release();
  }
}

TEST_F(DropTarget, DropFilesBlocksReadThroughGetData) {
  // The first unit has a zero low byte, so a reader that stopped at a zero byte would end before
  // the name; the name is expected as UTF-8.
  const std::u16string cjk = u"\u4E00 one.jpg";  // first unit's low byte is 0
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Block;
    std::vector<String> Files;
  };
  // GetData must return true exactly when names come out. Offsets outside the block, a header
  // shorter than 20 bytes and an empty list give none, and a last name without its terminator is
  // still read.
  const TCase cases[] = {
      {"8-bit", Block(20, false, Narrow(std::string("/a/b.jpg\0/c d.png\0\0", 20))), {"/a/b.jpg", "/c d.png"}},
      {"8-bit UTF-8", Block(20, false, Narrow(std::string("/f\xC3\xA9te.jpg\0\0", 13))), {"/f\xC3\xA9te.jpg"}},
      {"UTF-16 from U+4E00",
       Block(20, true, Wide(cjk + u'\0' + u"/x" + u'\0' + u'\0')),
       {"\xE4\xB8\x80 one.jpg", "/x"}},
      {"offset past the block", Block(4000, true, Wide(u"/x\0\0")), {}},
      {"offset at the end", Block(24, false, Narrow("/x")), {}},
      {"8-bit without the final terminator", Block(20, false, Narrow(std::string("/a\0/bc", 6))), {"/a", "/bc"}},
      {"UTF-16 without the final terminator", Block(20, true, Wide(std::u16string(u"/a\0/bc", 6))), {"/a", "/bc"}},
      {"UTF-16 cut inside a unit", Block(20, true, {'/', 0, 'a', 0, 0, 0, 'b'}), {"/a"}},
      {"empty list", Block(20, true, {0, 0}), {}},
      {"header only", Block(20, false, {}), {}},
      {"short header", {20, 0, 0}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IDataObject* data = FileListOf(c.Block);
    uint32_t effect = DROPEFFECT_COPY;
    // No control is bound, so the point is used as given.
    ASSERT_EQ(Target->DragEnter(data, 0, POINTL{}, &effect), S_OK);
    EXPECT_EQ(Target->GetData(), !c.Files.empty());
    std::vector<String> files;
    for (int32_t i = 0; i < Target->Files()->Count(); ++i) files.push_back(Target->Files()->Strings(i));
    EXPECT_EQ(files, c.Files);
    // Leaving empties the list, which the next case relies on.
    Target->DragLeave();
    EXPECT_EQ(Target->Files()->Count(), 0);
    data->Release();
  }
}

// A list of the most names a file list gives is read whole and in one
// walk: read name by name, each read walking the list again, it took hours.
TEST_F(DropTarget, AListAtTheLimitIsReadInOneWalk) {
  std::vector<String> paths;
  for (size_t i = 0; i < kMaxDropNames; ++i) paths.push_back("/photos/holiday " + std::to_string(i) + ".jpg");
  IDataObject* data = CreateFileListDataObject(paths);
  uint32_t effect = DROPEFFECT_COPY;
  ASSERT_EQ(Target->DragEnter(data, 0, POINTL{}, &effect), S_OK);
  const uint64_t walks = DropListWalks();
  ASSERT_TRUE(Target->GetData());
  // DropListWalks counts the walks over a list; reading the whole list must add exactly one.
  EXPECT_EQ(DropListWalks() - walks, 1u);
  ASSERT_EQ(Target->Files()->Count(), int32_t(kMaxDropNames));
  EXPECT_EQ(Target->Files()->Strings(0), paths.front());
  EXPECT_EQ(Target->Files()->Strings(int32_t(kMaxDropNames) - 1), paths.back());
  Target->DragLeave();
  data->Release();
}

// A drop is read whole or not at all: a list past the limit gives no file
// and says why, as does a drop whose source left its items out (another
// program's list too long, or naming no file here); what was left out
// comes with the files that did come, the first in its place among them.
TEST_F(DropTarget, AListPastTheLimitOrWithItemsLeftOutSaysWhy) {
  std::vector<String> limit;
  for (size_t i = 0; i < kMaxDropNames; ++i) limit.push_back("/photos/holiday " + std::to_string(i) + ".jpg");
  std::vector<String> past = limit;
  // One name past the limit: the whole list is refused with TooManyNames and no file.
  past.push_back("/photos/one more.jpg");
  const TDropLeftOut tooLarge{TDropLeftOut::TooLarge, String()};
  const TDropLeftOut otherHost{TDropLeftOut::OtherHost, "file://elsewhere/a.jpg"};
  struct TCase {
    const char* Name;
    std::vector<String> Paths;
    TDropLeftOut LeftOut;  // given by the source
    size_t Files;
    TDropLeftOut Read;
  };
  const TCase cases[] = {
      {"the most names", limit, {}, kMaxDropNames, {}},
      {"one name more", past, {}, 0, TDropLeftOut{TDropLeftOut::TooManyNames, String()}},
      {"a list too long", {}, tooLarge, 0, tooLarge},
      {"another computer's file only", {}, otherHost, 0, otherHost},
      {"another computer's file among files", {"/a.jpg"}, otherHost, 1, otherHost},
      {"its place among the files given once",
       {"/a.jpg", "//a.jpg", "/b.jpg"},
       TDropLeftOut{TDropLeftOut::NotAFile, "https://x.org/c.jpg", 2, 2},
       2,
       TDropLeftOut{TDropLeftOut::NotAFile, "https://x.org/c.jpg", 2, 1}},
  };
  // GetData returns true in every case, because either files came or the note says why none did.
  // In the last case Before 2 counts the given names; "//a.jpg" is the same file as "/a.jpg" and
  // is dropped, so among the files Before becomes 1.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    IDataObject* data = CreateFileListDataObject(c.Paths, DROPEFFECT_NONE, c.LeftOut);
    uint32_t effect = DROPEFFECT_COPY;
    ASSERT_EQ(Target->DragEnter(data, 0, POINTL{}, &effect), S_OK);
    EXPECT_TRUE(Target->GetData());
    EXPECT_EQ(size_t(Target->Files()->Count()), c.Files);
    EXPECT_EQ(Target->LeftOut(), c.Read);
    Target->DragLeave();
    // Leaving clears the note as well as the list.
    EXPECT_FALSE(Target->LeftOut().Any());
    data->Release();
  }
}

// One file named several ways in one drop is one file: its folder spelled
// with "/./", "//", "..", or reached through a link; a folder with a
// trailing "/" or "/.". A link to the file itself names a file of its own.
TEST_F(DropTarget, AFileNamedSeveralWaysIsGivenOnce) {
  TempDir dir("droptarget");
  const String d = dir.Path();  // ends with "/"
  std::filesystem::create_directories(d + "a/sub");
  for (const char* name : {"a/x.jpg", "a/y.jpg"}) std::ofstream(d + name) << "x";
  // link is a link to the folder a, and alias.jpg is a link to x.jpg.
  std::filesystem::create_directory_symlink(d + "a", d + "link");
  std::filesystem::create_symlink(d + "a/x.jpg", d + "a/alias.jpg");
  // The first five names are all a/x.jpg. a, a/, a/. and link/ all name the folder. gone.jpg does
  // not exist, but its folder resolves, so both spellings give d + "gone.jpg".
  const std::vector<String> dropped = {
      d + "a/x.jpg",    d + "a/./x.jpg",  d + "a//x.jpg", d + "a/sub/../x.jpg",
      d + "link/x.jpg", d + "a/y.jpg",    d + "a/x.jpg",  d + "a/alias.jpg",
      d + "a",          d + "a/",         d + "a/.",      d + "link/",
      d + "gone.jpg",   d + "./gone.jpg",
  };
  IDataObject* data = CreateFileListDataObject(dropped);
  uint32_t effect = DROPEFFECT_COPY;
  ASSERT_EQ(Target->DragEnter(data, 0, POINTL{}, &effect), S_OK);
  ASSERT_TRUE(Target->GetData());
  std::vector<String> files;
  for (int32_t i = 0; i < Target->Files()->Count(); ++i) files.push_back(Target->Files()->Strings(i));
  // First occurrences are kept in order. alias.jpg stays a file of its own, because only its
  // folder is resolved.
  EXPECT_EQ(files, (std::vector<String>{d + "a/x.jpg", d + "a/y.jpg", d + "a/alias.jpg", d + "a", d + "gone.jpg"}));
  Target->DragLeave();
  data->Release();
}

TEST_F(DropTarget, ScrollTimerScrollsNearTheEdges) {
  // Sixty items give the tree a vertical scroll bar, and making item 20 the top item leaves room
  // to scroll up.
  for (int i = 0; i < 60; ++i) Tree->Items()->Add(nullptr, "node " + std::to_string(i));
  Target->Register(Tree);
  Pump();
  ASSERT_NE(GetWindowLong(Tree->Handle(), GWL_STYLE) & WS_VSCROLL, 0);
  Tree->SetTopItem(Tree->Items()->Item(20));
  Pump();
  const int32_t start = GetScrollPos(Tree->Handle(), SB_VERT);
  ASSERT_GT(start, 0);

  IDataObject* data = CreateFileListDataObject({"/a.jpg"});
  const uint32_t offer = DROPEFFECT_COPY | DROPEFFECT_SCROLL;
  uint32_t effect = offer;
  // Whether to scroll is decided at the entry from the window style, so the bar must exist before
  // DragEnter.
  ASSERT_EQ(Target->DragEnter(data, 0, ScreenOf(Tree, 60, 70), &effect), S_OK);
  const int32_t h = Tree->ClientHeight();
  struct TStep {
    int32_t Y;
    uint32_t Offer;
    int32_t Moved;  // scroll position change after 100 ms
  };
  // With ScrollMargin 15, y 5 and 6 lie in the top band, h − 4 lies in the bottom band and h / 2
  // lies in neither.
  const TStep steps[] = {
      {5, offer, -1},               // near the top
      {6, offer, -1},               // still there
      {h / 2, offer, 0},            // the middle: running, nothing to do
      {h - 4, offer, 1},            // near the bottom
      {h - 5, DROPEFFECT_COPY, 0},  // no scroll bit: stopped
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Y);
    effect = s.Offer;
    // Each step moves the pointer, so the timer runs exactly when the offer carries the scroll
    // bit.
    Target->DragOver(0, ScreenOf(Tree, 60, s.Y), &effect);
    EXPECT_EQ(Target->Scrolling(), (s.Offer & DROPEFFECT_SCROLL) != 0);
    const int32_t before = GetScrollPos(Tree->Handle(), SB_VERT);
    // The timer ticks every 100 ms, so nothing has scrolled 1 ms before the tick.
    H().AdvanceClock(99);
    EXPECT_EQ(GetScrollPos(Tree->Handle(), SB_VERT), before) << "not before 100 ms";
    H().AdvanceClock(1);
    EXPECT_EQ(GetScrollPos(Tree->Handle(), SB_VERT), before + s.Moved);
  }
  Target->DragLeave();
  // DragLeave stops the timer. The events are the enter, one over per step and the leave.
  EXPECT_FALSE(Target->Scrolling());
  EXPECT_EQ(EventNames(), (std::vector<String>{"enter", "over", "over", "over", "over", "over", "leave"}));
  data->Release();
}

}  // namespace
