#include "imaging/views/view/imgview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/testsupport/loopback.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview_testing.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/streams.h"
#include "platform/vcl/forms.h"

namespace {

class ImgView : public TImgViewTest {};

// Counts the view's recomputations.
class TCountingView : public TImgView {
 public:
  using TImgView::TImgView;
  void Update() override {
    if (UpdateLock == 0) ++Updates;
    TImgView::Update();
  }
  int32_t Updates = 0;
};

TEST_F(ImgView, ConstructionState) {
  auto view = std::make_unique<TCountingView>(nullptr);
  EXPECT_EQ(view->Width(), 105);
  EXPECT_EQ(view->Height(), 105);
  EXPECT_EQ(view->UpdateLock, 0);
  EXPECT_EQ(view->OffsetX, 25) << "the update that ends construction centred the empty image in 50 pixels";
  EXPECT_EQ(view->Zoom(), 100);
  EXPECT_EQ(view->GetLayerCount(), 1);
  EXPECT_TRUE(view->GetLayer(0)->Locked);
  EXPECT_FALSE(view->GetLayer(0)->Framed);
  EXPECT_EQ(view->GetLayer(0)->Bitmap, view->GetIEBitmap());
  EXPECT_NE(view->GetBitmap(), nullptr) << "legacy mode by default";
  EXPECT_EQ(view->GetIEBitmap()->Location(), TIELocation::ieTBitmap);
  EXPECT_EQ(view->ShownCursor, crDefault);
  EXPECT_EQ(view->ImgVersion(), "2.2.0");
  EXPECT_EQ(view->GetViewWidth(), 50) << "no parent window";
  EXPECT_FALSE(view->HasOwner);
  EXPECT_EQ(view->SelectionMask()->BitsPerPixel(), 1);
  view->Updates = 0;
  view->LockUpdate();
  view->Update();
  view->SetCenter(false);
  EXPECT_EQ(view->Updates, 0) << "inert under the update lock";
  view->UnlockUpdate();
  EXPECT_EQ(view->Updates, 1) << "the unlock runs it once";
}

TEST_F(ImgView, OwnershipModes) {
  auto view = std::make_unique<TImgView>(nullptr);
  int32_t calls = 0;
  TBitmap* seenPlatform = nullptr;
  TIEBitmap* seenBitmap = nullptr;
  view->AddBitmapChangeListener([&](TObject*, bool d) {
    if (d) return;
    ++calls;
    seenPlatform = view->GetBitmap();
    seenBitmap = view->GetIEBitmap();
  });
  // Modern mode: no platform bitmap, pixels kept.
  SetImage(view.get(), 3, 2);
  view->SetLegacyBitmap(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seenPlatform, nullptr);
  EXPECT_EQ(seenBitmap, view->GetIEBitmap());
  EXPECT_EQ(view->GetIEBitmap()->Location(), TIELocation::ieMemory);
  EXPECT_EQ(view->GetIEBitmap()->PixelRGB(2, 1)->r, 2);
  view->SetLegacyBitmap(true);
  EXPECT_NE(seenPlatform, nullptr);
  EXPECT_EQ(seenPlatform->Width(), 3);

  // External: the caller's bitmap is shown and never freed.
  auto external = std::make_unique<TIEBitmap>();
  external->Allocate(7, 5, TIEPixelFormat::ie24RGB);
  view->SetExternalBitmap(external.get());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(seenBitmap, external.get());
  EXPECT_EQ(seenPlatform, nullptr);
  EXPECT_EQ(view->ExtentWidth, 7);
  view->SetExternalBitmap(nullptr);
  EXPECT_EQ(calls, 4) << "giving the external bitmap back is told too";
  EXPECT_NE(view->GetIEBitmap(), external.get());
  EXPECT_EQ(view->GetBitmap(), nullptr);
  view->Update();
  EXPECT_EQ(view->ExtentWidth, 0) << "a later Update shows the empty bitmap";
  view.reset();
  EXPECT_EQ(external->Width(), 7) << "still alive";
}

TEST_F(ImgView, ClearAssignAndEmptiness) {
  auto view = std::make_unique<TImgView>(nullptr);
  view->SetBackground(RGB(10, 20, 30));
  SetImage(view.get(), 2, 1);
  EXPECT_FALSE(view->IsEmpty()) << "2 x 1";
  view->GetIEBitmap()->AlphaChannel();
  view->ClearImage();
  EXPECT_TRUE(view->IsEmpty());
  EXPECT_FALSE(view->HasAlphaChannel());
  EXPECT_EQ(*view->GetIEBitmap()->PixelRGB(0, 0), (TRGB{30, 20, 10}));

  auto other = std::make_unique<TImgView>(nullptr);
  SetImage(other.get(), 4, 3);
  other->SetDpi(72, 96);
  other->SetBackground(clRed);
  int32_t changes = 0;
  view->OnImageChange = [&](TObject*) { ++changes; };
  view->Assign(other.get());
  EXPECT_EQ(view->ExtentWidth, 4);
  EXPECT_EQ(view->GetDpiY(), 96);
  EXPECT_EQ(view->Background(), clRed);
  TBitmap gray;
  gray.SetPixelFormat(TPixelFormat::pf8bit);
  gray.SetSize(5, 2);
  view->Assign(&gray);
  EXPECT_EQ(view->GetIEBitmap()->PixelFormat(), TIEPixelFormat::ie24RGB) << "8 bits become 24";
  EXPECT_EQ(view->ExtentWidth, 5);
  TPicture unsupported;
  view->Assign(&unsupported);
  EXPECT_EQ(view->ExtentWidth, 5) << "other sources change nothing";
  EXPECT_EQ(changes, 2);
}

TEST_F(ImgView, UpdateFollowsABitmapSizeChange) {
  auto view = std::make_unique<TImgView>(nullptr);
  SetImage(view.get(), 8, 6);
  view->Selected = true;
  view->PolygonRecords[0]->Points = {{1, 1}, {4, 1}, {4, 4}};
  TIEBitmap* alpha = view->GetAlphaChannel();
  EXPECT_EQ(alpha->Width(), 8);
  // The platform bitmap itself is resized, as code drawing into it does.
  view->GetBitmap()->SetSize(12, 9);
  view->Update();
  EXPECT_EQ(view->ExtentWidth, 12);
  EXPECT_FALSE(view->HasSelection());
  EXPECT_EQ(view->GetSelectionPointCount(), 0);
  EXPECT_EQ(view->SelectionMask()->Width(), 12);
  EXPECT_EQ(view->SelectionMask()->Height(), 9);
  ASSERT_TRUE(view->HasAlphaChannel());
  alpha = view->GetAlphaChannel();
  EXPECT_EQ(alpha->Width(), 12);
  EXPECT_EQ(alpha->GetPixel8(11, 8), 255);
  EXPECT_EQ(alpha->GetPixel8(0, 0), 255);
}

TEST_F(ImgView, RemoveAlphaChannelBlendsOverTheBackground) {
  // Background channel value 100; pixel values on both sides of it.
  struct TCase {
    uint8_t Alpha, Value, Expected;
  };
  const TCase cases[] = {
      {0, 200, 100}, {0, 20, 100}, {255, 200, 200}, {255, 20, 20}, {128, 200, 150}, {128, 20, 60},
  };
  auto view = std::make_unique<TImgView>(nullptr);
  view->SetBackground(RGB(100, 100, 100));
  for (const TCase& c : cases) {
    SetImage(view.get(), 1, 1);
    *view->GetIEBitmap()->PixelRGB(0, 0) = TRGB{c.Value, c.Value, c.Value};
    view->GetAlphaChannel()->SetPixel8(0, 0, c.Alpha);
    view->RemoveAlphaChannel(true);
    EXPECT_FALSE(view->HasAlphaChannel());
    EXPECT_EQ(view->GetIEBitmap()->PixelRGB(0, 0)->g, c.Expected) << int(c.Alpha) << " " << int(c.Value);
  }
  SetImage(view.get(), 1, 1);
  view->GetAlphaChannel()->SetPixel8(0, 0, 0);
  view->RemoveAlphaChannel(false);
  EXPECT_EQ(view->GetIEBitmap()->PixelRGB(0, 0)->r, 0) << "no blend without Merge";
}

TEST_F(ImgView, ComponentsAreCreatedOnceAndFollowTheView) {
  auto view = std::make_unique<TImgView>(nullptr);
  int32_t progress = 0;
  TImgIO* io = view->GetImageIO();
  EXPECT_EQ(view->GetImageIO(), io);
  view->SetOnProgress([&](TObject*, int32_t) { ++progress; });
  TImgProc* proc = view->GetImageProc();
  ASSERT_TRUE(io->OnProgress && proc->OnProgress);
  EXPECT_EQ(io->IEBitmap(), view->GetIEBitmap());
  EXPECT_EQ(view->ListenerCount(), 2);

  // An image change carries the view's resolution into the I/O parameters.
  view->SetDpi(150, 75);
  auto external = std::make_unique<TIEBitmap>();
  external->Allocate(3, 3, TIEPixelFormat::ie24RGB);
  view->SetExternalBitmap(external.get());
  EXPECT_EQ(io->IEBitmap(), external.get());
  EXPECT_EQ(io->Params().DpiX, 150);
  EXPECT_EQ(io->Params().DpiY, 75);
  view.reset();  // frees both components with the view, under ASan
}

// A bitmap lent to the view is the caller's to free once it is given back:
// the processing component has moved to the view's own picture by then.
TEST_F(ImgView, AProcessingComponentLetsGoOfAGivenBackBitmap) {
  auto view = std::make_unique<TImgView>(nullptr);
  TImgProc* proc = view->GetImageProc();
  auto lent = std::make_unique<TIEBitmap>();
  lent->Allocate(4, 3, TIEPixelFormat::ie24RGB);
  view->SetExternalBitmap(lent.get());
  ASSERT_EQ(proc->IEBitmap(), lent.get());
  view->SetExternalBitmap(nullptr);
  lent.reset();
  ASSERT_EQ(proc->IEBitmap(), view->GetIEBitmap());
  proc->Negative();  // the empty picture: nothing to do
  SetImage(view.get(), 3, 2);
  proc->Negative();
  EXPECT_EQ(*view->GetIEBitmap()->PixelRGB(2, 1), (TRGB{255, 254, 253}));
}

// The listeners hear of every new picture the view takes, and the processing
// component goes on editing what the view shows. A load fills the picture the
// listeners hold already and is not told: the loader is a listener too, and
// would take the view's resolution over the one it read from the file.
TEST_F(ImgView, ListenersHearOfEveryNewPicture) {
  TIEBitmap lent, next;
  lent.Allocate(5, 4, TIEPixelFormat::ie24RGB);
  next.Allocate(6, 2, TIEPixelFormat::ie24RGB);
  auto source = std::make_unique<TImgView>(nullptr);
  SetImage(source.get(), 7, 3);
  TBitmap platform;
  platform.SetPixelFormat(TPixelFormat::pf24bit);
  platform.SetSize(2, 5);
  TMemoryStream bmp;
  {
    TImgIO io;
    io.IEBitmap()->Allocate(8, 3, TIEPixelFormat::ie24RGB);
    io.SaveBMPStream(&bmp);
  }
  struct TWay {
    const char* What;
    std::function<void(TImgView*)> Prepare, Change;
    bool Told;
    int32_t Width;  // of the picture shown afterwards
  };
  const auto none = [](TImgView*) {};
  const auto lend = [&](TImgView* v) { v->SetExternalBitmap(&lent); };
  const TWay ways[] = {
      {"assign a view", none, [&](TImgView* v) { v->Assign(source.get()); }, true, 7},
      {"assign a platform bitmap", none, [&](TImgView* v) { v->Assign(&platform); }, true, 2},
      {"lend a bitmap", none, lend, true, 5},
      {"lend another", lend, [&](TImgView* v) { v->SetExternalBitmap(&next); }, true, 6},
      {"give it back", lend, [](TImgView* v) { v->SetExternalBitmap(nullptr); }, true, 0},
      {"load", none,
       [&](TImgView* v) {
         bmp.SetPosition(0);
         v->GetImageIO()->LoadBMPStream(&bmp);
       },
       false, 8},
  };
  for (const TWay& w : ways) {
    SCOPED_TRACE(w.What);
    int32_t told = 0;
    auto view = std::make_unique<TImgView>(nullptr);
    SetImage(view.get(), 3, 2);
    TImgProc* proc = view->GetImageProc();
    w.Prepare(view.get());
    view->AddBitmapChangeListener([&](TObject*, bool Destroying) { told += !Destroying; });
    w.Change(view.get());
    EXPECT_EQ(told, w.Told ? 1 : 0);
    TIEBitmap* shown = view->GetIEBitmap();
    ASSERT_EQ(proc->IEBitmap(), shown);
    EXPECT_EQ(shown->Width(), w.Width);
    if (shown->Width() < 2) continue;
    const TRGB before = *shown->PixelRGB(1, 1);
    proc->Negative();
    EXPECT_EQ(shown->PixelRGB(1, 1)->r, 255 - before.r);
  }
}

TEST_F(ImgView, CursorsOnlyForAViewWithAnOwner) {
  TImgView* owned = MakeView(60, 60);
  auto* orphan = new TImgView(nullptr);
  orphan->SetBounds(80, 0, 60, 60);
  orphan->SetParent(Form.get());
  ShowForm();
  ASSERT_NE(Screen->Cursors(1785), Screen->Cursors(crDefault)) << "the view cursors are installed";
  std::vector<HCURSOR> viewCursors;
  for (TCursor c = IECursorFirst; c <= IECursorLast; ++c)
    if (c != 1780 && c != 1782) viewCursors.push_back(Screen->Cursors(c));
  for (TCursor c : {TCursor(1785), TCursor(1791), TCursor(1787)}) {
    orphan->SetCursor(c);
    orphan->SetMouseInteract(TIEMouseInteract{TIEMouseInteractItems::miSelect});
    for (int32_t x = 85; x < 140; x += 11) {
      MoveTo(Form.get(), x, 30);
      EXPECT_EQ(std::count(viewCursors.begin(), viewCursors.end(), H().Cursor()), 0);
    }
  }
  EXPECT_EQ(orphan->Cursor(), crDefault);
  owned->SetCursor(1785);
  MoveTo(Form.get(), 30, 30);
  EXPECT_EQ(H().Cursor(), Screen->Cursors(1785));
  EXPECT_EQ(owned->Cursor(), 1785);
  delete orphan;
}

TEST_F(ImgView, MessagesOfTheView) {
  TImgView* view = MakeView(60, 60);
  ShowForm();
  EXPECT_EQ(view->Perform(WM_ERASEBKGND, 0, 0), 0);
  EXPECT_EQ(view->Perform(WM_PALETTECHANGED, 0, 0), 1);
  int32_t frames = 0;
  view->OnDShowNewFrame = [&](TObject*) { ++frames; };
  view->OnDShowEvent = [&](TObject*) { ++frames; };
  view->GetImageIO();
  view->Perform(IEM_NEWFRAME, 0, 0);
  view->Perform(IEM_EVENT, 0, 1234);
  EXPECT_EQ(frames, 0) << "the I/O component holds no connected media object";
}

TEST_F(ImgView, ResizingTheWindowUpdates) {
  TImgView* view = MakeView(60, 60);
  SetImage(view, 20, 10);
  ShowForm();
  EXPECT_EQ(view->OffsetX, 20);
  view->SetBounds(0, 0, 100, 60);
  EXPECT_EQ(view->OffsetX, 40);
}

TEST_F(ImgView, ShownWithScrollBarsAndImage) {
  Form->SetColor(clTeal);
  TImgView* view = MakeView(160, 120, TScrollStyle::ssBoth);
  view->SetBackground(RGB(40, 40, 40));
  SetImage(view, 100, 60);
  view->SetZoom(200);
  ShowForm();
  EXPECT_TRUE(view->HScrollShown);
  EXPECT_TRUE(view->VScrollShown);
  const int32_t cw = view->ClientWidth(), ch = view->ClientHeight();
  EXPECT_EQ(cw, 160 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(ch, 120 - GetSystemMetrics(SM_CYHSCROLL));
  view->SetViewOrigin(11, 7);
  Pump();
  std::unique_ptr<TBitmap> shot = WindowPixels(view->Handle(), true);
  ASSERT_TRUE(shot);
  SavePng(*shot, "imgview_scrolled.png");
  std::unique_ptr<TBitmap> client = WindowPixels(view->Handle(), false);
  // Client (0, 0) shows zoomed (11, 7): bitmap pixel (5, 3).
  EXPECT_EQ(client->Canvas()->Pixels(0, 0), TColor(RGB(5, 3, 0)));
  EXPECT_EQ(client->Canvas()->Pixels(cw - 1, ch - 1),
            TColor(RGB(uint8_t(view->ScreenToBitmapX(cw - 1)), uint8_t(view->ScreenToBitmapY(ch - 1)), 0)));

  TImgView* small = MakeView(120, 90);
  small->SetBounds(170, 0, 120, 90);
  small->SetBackground(RGB(40, 40, 40));
  SetImage(small, 40, 30);
  Pump();
  client = WindowPixels(small->Handle(), false);
  SavePng(*client, "imgview_centred.png");
  EXPECT_EQ(client->Canvas()->Pixels(39, 29), TColor(RGB(40, 40, 40))) << "background around";
  EXPECT_EQ(client->Canvas()->Pixels(40, 30), TColor(RGB(0, 0, 0))) << "the centred image";
  EXPECT_EQ(client->Canvas()->Pixels(79, 59), TColor(RGB(39, 29, 0)));

  small->SetDrawVersion(true);
  Pump();
  client = WindowPixels(small->Handle(), false);
  SavePng(*client, "imgview_version.png");
  EXPECT_EQ(client->Canvas()->Pixels(119, 89), TColor(RGB(255, 255, 255))) << "the version text's cell";
  EXPECT_GT(CountColor(small->Handle(), TRect{0, 70, 120, 90}, clBlack), 20) << "its letters";
}

// Posted from a worker, as the I/O component's threads do.
class ImgViewAsync : public ImgView {};

TEST_F(ImgViewAsync, DeferredUpdateFromAWorker) {
  auto* view = new TCountingView(Form.get());
  view->SetParent(Form.get());
  ShowForm();
  view->Updates = 0;
  HWND h = view->Handle();
  std::thread worker([h] { PostMessage(h, IEM_UPDATE, 0, 0); });
  worker.join();
  EXPECT_EQ(view->Updates, 0) << "nothing runs on the worker";
  Pump();
  EXPECT_EQ(view->Updates, 1);
}

// What a picture shows: its shape and the bytes of its pixels.
std::string Snapshot(TIEBitmap* B) {
  std::string s = std::to_string(B->Width()) + "x" + std::to_string(B->Height()) + "/" +
                  std::to_string(int(B->PixelFormat())) + ":";
  const size_t row = (size_t(B->Width()) * size_t(B->BitCount()) + 7) / 8;
  for (int32_t y = 0; y < B->Height(); ++y) s.append(static_cast<const char*>(B->ScanLine(y)), row);
  return s;
}

// A W x H gradient as a stream saver of the I/O component writes it.
std::string Gradient(int32_t W, int32_t H, void (TImgIO::*Save)(TStream*)) {
  TImgIO io;
  io.IEBitmap()->Allocate(W, H, TIEPixelFormat::ie24RGB);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(x * 5), uint8_t(y * 3), 99};
  io.Params().JPEGMetadata = TIEJPEGMetadata::jmNone;
  TMemoryStream s;
  (io.*Save)(&s);
  return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
}

// Background loads into a shown view that paints all along, from files and
// over HTTP, of whole, cut and damaged pictures: the worker never touches
// the picture the view paints; a load that succeeds shows what a load on
// this thread shows, one that fails leaves the caller's picture; each ends
// once.
TEST_F(ImgViewAsync, BackgroundLoadsIntoAPaintedView) {
  const std::string png = Gradient(40, 30, &TImgIO::SavePNGStream), jpeg = Gradient(48, 32, &TImgIO::SaveJPEGStream);
  std::string damagedPng = png;
  for (size_t i = damagedPng.size() / 2; i < damagedPng.size() / 2 + 16; ++i) damagedPng[i] = char(~damagedPng[i]);
  struct TPicture {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<TPicture> pictures = {{"png", png},
                                          {"png cut", png.substr(0, png.size() * 2 / 3)},
                                          {"png damaged", damagedPng},
                                          {"jpeg", jpeg},
                                          {"jpeg cut", jpeg.substr(0, jpeg.size() * 2 / 3)}};
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "imgview_background_loads";
  std::filesystem::create_directories(dir);
  // What a load on this thread gives for each file: the picture, or failure.
  std::vector<std::string> files, shown;
  std::vector<bool> fileFails;
  for (const TPicture& p : pictures) {
    files.push_back((dir / (std::string(p.Name) + (p.Name[0] == 'p' ? ".png" : ".jpg"))).string());
    std::ofstream(files.back(), std::ios::binary) << p.Bytes;
    TImgView reference(nullptr);
    reference.GetImageIO()->LoadFromFile(files.back());
    fileFails.push_back(reference.GetImageIO()->AbortFlag);
    shown.push_back(Snapshot(reference.GetIEBitmap()));
  }
  constexpr int kRuns = 200;
  const size_t kinds = 2 * pictures.size();
  TLoopbackServer server(
      [&](const std::string& Request, int) {
        const size_t at = Request.find("GET /") + 5;
        return HttpOkResponse(pictures.at(std::stoul(Request.substr(at))).Bytes);
      },
      kRuns / 2 + 1);

  TImgView* view = MakeView(60, 40);
  ShowForm();
  TImgIO* io = view->GetImageIO();
  io->Asynchronous = true;
  std::atomic<int> finishes{0};
  io->OnFinishWork = [&](TObject*) { ++finishes; };
  for (int run = 0; run < kRuns; ++run) {
    const size_t kind = size_t(run) % kinds, picture = kind / 2;
    const bool web = kind % 2 == 1;
    SCOPED_TRACE(std::string(pictures[picture].Name) + (web ? " over HTTP" : " from a file") + ", run " +
                 std::to_string(run));
    SetImage(view, 7, 5);
    const std::string callers = Snapshot(view->GetIEBitmap());
    const int before = finishes;
    if (web)
      io->LoadFromURL(server.Url("/" + std::to_string(picture)));
    else
      io->LoadFromFile(files[picture]);
    ASSERT_TRUE(PumpWithWorkersUntil([&] {
      view->Invalidate();
      return finishes > before && io->RunningThreads() == 0;
    }));
    Pump();
    EXPECT_EQ(finishes.load(), before + 1);
    const bool fails = web ? picture != 0 && picture != 3 : fileFails[picture];
    EXPECT_EQ(bool(io->AbortFlag), fails);
    if (web && fails) {
      EXPECT_FALSE(io->Params().LoadFailure.empty());
    }
    const std::string now = Snapshot(view->GetIEBitmap());
    EXPECT_TRUE(now == (fails ? callers : shown[picture])) << "shows " << now.substr(0, now.find(':'));
  }

  // Freed once a load's worker ended, before the main thread served the
  // hand-over: the hand-over finds the component gone.
  std::promise<void> ended;
  io->OnFinishWork = [&](TObject*) { ended.set_value(); };
  io->LoadFromFile(files[0]);
  ASSERT_EQ(ended.get_future().wait_for(std::chrono::milliseconds(HangCeilingMs())), std::future_status::ready);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
  while (io->RunningThreads() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  delete view;
  Pump();
  std::filesystem::remove_all(dir);
}

// A load on this thread (from a buffer, or with Asynchronous off) started
// once a background load has ended but before the main thread handed its
// picture over: the earlier picture goes to the view first, so the view ends
// with the later picture and its resolution, and the hand-over queued by the
// worker, served afterwards, changes nothing.
TEST_F(ImgViewAsync, ALoadHereAfterABackgroundLoadEnded) {
  const auto png = [](int32_t W, int32_t Dpi) {
    TImgIO io;
    io.IEBitmap()->Allocate(W, 10, TIEPixelFormat::ie24RGB);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < W; ++x) *io.IEBitmap()->PixelRGB(x, y) = TRGB{uint8_t(W), uint8_t(y), uint8_t(x)};
    io.Params().SetDpiX(Dpi);
    io.Params().SetDpiY(Dpi);
    TMemoryStream s;
    io.SavePNGStream(&s);
    return std::string(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  };
  const std::string first = png(30, 72), second = png(20, 200);
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "imgview_load_after_ended";
  std::filesystem::create_directories(dir);
  const std::string firstFile = (dir / "first.png").string(), secondFile = (dir / "second.png").string();
  std::ofstream(firstFile, std::ios::binary) << first;
  std::ofstream(secondFile, std::ios::binary) << second;
  TImgView reference(nullptr);
  reference.GetImageIO()->LoadFromFile(secondFile);
  const std::string secondShown = Snapshot(reference.GetIEBitmap());
  ASSERT_EQ(reference.GetDpiX(), 200);

  TImgView* view = MakeView(60, 40);
  ShowForm();
  TImgIO* io = view->GetImageIO();
  for (const bool fromBuffer : {true, false}) {
    SCOPED_TRACE(fromBuffer ? "from a buffer" : "with Asynchronous off");
    SetImage(view, 7, 5);
    io->Asynchronous = true;
    std::promise<void> ended;
    io->OnFinishWork = [&](TObject*) { ended.set_value(); };
    io->LoadFromFile(firstFile);
    ASSERT_EQ(ended.get_future().wait_for(std::chrono::milliseconds(HangCeilingMs())), std::future_status::ready);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
    while (io->RunningThreads() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    io->OnFinishWork = nullptr;
    if (fromBuffer) {
      io->LoadFromBuffer(second.data(), int64_t(second.size()), fcNone);
    } else {
      io->Asynchronous = false;
      io->LoadFromFile(secondFile);
    }
    EXPECT_FALSE(io->AbortFlag);
    EXPECT_TRUE(Snapshot(view->GetIEBitmap()) == secondShown) << "when the call returns";
    EXPECT_EQ(view->GetDpiX(), 200);
    EXPECT_EQ(io->Params().DpiX, 200);
    Pump();
    EXPECT_TRUE(Snapshot(view->GetIEBitmap()) == secondShown) << "after the queue is served";
    EXPECT_EQ(view->GetDpiX(), 200);
    EXPECT_EQ(view->GetDpiY(), 200);
  }
  std::filesystem::remove_all(dir);
}

// A caller's own I/O component attached to a shown view that is freed while
// a background load into it runs (from a file, over HTTP, or from a server
// that stalls so that the load is surely still running), after 0 to 6
// paints: the component lets go of the view and its workers first, so no
// worker reads what the view frees; the load is dropped or ends in the
// component's own picture, ends at most once, and the component goes on
// loading into its own picture. Then a form owning both, the component
// created first, is closed during a load.
TEST_F(ImgViewAsync, AViewFreedDuringItsCallersLoad) {
  const std::string png = Gradient(400, 300, &TImgIO::SavePNGStream);
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "imgview_freed_during_load";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "picture.png").string();
  std::ofstream(file, std::ios::binary) << png;
  TImgIO reference;
  reference.LoadFromFile(file);
  ASSERT_FALSE(reference.AbortFlag);
  const std::string loaded = Snapshot(reference.IEBitmap());

  constexpr int kRuns = 40;
  enum { kFile, kWeb, kStalled, kKinds };
  TLoopbackServer server([&](const std::string&, int) { return HttpOkResponse(png); }, kRuns / kKinds + 1);
  std::atomic<int> asked{0};
  TLoopbackServer stalled(
      [&](const std::string&, int) {
        ++asked;
        return HttpOkResponse(png).substr(0, 200);  // the head and a little, then nothing
      },
      kRuns / kKinds + 2, true);
  ShowForm();
  auto io = std::make_unique<TImgIO>(nullptr);
  io->Asynchronous = true;
  std::atomic<int> finishes{0};
  io->OnFinishWork = [&](TObject*) { ++finishes; };
  for (int run = 0; run < kRuns; ++run) {
    const int kind = run % kKinds, paints = run % 7;
    SCOPED_TRACE("run " + std::to_string(run) + ", kind " + std::to_string(kind) + ", " + std::to_string(paints) +
                 " paints");
    TImgView* view = MakeView(60, 40);
    SetImage(view, 7, 5);
    Pump();
    io->SetAttachedImg(view);
    const int before = finishes, askedBefore = asked;
    if (kind == kFile)
      io->LoadFromFile(file);
    else
      io->LoadFromURL((kind == kWeb ? server : stalled).Url("/p"));
    if (kind == kStalled) {
      ASSERT_TRUE(PumpWithWorkersUntil([&] { return asked > askedBefore; }));
    }
    for (int p = 0; p < paints; ++p) {
      view->Invalidate();
      Pump();
    }
    delete view;
    EXPECT_EQ(io->AttachedImg(), nullptr);
    EXPECT_EQ(io->RunningThreads(), 0) << "the view's going ended the load";
    EXPECT_LE(finishes - before, 1);
    Pump();  // a hand-over queued by the worker finds nothing to hand
    const std::string own = Snapshot(io->IEBitmap());
    EXPECT_TRUE(io->IEBitmap()->IsEmpty() || own == loaded) << "own picture " << own.substr(0, own.find(':'));
    io->LoadFromFile(file);  // its own picture now: loaded here
    EXPECT_FALSE(io->AbortFlag);
    EXPECT_TRUE(Snapshot(io->IEBitmap()) == loaded);
  }
  io.reset();

  // The form frees the view first (created last), then the component.
  auto* form = new TForm(nullptr);
  form->SetBounds(60, 60, 200, 150);
  auto* owned = new TImgIO(form);
  auto* view = new TImgView(form);
  view->SetBounds(0, 0, 80, 60);
  view->SetParent(form);
  owned->SetAttachedImg(view);
  owned->Asynchronous = true;
  form->Show();
  Pump();
  const int askedBefore = asked;
  owned->LoadFromURL(stalled.Url("/form"));
  ASSERT_TRUE(PumpWithWorkersUntil([&] { return asked > askedBefore; }));
  view->Invalidate();
  Pump();
  form->Release();
  Pump();
  server.Finish();
  stalled.Finish();
  EXPECT_EQ(stalled.ClosedByClient(), kRuns / kKinds + 1) << "each stalled load ended while the server held it";
  std::filesystem::remove_all(dir);
}

// A view freed while a caller's own component saves its picture in the
// background: the view tells the component before its bitmap goes, and the
// save, which reads that bitmap, finishes first and writes the whole picture.
TEST_F(ImgViewAsync, AViewFreedDuringItsCallersSave) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "imgview_freed_during_save";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "saved.png").string();
  TImgView* view = MakeView(60, 40);
  SetImage(view, 900, 600);
  ShowForm();
  const std::string shown = Snapshot(view->GetIEBitmap());
  TImgIO io;
  io.SetAttachedImg(view);
  io.Asynchronous = true;
  std::atomic<int> finishes{0};
  io.OnFinishWork = [&](TObject*) { ++finishes; };
  io.SaveToFile(file);
  delete view;
  EXPECT_EQ(io.RunningThreads(), 0);
  EXPECT_EQ(finishes.load(), 1);
  EXPECT_FALSE(io.AbortFlag);
  TImgIO saved;
  saved.LoadFromFile(file);
  EXPECT_TRUE(Snapshot(saved.IEBitmap()) == shown);
  std::filesystem::remove_all(dir);
}

// A background load from a server that stalls ends: WaitThreads with abort
// returns once the worker sees the flag, and so does freeing the view, whose
// I/O component stops its load; each a stopped load with no end events.
TEST_F(ImgViewAsync, AStalledLoadFromTheWebEnds) {
  std::promise<void> asked[2];
  TLoopbackServer server(
      [&](const std::string&, int Index) {
        asked[Index].set_value();
        return std::string();  // accepted, never answered
      },
      2, true);
  const auto waitForRequest = [&](int Index) {
    return asked[Index].get_future().wait_for(std::chrono::milliseconds(HangCeilingMs())) == std::future_status::ready;
  };
  const THttpStallScope stall(int32_t(2 * HangCeilingMs()));  // only the abort ends them
  std::atomic<int> finishes{0};
  {
    std::unique_ptr<TImgView> view(MakeView(50, 50));
    TImgIO* io = view->GetImageIO();
    io->Asynchronous = true;
    io->OnFinishWork = [&](TObject*) { ++finishes; };
    io->LoadFromURL(server.Url("/a"));
    ASSERT_TRUE(waitForRequest(0));
    io->WaitThreads(true);
    EXPECT_EQ(io->RunningThreads(), 0);
    EXPECT_TRUE(io->AbortFlag);
  }
  auto* view = MakeView(50, 50);
  view->GetImageIO()->Asynchronous = true;
  view->GetImageIO()->OnFinishWork = [&](TObject*) { ++finishes; };
  view->GetImageIO()->LoadFromURL(server.Url("/b"));
  ASSERT_TRUE(waitForRequest(1));
  delete view;
  server.Finish();
  EXPECT_EQ(server.ClosedByClient(), 2) << "each load ended while the server still held it";
  EXPECT_EQ(finishes.load(), 0);
}

}  // namespace
