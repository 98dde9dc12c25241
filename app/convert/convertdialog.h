// The modal window a conversion run happens in: one list row per file, the
// gauge, the clock with the remaining time, the size totals and savings, and
// the percentage in the application title. The run itself belongs to the
// convert tab; the dialog starts it 50 ms after it becomes active and the
// road reports into it as the run's progress.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "app/batch/convertroad.h"
#include "platform/rtl/types.h"
#include "platform/vcl/forms.h"

class TbsSkinButton;
class TbsSkinData;
class TbsSkinForm;
class TbsSkinGauge;
class TImageList;
class TLabel;
class TListView;
class TTimer;

class TBatchConvertDialog : public TForm, public IConvertProgress {
 public:
  explicit TBatchConvertDialog(TComponent* AOwner);
  const char* ClassName() const override { return "TBatchConvertDialog"; }

  // Appends the row of the file now being converted (Kind is not used).
  void AddFileRow(int32_t Kind, const String& Source, const String& Destination, const String& Status) override;
  // Completes the last row; only kinds 1 (new file), 2 (replaced) and 8
  // (some pages written) count their sizes, and only 1 and 2 are files done.
  void ReportFileResult(int32_t Kind, const String& Source, const String& Destination, const String& Status,
                        int64_t OldSize, int64_t NewSize) override;

  // The cancel flag the run tests before every file and while one is read
  // and written (the file under way is then abandoned); the overwrite
  // question's and the failure box's Cancel set it too. Once it is set no
  // new row is added; the file under way still gets its result.
  bool Cancelled() const override { return FCancelled; }
  void SetCancelled(bool Value) override { FCancelled = Value; }
  // Back to the front after every file (among the program's windows: never
  // over another program the user went to); input handled between files
  // and during a long file. Closing the window during the run stops the run.
  void FileEnded() override { BringToFront(); }
  void KeepResponsive() override;
  // The clocks stand still while a question of the run waits.
  void QuestionOpen(bool Open) override;
  bool Running() const { return FRunning; }
  int64_t TotalOldSize() const { return FTotalOldSize; }
  // The files written so far (new or replaced), and those skipped (at the
  // overwrite question) or failed (anything else that wrote nothing, but
  // the file cancelled at its question).
  int32_t WrittenCount() const { return FWritten; }
  int32_t SkippedCount() const { return FSkipped; }
  int32_t FailedCount() const { return FFailed; }
  // The files some of whose pages failed while others were written.
  int32_t PartlyCount() const { return FPartly; }
  int64_t TotalNewSize() const { return FTotalNewSize; }
  bool RepaintRows() const { return FRepaintRows; }

  // Skins the frame, the gauge and the button.
  void SetSkinData(TbsSkinData* Value);

  // Handlers.
  void FormShow(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void ClockTimerTimer(TObject* Sender);
  void BntCancelClick(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);

  // The run of the tab this dialog hosts, and the files in its input list.
  std::function<void()> RunBatch;
  int32_t FileCount = 0;

  // Controls.
  TLabel* LabelFiles = nullptr;
  TListView* ListView = nullptr;
  TImageList* ImageList1 = nullptr;
  TbsSkinGauge* PBar = nullptr;
  TbsSkinButton* BntCancel = nullptr;
  TLabel *Label5 = nullptr, *LabelTime = nullptr, *LabelLeft = nullptr, *TimeLeft = nullptr;
  TLabel *Label2 = nullptr, *LabelTotalOSize = nullptr, *Label3 = nullptr, *LabelTotalNSize = nullptr;
  TLabel *Label6 = nullptr, *LabelSavePer = nullptr, *Label8 = nullptr;
  TLabel *Label4 = nullptr, *LabelSaveKB = nullptr, *Label7 = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* ClockTimer = nullptr;
  TbsSkinForm* bsSkinForm1 = nullptr;
  // S01 the progress line ("%1%" of "%2%"), S02 Cancel, S03 Done, S04 the
  // line of a stopped run ("%1%" of "%2%" files written), S05 the same for a
  // run of one file, S06 and S07 the same for a finished run, S08 and S09
  // what follows them when files were skipped or failed ("%1%" of them),
  // S10 when files had pages that failed (their other pages written).
  std::array<String, 10> MyStringCollection;

 private:
  void BuildControls();
  void BuildList();
  TLabel* AddLabel(const String& Caption, int32_t Left, int32_t Top);
  void ResetTexts();
  void UpdateTotals();
  void StopRun();
  void EndRun();
  // The line of an ended run: how many files were done, skipped and failed.
  String EndLine() const;
  // Now, or the moment the open question was asked.
  TDateTime RunNow() const;

  TDateTime FStartTime = 0;
  TDateTime FQuestionSince = 0;
  int32_t FOpenQuestions = 0;
  bool FRunning = false;
  bool FRowOpen = false;
  bool FCancelled = false;
  int64_t FTotalOldSize = 0;
  int64_t FTotalNewSize = 0;
  int32_t FWritten = 0;
  int32_t FSkipped = 0;
  int32_t FFailed = 0;
  int32_t FPartly = 0;
  // Files whose result came in, whatever it was.
  int32_t FReported = 0;
  // Of those, the files the run went through: all but the one it stopped in.
  int32_t FGoneThrough = 0;
  bool FRepaintRows = false;
};

// The ratio of two sizes in percent, rounded with halves to even.
int64_t SizeRatioPercent(int64_t NewSize, int64_t OldSize);
// A saving in KB without unit: bytes / 1024 rounded up, thousands separated.
String FormatSavedKB(int64_t Bytes);
