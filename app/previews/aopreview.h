// The conversion preview and picture viewer. In conversion mode it runs the
// convert tab's conversion of one input file in preview mode and shows the
// source beside the decoded result, with both sizes; in viewer mode it shows
// the active tab's file-list entries one at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "app/main/previewmemory.h"
#include "platform/gui/windows.h"
#include "platform/vcl/forms.h"

class IMainServices;
class IConversionHost;
class TImgView;
class TInputTabBase;
class TMemoryStream;
class TOptionsInfo;
class TTimer;
class TZavShellList;
class TbsSkinButton;
class TbsSkinForm;
class TbsSkinPanel;
class TbsSkinSpeedButton;
class TbsSkinStdLabel;

class TAOPreview : public TForm {
 public:
  // Main is the main window that owns it.
  TAOPreview(TComponent* AOwner, IMainServices& Main);
  ~TAOPreview() override;
  const char* ClassName() const override { return "TAOPreview"; }

  // The result (conversion) or the only view (viewer), the source, and the
  // overlay.
  TImgView* Img = nullptr;
  TImgView* Img2 = nullptr;
  TImgView* Img3 = nullptr;
  TbsSkinPanel* bsSkinPanel1 = nullptr;
  TbsSkinButton *BntClose = nullptr, *BntPrev = nullptr, *BntNext = nullptr;
  TbsSkinButton *BntZI = nullptr, *BntZO = nullptr, *BntFit = nullptr, *Bnt100 = nullptr;
  TbsSkinButton *BntCompare = nullptr, *BntAdd = nullptr;
  TbsSkinStdLabel *Label2 = nullptr, *OldHW = nullptr, *OldSize = nullptr;
  TbsSkinStdLabel *Label3 = nullptr, *NewHW = nullptr, *NewSize = nullptr, *SizeTxt = nullptr;
  TbsSkinStdLabel *Label1 = nullptr, *Label4 = nullptr;
  TbsSkinSpeedButton* BntOverlay = nullptr;
  TbsSkinPanel* ProcessMsg = nullptr;
  TTimer* Timer1 = nullptr;
  TbsSkinForm* bsSkinForm1 = nullptr;

  bool FConversionMode = true;
  int32_t FViewerIndex = -1;
  String FViewerPath;
  TZavShellList* FShellList = nullptr;
  int32_t FFolderCount = 0;
  String FSavedCaption;
  String FFileName;
  bool FActive = false;
  bool FCentred = false;
  // The size of the result last shown, merged metadata included.
  int64_t FOutputSize = 0;
  // Why the shown file's conversion failed; empty when it did not.
  String FFailure;
  // The advanced options the conversions use; nil: the live ones.
  std::shared_ptr<const TOptionsInfo> FJobOptions;

  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Timer1Timer(TObject* Sender);
  void BntNextClick(TObject* Sender);
  void BntPrevClick(TObject* Sender);
  void BntAddClick(TObject* Sender);
  void BntCompareClick(TObject* Sender);
  void StepConversion(bool Forward);
  void StepViewer(bool Forward);
  void LoadViewerFile();
  // Toggle: at Zoom already, back to the fit zoom.
  void ZoomTo(bool Toggle, double Zoom);
  void ZoomIn();
  void ZoomOut();
  void ZoomTo2(double Zoom);
  void ZoomIn2();
  void ZoomOut2();
  void ZoomFitCapped();
  void BntFitClick(TObject* Sender);
  void ImgViewChange(TObject* Sender, int32_t Change);
  void Img2ViewChange(TObject* Sender, int32_t Change);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void BntOverlayMouseDown(TObject* Sender);
  void BntOverlayMouseUp(TObject* Sender);
  void ImgMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void ImgMouseMove(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y);
  void ImgMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  // Lays out the views and the bottom bar for the mode and the compare
  // button.
  void LayoutViews();
  // What the window keeps between showings; nullptr starts afresh.
  void SetMemory(TPreviewMemory* Memory);

 private:
  void BuildControls();
  void BindEvents();
  TInputTabBase* ActiveTab() const;
  TInputTabBase* ConvertTab() const;
  // The convert tab's conversions; nil without the tab.
  IConversionHost* Host() const;
  int32_t NextFileNode(bool Forward) const;
  void SelectNode(int32_t Index);
  void ConvertInto(const String& Source, TMemoryStream& Stream);
  void ZoomAfterNewImage();
  void ShowConversionTexts(const String& Source);
  void ViewChanged();
  void SyncViews(TImgView* From, TImgView* To);
  static TPoint CentredOrigin(TImgView* View, int32_t X, int32_t Y);
  void ApplyCursorRule(TImgView* View);
  // The kept state of the window's mode.
  TPreviewMemory::TMode& Mode() const;
  void SetViewOrigin(const TPoint& Origin);
  bool HandleKey(uint16_t Key);
  void ScrollToEnd();
  void ResetDrag();
  bool ZoomAt100Preferred(bool Viewer) const;
  void Step(bool Forward);

  IMainServices& FMain;
  int32_t FSyncSource = 0;
  bool FDragging = false;
  TPoint FDragStart{2147483647, 0};
  int32_t FDragView = 0;
  TPoint FDragOrigin1{-1, -1}, FDragOrigin2{-1, -1};
  String FSavedLabel;
  TPreviewMemory FOwnMemory;
  TPreviewMemory* FMemory = &FOwnMemory;
};

// Registers TAOPreview as the preview window the tabs and the options dialog
// open.
void RegisterConversionPreview();
