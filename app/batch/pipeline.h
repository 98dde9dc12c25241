// The advanced options applied to one picture before it is saved: a fixed
// chain of steps (crop, colour adjustments, flips and rotation, resize,
// canvas, resolution, border, watermark, text, colour depth), each switched on by its own
// option, and the geometric, colour and border operations the chain calls.
// The adjustments preview and the options' sample call the same operations
// on their own views. Every operation swallows
// its own exceptions (reported through Guarded): a failing step leaves the
// picture as far as it got, and the file is still written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/model/containers/ieresample.h"
#include "platform/rtl/graphtypes.h"
#include "platform/rtl/types.h"

struct TOutputFormat;
class TCanvas;
class TIEBitmap;
class TImgView;
class TOptionsInfo;
class TimgData;

// x, y, width, height (not right and bottom).
struct TCropRect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
  friend bool operator==(const TCropRect&, const TCropRect&) = default;
};

// The filter of the dialog's list index: 0 none, then the filters by name in
// alphabetical order; anything else is the fast linear filter.
TResampleFilter ResizeFilterOf(int32_t Index);

// A step of the chain that left one picture as it was, and why.
enum class TStepMiss : uint8_t {
  Resize,
  CropOutside,  // the crop's rectangle does not meet the picture
  Crop,
  Canvas,
  Border,
  WatermarkUnreadable,  // the watermark file is missing or no readable image
  Watermark,
  CropLarger,        // the crop asks for more than the picture has: nothing is cut
  WatermarkOutside,  // the watermark lands wholly beside the picture
  TextOutside,       // the text lands wholly beside the picture
};
// The misses of one file, in the chain's order, each once.
using TStepNotes = std::vector<TStepMiss>;

// What the watermark and text steps keep between the files of a run: the
// hidden view they compose in, the watermark picture (empty when the chosen
// file could not be read) and the EXIF reader, made on first use; and the
// file being converted, which the text's variables name.
class TPipelineState {
 public:
  TPipelineState();
  ~TPipelineState();
  TPipelineState(const TPipelineState&) = delete;
  TPipelineState& operator=(const TPipelineState&) = delete;
  TImgView& Scratch();
  TIEBitmap& WaterImage();
  TimgData& ExifReader();

  String Source, Target;

 private:
  std::unique_ptr<TImgView> FScratch;
  std::unique_ptr<TIEBitmap> FWaterImage;
  std::unique_ptr<TimgData> FExifReader;
};

// The whole chain on Img with the options O; Format is the output format,
// whose writer bits the colour-depth step sets. State carries the
// watermark from file to file; without one the step keeps nothing. Notes,
// when given, gets the steps that could not be applied to this picture.
void ApplyAdvancedOptions(TImgView& Img, const TOptionsInfo& O, const TOutputFormat& Format,
                          TPipelineState* State = nullptr, TStepNotes* Notes = nullptr);
// The chain's steps that come before the text, on Img: the picture the text
// step finds, whose size and record its variables read.
void ApplyStepsBeforeText(TImgView& Img, const TOptionsInfo& O, TPipelineState* State = nullptr);

// The size the chain gives a W x H picture with the options O, known
// before it runs: crop, right-angle turns, resize, canvas and frames, each
// step that asks for a size the library refuses leaving it as it was, as
// the step does. The shadow only adds to it, so Size is the least the chain
// gives. False (Size unchanged) when a turn by another angle decides it.
bool PlannedChainSize(int32_t W, int32_t H, const TOptionsInfo& O, TSize& Size);

// True when a colour picture of W x H pixels is one the image library can
// hold: the steps work on 24-bit pictures, and a larger one is refused.
bool PictureSizeFits(int64_t W, int64_t H);
// The side of the largest square picture that fits.
int32_t LargestPictureSquare();

// The resize step of the chain with the resize options of O: in pixels
// (smart-cropped or fitted), in percent, or to one side.
bool ApplyResize(TImgView& Img, const TOptionsInfo& O);

// ---- Geometry ----
// Each operation answers whether the picture took the size it asked for (a
// size the library refuses leaves the picture as it was).
// To W x H: exchanged first when Switch is set and the box is turned against
// the picture; fitted inside the box with KeepAspect; kept at the picture's
// size with OnlyLarger when it is smaller both ways; at least 5 x 5.
bool ResizeToPixels(TImgView& View, int32_t W, int32_t H, bool Switch, bool KeepAspect, bool OnlyLarger,
                    TResampleFilter Filter);
// Percentage in thousandths of a percent (50 % is 50000).
bool ResizeToPercent(TImgView& View, TResampleFilter Filter, double Percentage);
// Scaled to cover W x H, then cut to it around the centre.
bool ResizeSmartCrop(TImgView& View, int32_t W, int32_t H, bool Switch, TResampleFilter Filter);
// One side to Size (SideNo 0 width, 1 height, 2 the longer, 3 the shorter
// side); any other SideNo does nothing. Smaller pictures are enlarged.
bool ResizeOneSide(TImgView& View, int32_t SideNo, int32_t Size, TResampleFilter Filter);
// The crop options' rectangle on the view's picture; a print-size crop also
// stores its resolution in the view's parameter record.
TCropRect GetCropRect(const TOptionsInfo& O, TImgView& View);
// Whether the crop R cuts a W x H picture: false, with Miss telling why,
// for a rectangle wholly outside it and for a pixel crop that asks for more
// than it has (and so would cut nothing); Miss is Crop otherwise.
bool CropKeeps(const TOptionsInfo& O, const TCropRect& R, int32_t W, int32_t H, TStepMiss& Miss);
// R cut to a W x H picture; empty (all 0) when they do not meet.
TCropRect ClipCropRect(const TCropRect& R, int32_t W, int32_t H);
// Crops to R cut to the picture; nothing when that leaves no pixel (false)
// or R is empty (true: nothing was asked).
bool CropToRect(TImgView& View, const TCropRect& R);
// Flips left-right, then upside down, then turns Angle degrees clockwise
// on white.
void RotateAndFlip(TImgView& View, bool FlipHorizontal, bool FlipVertical, int32_t Angle);
// The canvas to W x H (pixels, or thousandths of a percent), or grown by the
// margins W and H with Expand. WAlign and HAlign are the options' sides of
// growth (width 0 left, 1 right, 2 both; height 0 top, 1 bottom, 2 both),
// used with Expand only; BasePortrait reads W and H for a portrait picture
// the other way round.
bool ResizeCanvas(TImgView& View, bool InPixels, int32_t W, int32_t H, TColor Background, bool Expand, int32_t WAlign,
                  int32_t HAlign, bool BasePortrait);

// ---- Border ----
// On the view's picture with the border options of O: the inner frame
// (InFW lines from InFD in, the band outside them blended toward InFFC by
// InFO percent), the frames 3, 2 and 1 from the picture outward, the soft
// shadow on ShadowBK; the picture leaves without an alpha channel and the
// view with its own background. False when a part could not be drawn (the
// others still are).
bool DrawBorder(TImgView& View, const TOptionsInfo& O);
// DrawBorder unless the view's picture is empty.
bool AddBorder(TImgView& View, const TOptionsInfo& O);

// ---- Watermark ----
// The top-left corner of a box at Position (0 top left, 1 top centre, 2 top
// right, 3 centre, 4 bottom left, 5 bottom centre, 6 bottom right, any other
// the top left) on a W x H picture, moved by the offsets.
TPoint PlaceOverlay(int32_t W, int32_t H, int32_t BoxWidth, int32_t BoxHeight, int32_t Position, int32_t OffsetX,
                    int32_t OffsetY);
// True when FileName holds a picture the image library reads.
bool IsReadablePicture(const String& FileName);
// Reads FileName (turned upright, alpha kept) into State's watermark; a file
// that is missing or cannot be read leaves it empty (false).
bool LoadWatermarkImage(TPipelineState& State, const String& FileName);
// Loads ImageFilename and places it on Img with the watermark options of O:
// its own alpha, else the key of its bottom-right pixel (or only the cut
// corners of a rounded outline with WaterBackground); a shadow, the opacity
// WaterTrans. The picture keeps its size. False when nothing was placed;
// Outside then tells a watermark that lands wholly beside the picture.
bool AddWatermark(TImgView& Img, TPipelineState& State, const TOptionsInfo& O, bool* Outside = nullptr);

// ---- Text overlay ----
// Template with its variables replaced, letters in any case, every
// occurrence: ($A) ($B) the picture's size, ($C1) ($C2) ($C3) the target's
// name, name without extension and folder, ($D1)..($D7) the source's file
// date, ($E) ($F) ($G) make, model, software, ($H1)..($H7) the date taken,
// ($J)..($S) exposure, program, bias, F-number, maximum aperture, ISO,
// flash, focal length, its 35 mm value, metering, and last ($I) the JPEG
// comment. Values come from View's picture and parameter record;
// ExifReader reads the 35 mm value from the file. A missing source gives
// empty values; a failure outside the lookups that may fail gives "".
// The expanded text is cut with "..." at ExpandedTextCap bytes of the
// picture's size.
String ExpandTextVariables(const String& Template, TImgView& View, const String& Source, const String& Target,
                           TimgData& ExifReader);
// What a text on a W x H picture may expand to: a byte for every 4 x 4
// pixels, the smallest cell a letter can be made out in, and never less
// than kMinExpandedText. More could not be seen; a text cut there costs what
// the picture does, whatever the template and the EXIF values hold.
inline constexpr size_t kMinExpandedText = 4096;
size_t ExpandedTextCap(int32_t Width, int32_t Height);
// The text of O with its variables for State's files, in a box at its
// position: on its background or keyed, rounded, shadowed, at the opacity
// TextTrans, cut at the picture's edges. Nothing for a blank text. False
// when the box lands wholly beside the picture.
bool DrawTextOverlay(TImgView& Img, TPipelineState& State, const TOptionsInfo& O);
// The same with Text as it is, its variables replaced or not. The block is
// laid out down to twice the picture's longer side (and the offset), each
// line cut by CutTextToRows: the text costs what the picture can show of it.
bool DrawTextBlock(TImgView& Img, TPipelineState& State, const TOptionsInfo& O, const String& Text);
// What of a line can show in its first Rows rows when C's font wraps it at
// Wrap pixels (or at a few pixels more): those rows lay out from it as from
// the whole line.
String CutTextToRows(TCanvas* C, const String& Line, int32_t Wrap, int64_t Rows);
// Trailing NULs removed, inner ones made blanks.
String TrimWideNulls(const String& Text);
// "yyyy:mm:dd hh:nn:ss" by its fixed positions; 0 when it is no date.
TDateTime ParseExifDateTime(const String& Text);
// Kind 1 "yyyy-mm-dd hh:nn", 2 year, 3 month, 4 day, 5 hour, 6 minute, 7
// second; "" for another kind or no date (0 or less).
String FormatDatePart(int32_t Kind, TDateTime Date);

// ---- Colour adjustments (neutral values call nothing) ----
void AdjustBrightnessContrastGamma(TImgView& View, int32_t Brightness, int32_t Contrast, double Gamma);
void AdjustHSL(TImgView& View, int32_t Hue, int32_t Saturation, int32_t Lightness);
void AdjustRGB(TImgView& View, int32_t Red, int32_t Green, int32_t Blue);
// Amount > 0 sharpens, < 0 blurs by -Amount; pictures under 5 x 5 stay.
void SharpenOrBlur(TImgView& View, int32_t Amount);
void ConvertToGrayscale(TImgView& View);
void ConvertToNegative(TImgView& View);
// A warm brown tint; a picture of another layout becomes 24-bit first.
void ApplySepia(TImgView& View);
// The adjustments of O in their fixed order.
void ApplyAdjustments(TImgView& View, const TOptionsInfo& O);

// Called after each row with the percentage done.
using TTintProgress = std::function<void(int32_t Percent)>;
// Tints the pixels from (Left, Top) to (Right, Bottom), exclusive and cut to
// the picture, with Hue (degrees) and Saturation (0..99), keeping each
// pixel's gray level as the value, then adds Offset to every channel. 24-bit
// pictures only; others stay as they are.
void TintBitmap(TIEBitmap* Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t Hue,
                int32_t Saturation, int32_t Offset, const TTintProgress& Progress);
