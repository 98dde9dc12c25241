#include "skin/engine/form/commondialogs.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/gui/win_internal.h"
#include "platform/gui/win_paint.h"
#include "platform/gui/win_readback.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/dialog_script_testing.h"
#include "platform/vcl/dialogs_color.h"
#include "platform/vcl/dialogs_font.h"
#include "platform/vcl/vcl_testing.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/data/storedskin.h"
#include "skin/engine/form/skinform.h"

namespace {

class SkinnedCommonDialogs : public TVclTest {
 public:
  // The dark skin 10, as the program stores it.
  static void LoadSkinTen(TbsSkinData& Skin) {
    TbsCompressedStoredSkin container(nullptr);
    container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/10.skn");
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
  ASSERT_NO_FATAL_FAILURE(LoadSkinTen(skin));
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
  EXPECT_EQ(client.Width(), window.Width() - 6) << "the frame is the same";
  return !viaDefault;
}

// Over a form in the skin's border the colour and the font dialog draw their
// own frame, whose caption is in the skin's selection colours; over a form in
// the system's frame they leave theirs to the window manager.
TEST_F(SkinnedCommonDialogs, InTheSkinsBorderTheDialogsDrawTheirOwnFrameAndCaption) {
  InstallSkinnedCommonDialogs();
  auto undress = ScopeExit([] { SetCommonDialogDresser(nullptr); });
  TbsSkinData skin(nullptr);
  ASSERT_NO_FATAL_FAILURE(LoadSkinTen(skin));
  TForm* form = new TForm(App.get());
  (new TbsSkinForm(form))->SetSkinData(&skin);
  form->Show();
  Pump();
  TColorDialog colour(nullptr);
  TFontDialog font(nullptr);
  const std::pair<TCommonDialog*, TScriptKind> dialogs[] = {{&colour, TScriptKind::Color}, {&font, TScriptKind::Font}};
  for (const bool border : {true, false}) {
    skin.SetSkinnableForm(border);
    Pump();
    for (const auto& [dialog, kind] : dialogs) {
      SCOPED_TRACE(String(dialog->ClassName()) + (border ? " in the skin's border" : " in the system's frame"));
      bool own = !border;
      uint32_t caption = 0;
      TDialogScript script;
      script.Expect(kind)
          .Do([&](TScriptTarget t, const auto&) {
            own = DrawsItsOwnFrame(t.Dialog);
            UpdateWindow(t.Dialog);
            TRect r;
            GetWindowRect(t.Dialog, &r);
            caption = WindowPixels(t.Dialog, true)->Canvas()->Pixels(r.Width() / 3, 10);
          })
          .Press(IDCANCEL);
      EXPECT_FALSE(dialog->Execute(form->Handle()));
      EXPECT_EQ(own, border);
      if (border) {
        EXPECT_EQ(caption, ColorToRGB(skin.SkinColors.CHighLight));
      }
    }
  }
}

}  // namespace
