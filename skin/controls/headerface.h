// The look of header sections shared by the skinned header control and the
// skinned list view's column header: a copy of the skin's button
// description, the section faces in normal, hot and pressed looks, the
// open-right filler, and the image-and-text content.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/canvas.h"
#include "skin/engine/data/skindata.h"

class TCustomImageList;

class TbsHeaderFace {
 public:
  // How a section takes the face. The header control keeps the skin's
  // height where the description has no bottom corner point (its own height
  // follows the skin) and writes in the skin's client rectangle. The list
  // view's header is as tall as its font wants: the face is stretched to the
  // section and the content is the section less 5 pixels at either side.
  enum class TFit { SkinHeight, Section };
  explicit TbsHeaderFace(TFit Fit = TFit::SkinHeight) : FFit(Fit) {}

  // Copies the button description Name of SkinData; unskinned without one.
  void Read(TbsSkinData* SkinData, const String& Name);
  bool Skinned() const { return FIndex != -1 && FSourcePicture != nullptr; }
  int32_t Index() const { return FIndex; }
  bool HasBottomCorner() const { return FLBPoint.X != 0 || FLBPoint.Y != 0; }
  int32_t SkinHeight() const { return FSkinRect.Bottom - FSkinRect.Top; }

  // Paints a section face at R in C; Content draws into the face's canvas
  // within the given rectangle, with the section font already set.
  using TContent = std::function<void(TCanvas* C, const TRect& R)>;
  void PaintSection(TCanvas* C, const TRect& R, bool Active, bool Pressed, bool UseSkinFont, TFont* DefaultFont,
                    const TContent& Content) const;
  // The strip from Left to the right edge, drawn without a right edge.
  void PaintFiller(TCanvas* C, int32_t Left, int32_t Width, int32_t Height) const;
  // Image and text, the text cut with "..." to what is left of the width.
  static void DrawContent(TCanvas* C, String Text, TAlignment Align, TCustomImageList* Images, int32_t ImageIndex,
                          bool Enabled, const TRect& R);

 private:
  void PaintPlainFace(TCanvas* C, int32_t W, int32_t H, bool Active, bool Pressed) const;
  void PaintSkinFace(TBitmap* B, const TRect& Src, int32_t W, int32_t H, bool OpenRight) const;
  // The face at W x H; a three-part face of the skin's height is stretched
  // to H where the fit asks for it.
  void PaintFittedFace(TBitmap* B, const TRect& Src, int32_t W, int32_t H, bool OpenRight) const;
  bool StretchesFace() const { return FFit == TFit::Section && !HasBottomCorner(); }
  void SetFont(TCanvas* C, bool Active, bool Pressed, bool UseSkinFont, TFont* DefaultFont) const;

  TFit FFit;
  TbsSkinData* FSkinData = nullptr;
  int32_t FIndex = -1;
  TPoint FLTPoint, FRTPoint, FLBPoint, FRBPoint;
  TRect FSkinRect, FClientRect, FActiveSkinRect, FDownSkinRect;
  bool FStretchEffect = false;
  bool FLeftStretch = false, FTopStretch = false, FRightStretch = false, FBottomStretch = false;
  TbsStretchType FStretchType = TbsStretchType::stFull;
  TBitmap* FSourcePicture = nullptr;
  String FFontName = "Arial";
  TFontStyles FFontStyle;
  int32_t FFontHeight = 14;
  TColor FFontColor = 0, FActiveFontColor = 0, FDownFontColor = 0;
};
