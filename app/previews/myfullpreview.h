// The full-monitor comparison of a source picture with its re-encoded
// result: two panes kept at the same zoom and place, the result shown over
// the source while a button is held, both file sizes. On closing it hands its
// zoom and centre back to the opener's two views.
#pragma once

#include <cstdint>

#include "imaging/views/dialogs/iefullpreview.h"
#include "platform/vcl/forms.h"

class TImgView;
class TTimer;
class TbsSkinButton;
class TbsSkinSpeedButton;
class TbsSkinStdLabel;
class TbsSkinPanel;

// It is also the image dialogs' comparison window (IEFullPreviewWindowFactory,
// filled by RegisterFullPreviewWindow).
class TMyFullPreview : public TForm, public TIEFullPreviewWindow {
 public:
  explicit TMyFullPreview(TComponent* AOwner);
  const char* ClassName() const override { return "TMyFullPreview"; }

  TComponent* Form() override { return this; }
  void SetOldFileSize(int64_t Value) override { OldFileSize = Value; }
  void SetNewFileSize(int64_t Value) override { NewFileSize = Value; }
  void SetCenterX(int32_t Value) override { CenterX = Value; }
  void SetCenterY(int32_t Value) override { CenterY = Value; }
  void SetStartZoom(double Value) override { StartZoom = Value; }
  void SetSourceView(TImgView* Value) override { SourceView = Value; }
  void SetResultView(TImgView* Value) override { ResultView = Value; }
  void SetLeftCaption(const String& Value) override { LeftCaption = Value; }
  void SetBitmaps(TIEBitmap* Source, TIEBitmap* Result) override;
  void SetHints(const TIEFullPreviewHints& Hints) override;
  void SetLabelCaptions(const String& Left, const String& Right) override;
  int32_t ShowModal() override { return TForm::ShowModal(); }

  // Filled by the opener before showing; the centre and the zoom come back.
  int64_t OldFileSize = 0;
  int64_t NewFileSize = 0;
  int32_t CenterX = 0, CenterY = 0;
  double StartZoom = 100;
  TImgView* SourceView = nullptr;
  TImgView* ResultView = nullptr;
  String LeftCaption;

  TImgView *Img1 = nullptr, *Img2 = nullptr, *Img3 = nullptr;
  TbsSkinStdLabel *LabelLeft = nullptr, *LabelRight = nullptr, *ZoomLabel = nullptr;
  TbsSkinStdLabel *oldFileSizeText = nullptr, *NewFileSizeText = nullptr;
  TbsSkinSpeedButton *BntOriginalSize = nullptr, *BestFit = nullptr, *BntZoomIn = nullptr, *BntZoomOut = nullptr;
  TbsSkinSpeedButton* BntOverPreview = nullptr;
  TbsSkinButton* BntClose = nullptr;
  TTimer* MouseInteractTimer = nullptr;

  // "N/A", "10,239 bytes", "10KB".
  static String SizeText(int64_t Size);
  // 100 when the picture fits the pane, else the zoom that fits it.
  static double PaneFitZoom(TImgView* View);

  void FormActivate(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void PaneKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
  void ZoomPane(TImgView* Pane, bool In);
  void ActualSize();
  void BestFitClick();
  void OverPreviewDown();
  void OverPreviewUp();

 private:
  void BuildControls();
  void BindEvents();
  void PaneChanged(TImgView* From, TImgView* To, int32_t Source);
  static void PlaceAt(TImgView* View, double Zoom, int32_t X, int32_t Y, int32_t ClientW, int32_t ClientH);

  TbsSkinPanel *Panel1 = nullptr, *ControlPanel = nullptr, *Panel3 = nullptr;
  TbsSkinStdLabel *Label3 = nullptr, *Label24 = nullptr;
  bool FActive = false;
  int32_t FSyncSource = 0;
};

// Lets the image dialogs open this window for their full-size comparison.
void RegisterFullPreviewWindow();
