// The colour-adjustments preview: the input list, a large view of the chosen
// file resized by the dialog's resize page, a before and a live after
// thumbnail, and the adjusted large picture while a button is held. It works
// on a snapshot of the advanced-options dialog's values, edits their
// adjustments with controls bound by the dialog's own table rows, and loads
// the dialog's adjustment controls from them on closing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/settings/optionsdata.h"
#include "platform/vcl/forms.h"

class TAdvancedOptionsWindow;
class TIEBitmap;
class TImgView;
class TOptionsInfo;
class TTimer;
class TTreeNode;
class TTreeView;
class TbsSkinButton;
class TbsSkinCheckRadioBox;
class TbsSkinForm;
class TbsSkinGauge;
class TbsSkinPanel;
class TbsSkinSlider;
class TbsSkinSpinEdit;
class TbsSkinStdLabel;

class TPreviewForAdjustments : public TForm {
 public:
  explicit TPreviewForAdjustments(TAdvancedOptionsWindow& Dialog);
  ~TPreviewForAdjustments() override;
  const char* ClassName() const override { return "TPreviewForAdjustments"; }

  static constexpr int32_t kThumbWidth = 200;
  static constexpr int32_t kThumbHeight = 150;
  // The pairs by the Tag of their reset buttons: 1 brightness, 2 contrast,
  // 3 gamma, 4 hue, 5 saturation, 6 lightness, 7 red, 8 green, 9 blue,
  // 10 sharpen.
  static constexpr int32_t kPairs = 10;
  static constexpr int32_t kGamma = 3;

  TbsSkinForm* bsSkinForm1 = nullptr;
  TbsSkinPanel* TopPanel = nullptr;
  TTreeView* TreeView = nullptr;
  TImgView* Img = nullptr;
  TImgView* Img1 = nullptr;          // before
  TImgView* Img2 = nullptr;          // after
  TImgView* ImagePreview = nullptr;  // hidden: the last full preview
  TbsSkinSlider* Slide[kPairs + 1] = {};
  TbsSkinSpinEdit* Edit[kPairs + 1] = {};
  TbsSkinButton* R[kPairs + 1] = {};
  TbsSkinCheckRadioBox* ChkGrayScale = nullptr;
  TbsSkinCheckRadioBox* ChkNegative = nullptr;
  TbsSkinCheckRadioBox* ChkSepia = nullptr;
  TbsSkinButton* BntPreview = nullptr;
  TbsSkinButton* bsSkinButton1 = nullptr;  // close
  TbsSkinButton* bsSkinButton2 = nullptr;  // reset all
  TbsSkinButton* BntZI = nullptr;
  TbsSkinButton* BntZO = nullptr;
  TbsSkinButton* BntFit = nullptr;
  TbsSkinButton* Bnt100 = nullptr;
  TbsSkinStdLabel* StatusText1 = nullptr;
  TbsSkinStdLabel* StatusText2 = nullptr;
  TbsSkinGauge* PBar = nullptr;
  TTimer* SliderTimer = nullptr;

  // A resize option or the order of adjustment and resize changed: the next
  // showing loads the file again.
  void FlagOptionsChanged() { FOptionsChanged = true; }
  // Renders of the after thumbnail and of the full preview so far.
  int32_t ThumbnailRenders() const { return FThumbnailRenders; }
  int32_t PreviewRenders() const { return FPreviewRenders; }

  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormActivate();
  // Pointing at the large view, a slider or the tree gives it the keys.
  void PointedAt(TObject* Sender);
  void SlideChange(TObject* Sender);
  void EditChange(TObject* Sender);
  void CheckClick(TObject* Sender);
  void SliderTimerTimer(TObject* Sender);
  void TreeViewChange(TObject* Sender, TTreeNode* Node);
  void BntPreviewMouseDown(TObject* Sender);
  void BntPreviewMouseUp(TObject* Sender);
  void ResetClick(TObject* Sender);
  void ResetAllClick(TObject* Sender);
  void ImgKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ZoomIn();
  void ZoomOut();
  void ZoomFit();
  void Zoom100();

 private:
  void BuildControls();
  void BuildPairs(TWinControl* Parent);
  void PlaceZoomButtons();
  void BindEvents();
  void CopyInputTree();
  void SelectTabNode();
  void LoadFile(const String& Path);
  void GeometryStep();
  void ResizeStep(bool KeepCopy);
  void MakeThumbnails();
  void ApplyAdjustments(TImgView& View);
  TOptionsInfo& Values();
  std::array<double, 13> Key() const;
  void ZoomTo(double Zoom);
  void ShowZoom();
  void CentrePicture();
  void ImgResized();
  void WriteBack();
  void ShowProgress(int32_t Percent);
  void ShowCachedPreview();
  void ComputePreview(const std::array<double, 13>& Key);

  TAdvancedOptionsWindow& FDialog;
  const TBindingTable FRows;  // the dialog's rows of the adjustments
  std::unique_ptr<TOptionsInfo> FValues;
  std::vector<String> FPaths;  // by the nodes' absolute index
  std::unique_ptr<TIEBitmap> FUnadjusted;
  std::unique_ptr<TIEBitmap> FPreResize;
  std::unique_ptr<TIEBitmap> FAfterBase;
  std::array<double, 13> FCacheKey{};
  bool FCacheValid = false;
  bool FOptionsChanged = false;
  bool FFitMode = false;
  // The origin the picture was last centred at; {-1, -1}: none.
  TPoint FCentredAt{-1, -1};
  int32_t FThumbnailRenders = 0;
  int32_t FPreviewRenders = 0;
};

// The window normal at three quarters of the main monitor, centred, and
// shown maximised: through the skin form when the skin draws the frame.
void MaximiseOnMainMonitor(TForm* Form, TbsSkinForm* SkinForm);

// Makes TPreviewForAdjustments the dialog's adjustments preview.
void RegisterPreviewWindows();
