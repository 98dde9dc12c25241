/*
 * Base classes for skinned controls that have no window of their own. TbsGraphicSkinControl looks
 * up its skin description by name on each paint. It draws either the skinless or the skinned image
 * into an off-screen bitmap, then copies that bitmap to the canvas. TbsGraphicSkinCustomControl
 * adds a default font and size for the skinless look, copies geometry from the found description,
 * and keeps its bounds to the size that geometry gives. FSkinIndex is the shared switch: -1 means
 * no description was found and selects the skinless branches.
 */
#include "skin/engine/controlbase/graphicskinctrls.h"

#include "platform/vcl/messages.h"
#include "skin/engine/data/skindraw.h"

// ---- TbsGraphicSkinControl -------------------------------------------------------------

TbsGraphicSkinControl::TbsGraphicSkinControl(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Opaque: the control paints its whole rectangle, so the parent need not paint beneath it.
  TControlStyle style = ControlStyle();
  style.Include(TControlStyleItem::csOpaque);
  SetControlStyle(style);
}

void TbsGraphicSkinControl::SetSkinData(TbsSkinData* Value) {
  ReplaceSkinDataReference(this, FSkinData, Value);
  // Recomputes and repaints only when SkinDataReady accepts the new data.
  if (SkinDataReady(Value)) ChangeSkinData();
}

void TbsGraphicSkinControl::GetSkinData() { FSkinIndex = SkinDescriptionIndex(FSkinData, FSkinDataName); }

void TbsGraphicSkinControl::ChangeSkinData() {
  GetSkinData();
  Repaint();
}

void TbsGraphicSkinControl::Dispatch(TMessage& Message) {
  // Every message other than mouse enter and leave goes straight to the inherited dispatch.
  if (Message.Msg != CM_MOUSEENTER && Message.Msg != CM_MOUSELEAVE) return TGraphicControl::Dispatch(Message);
  // The parent hears of the mouse first: its handler may free this control.
  if (!Survives([&] { TGraphicControl::Dispatch(Message); })) return;
  // Fired only after the inherited handling, and only if the control still exists.
  FireEvent(Message.Msg == CM_MOUSEENTER ? OnMouseEnter : OnMouseLeave, this);
}

void TbsGraphicSkinControl::Paint() {
  if (Width() < 1 || Height() < 1) return;
  // The index is looked up on every paint, so a changed name or skin shows without a call to
  // ChangeSkinData.
  GetSkinData();
  // The image is composed off-screen and copied with one Draw, so the canvas is drawn in a single
  // step.
  TBitmap B;
  B.SetSize(Width(), Height());
  if (FSkinIndex == -1)
    CreateControlDefaultImage(&B);
  else
    CreateControlSkinImage(&B);
  Canvas()->Draw(0, 0, &B);
}

void TbsGraphicSkinControl::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  // Clearing the pointer drops the reference to the skin data being removed; index -1 sends the
  // next paint to the default image.
  if (Operation == TOperation::opRemove && AComponent == FSkinData) {
    FSkinData = nullptr;
    FSkinIndex = -1;
  }
}

// ---- TbsGraphicSkinCustomControl ---------------------------------------------------------

TbsGraphicSkinCustomControl::TbsGraphicSkinCustomControl(TComponent* AOwner)
    : TbsGraphicSkinControl(AOwner), FDefaultFont(CreateSkinDefaultFont()) {
  FDefaultFont->OnChange = [this](TObject* Sender) { DefaultFontChange(Sender); };
}

// The font is destroyed after this body runs. Clearing the handler first keeps a change made
// during teardown from calling into this control.
TbsGraphicSkinCustomControl::~TbsGraphicSkinCustomControl() { FDefaultFont->OnChange = nullptr; }

void TbsGraphicSkinCustomControl::DefaultFontChange(TObject*) {
  DefaultFontChanged();
  // A font change repaints only the skinless look.
  if (FSkinIndex == -1) Repaint();
}

void TbsGraphicSkinCustomControl::SetDefaultFont(TFont* Value) {
  FDefaultFont->Assign(Value);
  DefaultFontChanged();
}

void TbsGraphicSkinCustomControl::SetDefaultWidth(int32_t Value) {
  FDefaultWidth = Value;
  // A non-positive value is stored but not applied. With a skin, the size comes from its geometry
  // instead.
  if (FSkinIndex == -1 && Value > 0) SetWidth(Value);
}

void TbsGraphicSkinCustomControl::SetDefaultHeight(int32_t Value) {
  FDefaultHeight = Value;
  if (FSkinIndex == -1 && Value > 0) SetHeight(Value);
}

void TbsGraphicSkinCustomControl::GetSkinData() {
  TbsGraphicSkinControl::GetSkinData();
  // The description's geometry is copied on each lookup, so CalcSize works with the current skin.
  if (FSkinIndex != -1) CopyGeometry(FSkinData, FSkinData->ControlDescriptions[size_t(FSkinIndex)].get());
}

void TbsGraphicSkinCustomControl::CalcSize(int32_t& AWidth, int32_t& AHeight) {
  if (FSkinIndex != -1) CalcGeometry(AWidth, AHeight);
}

void TbsGraphicSkinCustomControl::ChangeSkinData() {
  GetSkinData();
  const int32_t oldW = Width(), oldH = Height();
  int32_t w = oldW, h = oldH;
  // Without a skin the default size is applied where one is set; with a skin, CalcSize turns the
  // current size into the skin's.
  if (FSkinIndex == -1) {
    if (FDefaultWidth > 0) SetWidth(FDefaultWidth);
    if (FDefaultHeight > 0) SetHeight(FDefaultHeight);
  } else {
    CalcSize(w, h);
    if (w != Width()) SetWidth(w);
    if (h != Height()) SetHeight(h);
  }
  // A size change goes through SetBounds, which repaints a skinned resize itself. The repaint here
  // covers the skinless case and an unchanged size.
  if (FSkinIndex == -1 || (w == oldW && h == oldH)) Repaint();
}

void TbsGraphicSkinCustomControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  GetSkinData();
  // Only a real size change under a skin is adjusted; a pure move keeps the given size.
  const bool skinnedResize = FSkinIndex != -1 && (AWidth != Width() || AHeight != Height());
  if (skinnedResize) {
    CalcSize(AWidth, AHeight);
    // With FResizeMode 0 the skin's client rectangle is taken as it stands.
    if (FResizeMode == 0) FSizedClientRect = FSkinClientRect;
  }
  // May change ATop and AHeight before they are applied.
  CentreOnToolBar(this, ATop, AHeight);
  // OnResize may free the control.
  if (!Survives([&] { TbsGraphicSkinControl::SetBounds(ALeft, ATop, AWidth, AHeight); })) return;
  // The repaint comes after the bounds change, so it draws at the new size.
  if (skinnedResize) Repaint();
}

void TbsGraphicSkinCustomControl::CreateControlDefaultImage(TBitmap* B) {
  B->Canvas()->Brush()->SetColor(clBtnFace);
  B->Canvas()->FillRect(TRect{0, 0, B->Width(), B->Height()});
}

void TbsGraphicSkinCustomControl::CreateControlSkinImage(TBitmap* B) {
  if (FPicture == nullptr)
    CreateControlDefaultImage(B);
  else
    CreateSkinImageFrom(B, FPicture, FSkinRect);
}

void TbsGraphicSkinCustomControl::CreateSkinImageFrom(TBitmap* B, TBitmap* Picture, const TRect& R) {
  // Builds the control's image from area R of the picture, at the current width and height.
  if (Picture != nullptr) ComposeSkinImage(B, Picture, R, Width(), Height(), true);
}
