#include "skin/engine/form/skinframe_testing.h"

namespace {

using SkinWindowStateTest = SkinFrameTest;

TEST_F(SkinWindowStateTest, MaximiseCoversTheWorkAreaOrTheMonitorLessAPixelOnAWholeScreen) {
  ShowActive();
  SF->SetWindowState(2);
  EXPECT_EQ(Form->BoundsRect(), (TRect{0, 0, 1280, 984}));  // the default work area
  SF->SetWindowState(0);
  SF->MaximizeOnFullScreen = true;
  SF->SetWindowState(2);
  EXPECT_EQ(Form->BoundsRect(), (TRect{0, 0, 1280, 1024}));
  SF->SetWindowState(0);
  SF->MaximizeOnFullScreen = false;
  H().SetMonitors({TMonitorDesc{TRect{0, 0, 1280, 1024}, TRect{0, 0, 1280, 1024}, "\\\\.\\DISPLAY1"}});
  SF->SetWindowState(2);
  EXPECT_EQ(Form->BoundsRect(), (TRect{1, 1, 1279, 1023}));
  SF->SetWindowState(0);
  SF->MaximizeOnFullScreen = true;
  SF->SetWindowState(2);
  EXPECT_EQ(Form->BoundsRect(), (TRect{0, 0, 1280, 1024}));
}

TEST_F(SkinWindowStateTest, SystemCommandsTakeTheComponentsStates) {
  LoadSkin9();
  ShowActive();
  const TRect before = Form->BoundsRect();
  SendMessage(Form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_EQ(SF->WindowState(), 2);
  EXPECT_FALSE(IsZoomed(Form->Handle()));
  EXPECT_EQ(Form->BoundsRect(), (TRect{0, 0, 1280, 984}));
  SendMessage(Form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_EQ(SF->WindowState(), 0);
  EXPECT_EQ(Form->BoundsRect(), before);
  SendMessage(Form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(SF->WindowState(), 1);
  EXPECT_FALSE(IsIconic(Form->Handle()));
  EXPECT_EQ(Form->Height(), SF->GetMinHeight());
}

TEST_F(SkinWindowStateTest, MaximiseThenRestoreGivesTheExactBounds) {
  LoadSkin9();
  ShowActive();
  int maximised = 0, restored = 0;
  SF->OnMaximize = [&](TObject*) { ++maximised; };
  SF->OnRestore = [&](TObject*) { ++restored; };
  const TRect before = Form->BoundsRect();
  SF->SetWindowState(2);
  TRect held;
  SF->GetRestoreRect(held);
  EXPECT_EQ(held, before);
  SF->SetWindowState(2);
  EXPECT_EQ(maximised, 1);
  // Minimised and maximised again: the first bounds are kept.
  SF->SetWindowState(1);
  SF->SetWindowState(2);
  SF->GetRestoreRect(held);
  EXPECT_EQ(held, before);
  SF->SetWindowState(0);
  EXPECT_EQ(Form->BoundsRect(), before);
  EXPECT_EQ(restored, 1);
  SF->GetRestoreRect(held);
  EXPECT_TRUE(IsRectEmpty(held));
}

// A window manager's maximise covers the maximised rectangle and keeps the
// state; any other size from outside ends it, and is the normal size then.
TEST_F(SkinWindowStateTest, ASizeFromOutsideEndsTheMaximisedStateUnlessItCoversTheArea) {
  LoadSkin9();
  ShowActive();
  SF->SetWindowState(2);
  SetWindowPos(Form->Handle(), nullptr, 0, 0, 1280, 1024, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(SF->WindowState(), 2);
  SetWindowPos(Form->Handle(), nullptr, 10, 10, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(SF->WindowState(), 0);
  TRect held;
  SF->GetRestoreRect(held);
  EXPECT_TRUE(IsRectEmpty(held));
  EXPECT_EQ(Form->BoundsRect(), (TRect{10, 10, 910, 610}));
  // Rolled up and down while maximised, it stays maximised.
  SF->SetWindowState(2);
  SF->SetRollUpState(true);
  SF->SetRollUpState(false);
  EXPECT_EQ(SF->WindowState(), 2);
}

TEST_F(SkinWindowStateTest, FirstShownMaximisedIsCentredAtItsFirstRestore) {
  SF->PositionInMonitor = TbsPositionInMonitor::bspScreenCenter;
  SF->SetWindowState(2);
  ShowActive();
  EXPECT_EQ(Form->BoundsRect(), (TRect{0, 0, 1280, 984}));
  SF->SetWindowState(0);
  EXPECT_EQ(Form->BoundsRect(), (TRect{440, 382, 840, 642}));
  // Later restores go back to the bounds held.
  SF->SetWindowState(2);
  SF->SetWindowState(0);
  EXPECT_EQ(Form->BoundsRect(), (TRect{440, 382, 840, 642}));
}

TEST_F(SkinWindowStateTest, FirstShownNormalIsCentredAtOnce) {
  SF->PositionInMonitor = TbsPositionInMonitor::bspDesktopCenter;
  ShowActive();
  EXPECT_EQ(Form->BoundsRect(), (TRect{440, 362, 840, 622}));  // in the 984-high work area
}

TEST_F(SkinWindowStateTest, MinimisedFormsSitSideBySideAlongTheBottom) {
  TForm* main = nullptr;
  App->CreateForm(main);
  main->Show();
  std::vector<std::unique_ptr<TForm>> forms;
  std::vector<TbsSkinForm*> skins;
  for (int i = 0; i < 3; ++i) {
    forms.push_back(std::make_unique<TForm>(nullptr));
    forms.back()->SetBounds(100 + i * 10, 100, 300, 200);
    skins.push_back(new TbsSkinForm(forms.back().get()));
    forms.back()->Show();
  }
  Pump();
  for (TbsSkinForm* s : skins) s->SetWindowState(1);
  // The plain look: 120 x 25 each.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(forms[size_t(i)]->BoundsRect(), (TRect{i * 120, 959, i * 120 + 120, 984})) << i;
  skins[1]->SetWindowState(0);
  EXPECT_EQ(forms[1]->BoundsRect(), (TRect{110, 100, 410, 300}));
}

// A skin loaded from a file is input: its frame may have no height. With
// one minimised form to a row, a second one still finds its place (a row
// of a pixel higher) instead of walking the same row for ever.
TEST_F(SkinWindowStateTest, MinimisingWithAFrameOfNoHeightEnds) {
  TForm* main = nullptr;
  App->CreateForm(main);
  main->Show();
  LoadSyntheticSkin(false);
  Skin->FormInfo.ClientRect = TRect{5, 0, 35, 30};  // the whole picture: no frame
  Skin->FormInfo.FormMinWidth = 700;                // one slot to a row of 1280
  std::vector<std::unique_ptr<TForm>> forms;
  std::vector<TbsSkinForm*> skins;
  for (int i = 0; i < 2; ++i) {
    forms.push_back(std::make_unique<TForm>(nullptr));
    forms.back()->SetBounds(100 + i * 10, 100, 800, 300);
    skins.push_back(new TbsSkinForm(forms.back().get()));
    skins.back()->SetSkinData(Skin.get());
    forms.back()->Show();
  }
  Pump();
  for (TbsSkinForm* s : skins) s->SetWindowState(1);
  ASSERT_EQ(skins[0]->GetMinHeight(), 0);
  EXPECT_EQ(forms[0]->BoundsRect(), (TRect{0, 984, 700, 984}));
  EXPECT_EQ(forms[1]->BoundsRect(), (TRect{0, 983, 700, 983}));
}

TEST_F(SkinWindowStateTest, MinimisingTheMainFormMinimisesTheApplication) {
  TForm* main = nullptr;
  App->CreateForm(main);
  auto* skin = new TbsSkinForm(main);
  int minimised = 0, appMinimised = 0;
  skin->OnMinimize = [&](TObject*) { ++minimised; };
  App->OnMinimize = [&](TObject*) { ++appMinimised; };
  main->Show();
  Pump();
  skin->SetWindowState(1);
  Pump();
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(appMinimised, 1);
  EXPECT_TRUE(IsIconic(main->Handle()));
  EXPECT_EQ(skin->WindowState(), 0);
  App->OnMinimize = nullptr;
}

TEST_F(SkinWindowStateTest, RestoringFromMaximisedUndoesARollUpMadeWhileMaximised) {
  LoadSkin9();
  ShowActive();
  const TRect before = Form->BoundsRect();
  SF->SetWindowState(2);
  SF->SetRollUpState(true);
  EXPECT_TRUE(SF->RolledUp());
  SF->SetWindowState(0);
  EXPECT_FALSE(SF->RolledUp());
  EXPECT_EQ(Form->BoundsRect(), before);
  // Rolled up before maximising: it stays rolled up and refuses changes
  // while maximised.
  SF->SetRollUpState(true);
  SF->SetWindowState(2);
  SF->SetRollUpState(false);
  EXPECT_TRUE(SF->RolledUp());
}

// A live change to a skin of another frame (skin 9 to skin 1, skin 5 to
// skin 4) in each state: a maximised form stays over the maximised rectangle
// and its restore goes back to the normal bounds; a rolled-up one (also
// rolled up while maximised) rolls down to them.
TEST_F(SkinWindowStateTest, ALiveSkinChangeKeepsTheWayBackFromEachState) {
  const auto load = [&](int N) {
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + std::to_string(N) + ".skn");
    ASSERT_TRUE(Skin->LoadCompressedStoredSkin(&container));
  };
  const struct { int From, To; } pairs[] = {{9, 1}, {5, 4}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair.From) + " to " + std::to_string(pair.To));
    load(pair.From);
    SF->SetSkinData(Skin.get());
    ShowActive();
    const TRect normal{161, 202, 161 + 900, 202 + 597};
    Form->SetBoundsRect(normal);
    SF->SetWindowState(2);
    const TRect maximised = Form->BoundsRect();
    load(pair.To);
    EXPECT_EQ(SF->WindowState(), 2);
    EXPECT_EQ(Form->BoundsRect(), maximised);
    TRect held;
    SF->GetRestoreRect(held);
    EXPECT_EQ(held, normal);
    SF->SetWindowState(0);
    EXPECT_EQ(Form->BoundsRect(), normal);

    SF->SetRollUpState(true);
    load(pair.From);
    EXPECT_EQ(Form->Height(), SF->GetMinHeight());
    SF->SetRollUpState(false);
    EXPECT_EQ(Form->BoundsRect(), normal);

    SF->SetWindowState(2);
    SF->SetRollUpState(true);
    load(pair.To);
    SF->SetRollUpState(false);
    EXPECT_EQ(Form->BoundsRect(), maximised);
    EXPECT_EQ(SF->WindowState(), 2);
    SF->SetWindowState(0);
    EXPECT_EQ(Form->BoundsRect(), normal);
  }
}

}  // namespace

namespace {

// Pictures to look at: skin 9 active, inactive, maximised and rolled up.
TEST_F(SkinWindowStateTest, Skin9InEachState) {
  LoadSkin9();
  Form->SetCaption("Pictoval - batch conversion of a long list of pictures");
  ShowActive();
  auto active = Frame();
  Save(active.get(), "skin9-frame-active.png");
  ActivateOther();
  auto inactive = Frame();
  Save(inactive.get(), "skin9-frame-inactive.png");
  int differing = 0;
  for (int x = 40; x < 300; ++x)
    for (int y = 5; y < 25; ++y) differing += PixelAt(active.get(), x, y) != PixelAt(inactive.get(), x, y);
  EXPECT_GT(differing, 100);
  SetActiveWindow(Form->Handle());
  Pump();
  SF->SetWindowState(2);
  Pump();
  auto maximised = Frame();
  EXPECT_EQ(maximised->Width(), 1280);
  Save(maximised.get(), "skin9-frame-maximised.png");
  SF->SetWindowState(0);
  SF->SetRollUpState(true);
  Pump();
  auto rolled = Frame();
  EXPECT_EQ(rolled->Height(), SF->GetMinHeight());
  Save(rolled.get(), "skin9-frame-rolledup.png");
}

}  // namespace
