#include "skin/engine/form/commondialogs.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/gui/win_internal.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/dialogs_shell.h"
#include "platform/shellapi/shellui.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"

namespace {

class SkinnedCommonDialogs : public TVclTest {
 public:
  // A skin as the program stores it (10 is the dark one).
  static void LoadSkin(TbsSkinData& Skin, int32_t Number) {
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(String(SKINS_BUILD_DIR "/skn/") + std::to_string(Number) + ".skn");
    ASSERT_TRUE(Skin.LoadCompressedStoredSkin(&container));
  }
};

// Each of the skin's colours stands for the system colour of its name; the
// shades it has none for come from its face.
TEST_F(SkinnedCommonDialogs, TheSkinsColoursStandForTheSystemColoursOfTheirNames) {
  TbsSkinColors c;
  c.CBtnFace = TColor(0x302820);
  c.CBtnText = TColor(0xE0E0E0);
  c.CWindow = TColor(0x101010);
  c.CWindowText = TColor(0xC0D0E0);
  c.CHighLight = TColor(0xA05020);
  c.CHighLightText = TColor(0xFFFFFE);
  c.CBtnHighLight = TColor(0x706860);
  c.CBtnShadow = TColor(0x908070);
  const TSysColorScheme s = SkinColorScheme(c);
  const std::pair<int, TColor> named[] = {{COLOR_BTNFACE, c.CBtnFace},
                                          {COLOR_BTNTEXT, c.CBtnText},
                                          {COLOR_WINDOW, c.CWindow},
                                          {COLOR_WINDOWTEXT, c.CWindowText},
                                          {COLOR_HIGHLIGHT, c.CHighLight},
                                          {COLOR_HIGHLIGHTTEXT, c.CHighLightText},
                                          {COLOR_BTNHIGHLIGHT, c.CBtnHighLight},
                                          {COLOR_BTNSHADOW, c.CBtnShadow},
                                          {COLOR_GRAYTEXT, c.CBtnShadow},
                                          {COLOR_3DLIGHT, c.CBtnFace}};
  for (const auto& [index, colour] : named) EXPECT_EQ(s.Colors[index], uint32_t(colour)) << index;
  // darker than the face, and the scroll bar's channel between face and field
  EXPECT_LT(s.Colors[COLOR_3DDKSHADOW] & 0xFF, 0x20u);
  EXPECT_EQ(s.Colors[COLOR_SCROLLBAR], 0x201C18u);
  EXPECT_EQ(s.Colors[COLOR_INFOBK], DefaultSysColorScheme().Colors[COLOR_INFOBK]);
}

// Opened over a form in a skin, the colour and the font dialog take its
// colours: in the dark skin their ground is the skin's dark face. Over a
// form without one they keep the system's.
TEST_F(SkinnedCommonDialogs, TheColourAndFontDialogsTakeTheSkinOfTheFormTheyOpenOver) {
  InstallSkinnedCommonDialogs();
  auto undress = ScopeExit([] { SetCommonDialogDresser(nullptr); });
  TbsSkinData skin(nullptr);
  ASSERT_NO_FATAL_FAILURE(LoadSkin(skin, 10));
  const uint32_t face = ColorToRGB(skin.SkinColors.CBtnFace);
  ASSERT_LT((face & 0xFF) + (face >> 8 & 0xFF) + (face >> 16 & 0xFF), 3u * 0x60) << "skin 10 is dark";
  TForm* skinned = new TForm(App.get());
  (new TbsSkinForm(skinned))->SetSkinData(&skin);
  TForm* plain = new TForm(App.get());
  for (TForm* f : {skinned, plain}) f->Show();
  Pump();
  TColorDialog colour(nullptr);
  colour.SetOptions({TColorDialogOption::cdFullOpen});
  TFontDialog font(nullptr);
  const std::pair<TCommonDialog*, TScriptKind> dialogs[] = {{&colour, TScriptKind::Color}, {&font, TScriptKind::Font}};
  for (TForm* over : {skinned, plain}) {
    for (const auto& [dialog, kind] : dialogs) {
      const String name = String(dialog->ClassName()) + (over == skinned ? "-skin10" : "-plain");
      SCOPED_TRACE(name);
      uint32_t ground = 0;
      TDialogScript script;
      script.Expect(kind)
          .Do([&](TScriptTarget t, const auto&) {
            std::unique_ptr<TBitmap> shot = WindowPixels(t.Dialog, false);
            ground = shot->Canvas()->Pixels(2, 2);
            EXPECT_TRUE(SavePng(*shot, (ArtifactDir() / (name + ".png")).string()));
          })
          .Press(IDCANCEL);
      EXPECT_FALSE(dialog->Execute(over->Handle()));
      EXPECT_EQ(ground, over == skinned ? face : GetSysColor(COLOR_BTNFACE));
    }
  }
}

// The dialog answers for its frame itself (the window system then shows the
// frame it draws): its WM_NCCALCSIZE never reaches the default procedure.
bool DrawsItsOwnFrame(HWND Dialog) {
  bool viaDefault = false;
  TWinHooks& hooks = WinHooks();
  const auto saved = hooks.DefWindowProc;
  auto restore = ScopeExit([&] { hooks.DefWindowProc = saved; });
  hooks.DefWindowProc = [&](TWndRecord& r, uint32_t Msg, WPARAM W, LPARAM L, LRESULT& Result) {
    if (Msg == WM_NCCALCSIZE && r.Handle == Dialog) viaDefault = true;
    return saved ? saved(r, Msg, W, L, Result) : false;
  };
  TRect window;
  GetWindowRect(Dialog, &window);
  TRect client = window;
  SendMessage(Dialog, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&client));
  return !viaDefault;
}

// What a window shows, frame included, and where its client part lies in it.
struct TFrameShot {
  std::unique_ptr<TBitmap> Pixels;
  TRect Client;  // in window coordinates
  String Caption;
};

TFrameShot ShootFrame(HWND Window) {
  UpdateWindow(Window);
  TRect w, c;
  GetWindowRect(Window, &w);
  GetClientRect(Window, &c);
  TPoint origin{0, 0};
  ClientToScreen(Window, &origin);
  OffsetRect(c, origin.X - w.Left, origin.Y - w.Top);
  return TFrameShot{WindowPixels(Window, true), c, GetWindowTextString(Window)};
}

// The pixels of A's frame (all but the client part) that differ from B's.
int32_t FrameDifferences(const TFrameShot& A, const TFrameShot& B) {
  int32_t differ = 0;
  for (int32_t y = 0; y < A.Pixels->Height(); ++y)
    for (int32_t x = 0; x < A.Pixels->Width(); ++x)
      if (!PtInRect(A.Client, TPoint{x, y}) && A.Pixels->Canvas()->Pixels(x, y) != B.Pixels->Canvas()->Pixels(x, y))
        ++differ;
  return differ;
}

// Over a form in the skin's border the colour and the font dialog draw their
// own frame; over a form in the system's frame they leave theirs to the
// window manager. Their client part is the same in both.
TEST_F(SkinnedCommonDialogs, InTheSkinsBorderTheDialogsDrawTheirOwnFrameAndCaption) {
  InstallSkinnedCommonDialogs();
  auto undress = ScopeExit([] { SetCommonDialogDresser(nullptr); });
  TbsSkinData skin(nullptr);
  ASSERT_NO_FATAL_FAILURE(LoadSkin(skin, 10));
  TForm* form = new TForm(App.get());
  (new TbsSkinForm(form))->SetSkinData(&skin);
  form->Show();
  Pump();
  TColorDialog colour(nullptr);
  TFontDialog font(nullptr);
  const std::pair<TCommonDialog*, TScriptKind> dialogs[] = {{&colour, TScriptKind::Color}, {&font, TScriptKind::Font}};
  std::map<String, TSize> clients;
  for (const bool border : {true, false}) {
    skin.SetSkinnableForm(border);
    Pump();
    for (const auto& [dialog, kind] : dialogs) {
      SCOPED_TRACE(String(dialog->ClassName()) + (border ? " in the skin's border" : " in the system's frame"));
      bool own = !border;
      TRect client{};
      TDialogScript script;
      script.Expect(kind)
          .Do([&](TScriptTarget t, const auto&) {
            own = DrawsItsOwnFrame(t.Dialog);
            GetClientRect(t.Dialog, &client);
          })
          .Press(IDCANCEL);
      EXPECT_FALSE(dialog->Execute(form->Handle()));
      EXPECT_EQ(own, border);
      const TSize size{client.Width(), client.Height()};
      if (border)
        clients[dialog->ClassName()] = size;
      else
        EXPECT_EQ(size, clients[dialog->ClassName()]);
    }
  }
}

// In the skin's border the dialogs wear the skin's frame as the program's
// own dialogs do (a form in the skin's border with no border icons, as the
// advanced options): the same client part, and the same caption picture,
// title and close button, pixel for pixel, active as they are. The close
// button closes the dialog.
TEST_F(SkinnedCommonDialogs, InTheSkinsBorderTheDialogsWearTheSkinsCaption) {
  InstallSkinnedCommonDialogs();
  auto undress = ScopeExit([] { SetCommonDialogDresser(nullptr); });
  TColorDialog colour(nullptr);
  colour.SetOptions({TColorDialogOption::cdFullOpen});
  TFontDialog font(nullptr);
  const std::pair<TCommonDialog*, TScriptKind> dialogs[] = {{&colour, TScriptKind::Color}, {&font, TScriptKind::Font}};
  for (const int32_t skinNo : {1, 10}) {
    TbsSkinData skin(nullptr);
    ASSERT_NO_FATAL_FAILURE(LoadSkin(skin, skinNo));
    TForm* over = new TForm(App.get());
    (new TbsSkinForm(over))->SetSkinData(&skin);
    over->Show();
    Pump();
    for (const auto& [dialog, kind] : dialogs) {
      const String name = String(dialog->ClassName()) + "-caption-skin" + std::to_string(skinNo);
      SCOPED_TRACE(name);
      TFrameShot shown;
      LRESULT closeHit = HTNOWHERE;
      TDialogScript script;
      script.Expect(kind)
          .Do([&](TScriptTarget t, const auto&) {
            shown = ShootFrame(t.Dialog);
            EXPECT_TRUE(SavePng(*shown.Pixels, (ArtifactDir() / (name + ".png")).string()));
          })
          .Press(IDCANCEL);
      EXPECT_FALSE(dialog->Execute(over->Handle()));
      ASSERT_TRUE(shown.Pixels);

      // The program's dialog of the same size and title.
      TForm* like = new TForm(App.get());
      like->SetBorderStyle(TBorderStyle::bsDialog);
      like->SetCaption(shown.Caption);
      auto* likeSkin = new TbsSkinForm(like);
      likeSkin->SetBorderIcons(TbsBorderIcons{});
      likeSkin->SetSkinData(&skin);
      like->SetBounds(40, 40, shown.Pixels->Width(), shown.Pixels->Height());
      like->Show();
      for (int i = 0; i < 40; ++i) {
        H().AdvanceClock(25);
        Pump();
      }
      ASSERT_TRUE(like->Active());
      const TFrameShot model = ShootFrame(like->Handle());
      EXPECT_TRUE(SavePng(*model.Pixels, (ArtifactDir() / ("skinnedform-caption-skin" + std::to_string(skinNo) + "-" +
                                                           String(dialog->ClassName()) + ".png"))
                                             .string()));
      ASSERT_EQ(model.Pixels->Width(), shown.Pixels->Width());
      ASSERT_EQ(model.Pixels->Height(), shown.Pixels->Height());
      EXPECT_EQ(shown.Client, model.Client);
      EXPECT_EQ(FrameDifferences(shown, model), 0);

      // A click on the close button where the skin draws it closes the dialog.
      TRect close{};
      for (int32_t i = 0; i < likeSkin->ObjectCount(); ++i)
        if (auto* b = dynamic_cast<TbsSkinStdButtonObject*>(likeSkin->Objects(i));
            b != nullptr && b->FVisible && b->FButtonCommand == TbsStdCommand::cmClose)
          close = b->FBounds;
      delete like;
      Pump();
      ASSERT_FALSE(IsRectEmpty(close));
      TDialogScript closing;
      closing.Expect(kind).Do([&](TScriptTarget t, const auto&) {
        TRect w;
        GetWindowRect(t.Dialog, &w);
        const TPoint at{w.Left + (close.Left + close.Right) / 2, w.Top + (close.Top + close.Bottom) / 2};
        closeHit = SendMessage(t.Dialog, WM_NCHITTEST, 0, MAKELPARAM(at.X, at.Y));
        H().Click(at.X, at.Y);
      });
      EXPECT_FALSE(dialog->Execute(over->Handle()));
      EXPECT_EQ(closeHit, HTCLOSE);
      closing.Verify();
    }
    delete over;
    Pump();
  }
}

// An edit's auto-complete list over a form in the dark skin is drawn in the
// skin's list colours, its chosen row in the skin's selection; over a form
// without a skin, in the system's.
TEST_F(SkinnedCommonDialogs, AnAutoCompleteListTakesTheSkinOfItsForm) {
  InstallSkinnedCommonDialogs();
  InstallShellDialogs();
  auto undress = ScopeExit([] {
    SetCommonDialogDresser(nullptr);
    ShellUI() = TShellUI{};
  });
  TempDir dir("autocomplete");
  for (const char* d : {"Pictures", "Public"}) std::filesystem::create_directories(dir / d);
  TbsSkinData skin(nullptr);
  ASSERT_NO_FATAL_FAILURE(LoadSkin(skin, 10));
  for (const bool skinned : {true, false}) {
    SCOPED_TRACE(skinned ? "skin 10" : "no skin");
    TForm* form = new TForm(App.get());
    form->SetBounds(20, 20, 320, 200);
    if (skinned) (new TbsSkinForm(form))->SetSkinData(&skin);
    TEdit* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 280, 24);
    form->Show();
    edit->SetFocus();
    Pump();
    ASSERT_EQ(SHAutoComplete(edit->Handle(), SHACF_FILESYS_DIRS), S_OK);
    H().TypeText(dir / "P");
    Pump();
    const HWND list = AutoCompletePopup(edit->Handle());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    Press(VK_DOWN);
    UpdateWindow(list);
    const std::unique_ptr<TBitmap> shot = WindowPixels(list, false);
    EXPECT_TRUE(
        SavePng(*shot, (ArtifactDir() / (String("autocomplete-") + (skinned ? "skin10" : "plain") + ".png")).string()));
    const int32_t rowH = int32_t(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    const TSysColorScheme scheme = skinned ? SkinColorScheme(skin.SkinColors) : DefaultSysColorScheme();
    // Right of the texts: the chosen first row, then the second.
    const int32_t x = shot->Width() - 4;
    EXPECT_EQ(uint32_t(shot->Canvas()->Pixels(x, rowH / 2)), scheme.Colors[COLOR_HIGHLIGHT]);
    EXPECT_EQ(uint32_t(shot->Canvas()->Pixels(x, rowH + rowH / 2)), scheme.Colors[COLOR_WINDOW]);
    Press(VK_ESCAPE);
    delete form;
    Pump();
  }
}

}  // namespace
