#include "skin/engine/form/commondialogs.h"

#include <initializer_list>
#include <memory>

#include "platform/gui/colormix.h"
#include "platform/vcl/dialogs_common.h"
#include "platform/vcl/forms.h"
#include "skin/engine/controlbase/skinctrls.h"
#include "skin/engine/data/skindata.h"
#include "skin/engine/form/skinform.h"

namespace {

// How far towards black a face's dark shadow lies (as the inner shadow of
// the skin's panes), and how far towards the text a default button's frame.
constexpr int32_t kDarkShadowShade = 60, kFrameShade = 60;
// A scroll bar's channel lies halfway between the face and the fields.
constexpr int32_t kChannelShade = 50;

// The skin's frame for a dialog that is no form: a hidden form of the
// dialog's size and caption, in the skin's border with no border icons (as
// the program's dialogs), draws it as it draws its own frame, caption object,
// text and close button alike.
class TSkinDialogFrame final : public ICommonDialogFrame {
 public:
  explicit TSkinDialogFrame(TbsSkinData* Skin) : FForm(std::make_unique<TForm>(nullptr)) {
    FForm->SetBorderStyle(TBorderStyle::bsDialog);
    FSkinForm = new TbsSkinForm(FForm.get());
    FSkinForm->SetBorderIcons(TbsBorderIcons{});
    FSkinForm->SetSkinData(Skin);
    // Its frame follows its size through its own WM_NCCALCSIZE.
    FForm->HandleNeeded();
  }

  TRect ClientRect(HWND Dialog, TSize Size) override {
    Fit(Dialog, Size);
    return FSkinForm->SizedClientRect();
  }

  LRESULT HitTest(HWND, TPoint P) override {
    const LRESULT code = FSkinForm->HitTestSkin(P);
    if (code != HTOBJECT) return code;
    for (int32_t i = 0; i < FSkinForm->ObjectCount(); ++i) {
      auto* b = dynamic_cast<TbsSkinStdButtonObject*>(FSkinForm->Objects(i));
      if (b != nullptr && b->FVisible && b->FButtonCommand == TbsStdCommand::cmClose && PtInRect(b->FBounds, P))
        return HTCLOSE;
    }
    return HTBORDER;
  }

  void Paint(HWND Dialog, HDC DC, bool Active) override {
    TRect w;
    GetWindowRect(Dialog, &w);
    Fit(Dialog, TSize{w.Width(), w.Height()});
    FSkinForm->SetLentFrameActive(Active);
    FSkinForm->PaintNCSkin(DC, true);
  }

 private:
  void Fit(HWND Dialog, TSize Size) {
    const String text = GetWindowTextString(Dialog);
    if (FForm->Caption() != text) FForm->SetCaption(text);
    if (FForm->Width() != Size.cx || FForm->Height() != Size.cy) FForm->SetBounds(0, 0, Size.cx, Size.cy);
  }

  std::unique_ptr<TForm> FForm;
  TbsSkinForm* FSkinForm = nullptr;  // owned by FForm
};

// In the skin's colours; where the skin draws the frame of the window they
// open over, they draw their own frame and caption too, with the skin's
// pieces (which then also move them where no window manager runs).
bool DressInOwnersSkin(HWND Owner, TCommonDialogDress& Dress) {
  TWinControl* owner = Owner != nullptr ? FindControl(Owner) : nullptr;
  TCustomForm* form = owner != nullptr ? GetParentForm(owner) : nullptr;
  TbsSkinForm* skinForm = form != nullptr ? FindSkinForm(form) : nullptr;
  TbsSkinData* skin = skinForm != nullptr ? skinForm->SkinData() : nullptr;
  if (!SkinDataReady(skin)) return false;
  Dress.Scheme = SkinColorScheme(skin->SkinColors);
  Dress.OwnFrame = Dress.FrameWanted && skinForm->Skinnable();
  if (Dress.OwnFrame) Dress.Frame = std::make_unique<TSkinDialogFrame>(skin);
  return true;
}

}  // namespace

TSysColorScheme SkinColorScheme(const TbsSkinColors& Colors) {
  TSysColorScheme s = DefaultSysColorScheme();
  const auto set = [&s](std::initializer_list<int> Indexes, uint32_t Rgb) {
    for (const int i : Indexes) s.Colors[i] = Rgb;
  };
  const uint32_t face = ColorToRGB(Colors.CBtnFace), text = ColorToRGB(Colors.CBtnText);
  const uint32_t field = ColorToRGB(Colors.CWindow);
  set({COLOR_BTNFACE, COLOR_3DLIGHT}, face);
  set({COLOR_BTNTEXT}, text);
  set({COLOR_WINDOW}, field);
  set({COLOR_WINDOWTEXT}, ColorToRGB(Colors.CWindowText));
  set({COLOR_HIGHLIGHT}, ColorToRGB(Colors.CHighLight));
  set({COLOR_HIGHLIGHTTEXT}, ColorToRGB(Colors.CHighLightText));
  set({COLOR_BTNHIGHLIGHT}, ColorToRGB(Colors.CBtnHighLight));
  // the skin's shadow colour is its disabled text
  set({COLOR_GRAYTEXT, COLOR_BTNSHADOW}, ColorToRGB(Colors.CBtnShadow));
  set({COLOR_3DDKSHADOW}, MixRGB(face, 0, kDarkShadowShade));
  set({COLOR_WINDOWFRAME}, MixRGB(face, text, kFrameShade));
  set({COLOR_SCROLLBAR}, MixRGB(face, field, kChannelShade));
  // a caption drawn in the skin's colours: the active one as a selection,
  // the inactive one on the face with the disabled text
  set({COLOR_ACTIVECAPTION, COLOR_GRADIENTACTIVECAPTION}, ColorToRGB(Colors.CHighLight));
  set({COLOR_CAPTIONTEXT}, ColorToRGB(Colors.CHighLightText));
  set({COLOR_INACTIVECAPTION, COLOR_GRADIENTINACTIVECAPTION}, face);
  set({COLOR_INACTIVECAPTIONTEXT}, ColorToRGB(Colors.CBtnShadow));
  return s;
}

void InstallSkinnedCommonDialogs() { SetCommonDialogDresser(DressInOwnersSkin); }
