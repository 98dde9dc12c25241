/*
 * The rename run's window: a report list of folder, old name, new name and information rows, a
 * progress gauge, counts of renamed, failed and skipped files, and one button that cancels and
 * later closes. FormShow sets the layout (narrow for a monitor 800 px wide or less, a different
 * one for previews), and FormActivate arms Timer1. Timer1's Tag marks the run as started, so that
 * Timer1Timer runs the engine's RunRename once per showing and then writes the summary line.
 * AddResultRow adds one row per result; in a real run it also moves the gauge, the title
 * percentage and the counts, while in a preview it only adds rows.
 */
#include "app/rename/renamedialog.h"

#include <algorithm>

#include "app/rename/renameengine.h"
#include "app/settings/guarded.h"
#include "app/settings/marloutils.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/timers.h"
#include "skin/engine/controlbase/plainpanes.h"
#include "skin/engine/controlbase/skinintf.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/skinlabels.h"
#include "skin/engine/form/skinform.h"

namespace {

constexpr int32_t kClientWidth = 910;
// Used by ApplyNarrowLayout when the monitor is 800 px wide or less.
constexpr int32_t kNarrowClientWidth = 760;
constexpr int32_t kClientHeight = 525;
constexpr int32_t kInformationWidth = 200;
// A preview widens the information column from 200 to 250 px.
constexpr int32_t kPreviewInformationWidth = 250;
// Up to this many files the list is double-buffered and repainted per row.
constexpr int32_t kRepaintRowsLimit = 20000;

// The new name as it was made for the old file's folder: a "/" the template
// or a replacement put into it stays in view, as it is why the name is refused.
String MadeName(const String& OldPath, const String& NewPath) {
  // For example, the old path "/d/a.jpg" with the new path "/d/x/b.jpg" shows "x/b.jpg", while the
  // new path "/e/b.jpg" shows only "b.jpg".
  const String folder = ExtractFilePath(OldPath);
  return NewPath.starts_with(folder) ? NewPath.substr(folder.size()) : ExtractFileName(NewPath);
}

TbsSkinStdLabel* AddLabel(TForm* Owner, const char* Name, const String& Caption, int32_t Left, int32_t Top) {
  auto* l = new TbsSkinStdLabel(Owner);
  l->SetName(Name);
  l->SetParent(Owner);
  l->SetSkinDataName("stdlabel");
  // The label keeps its own font instead of the skin's.
  l->SetUseSkinFont(false);
  l->SetCaption(Caption);
  l->SetLeft(Left);
  l->SetTop(Top);
  return l;
}

void AddColumn(TListView* List, const String& Caption, int32_t Width,
               TAlignment Alignment = TAlignment::taLeftJustify) {
  TListColumn* c = List->Columns()->Add();
  c->SetCaption(Caption);
  // A width of 0 keeps the column's default width; the "#" column is made this way.
  if (Width > 0) c->SetWidth(Width);
  c->SetAlignment(Alignment);
}

}  // namespace

TBatchRenameDialog::TBatchRenameDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(TBorderStyle::bsDialog);
  SetBorderIcons(TBorderIcons{});
  SetKeyPreview(true);
  SetCaption("Batch rename");
  Font()->SetName("Arial");
  Font()->SetSize(8);
  SetClientWidth(kClientWidth);
  // This height is only a starting value; FormShow sets the client height to 525.
  SetClientHeight(521);
  bsSkinForm1 = new TbsSkinForm(this);
  bsSkinForm1->SetBorderIcons(TbsBorderIcons{});
  BuildControls();
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
  OnKeyDown = [this](TObject* Sender, uint16_t& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  WheelScrollsTable(this, ListView);
  // Called last, once the controls and every handler are in place.
  AfterConstruction();
}

void TBatchRenameDialog::BuildControls() {
  LabelFiles = AddLabel(this, "LabelFiles", String(), 8, 8);
  ImageList1 = new TImageList(this);
  ImageList1->SetWidth(5);
  ImageList1->SetHeight(18);  // sets the row height
  ListView = new TListView(this);
  ListView->SetName("ListView");
  ListView->SetParent(this);
  ListView->SetBounds(8, 26, 894, 404);
  ListView->SetViewStyle(TViewStyle::vsReport);
  ListView->SetGridLines(true);
  ListView->SetRowSelect(true);
  ListView->SetReadOnly(true);
  ListView->SetColor(clWhite);
  ListView->SetSmallImages(ImageList1);
  AddColumn(ListView, "#", 0);
  // The information column holds a failure's reason.
  AddColumn(ListView, "Folder", 215);
  AddColumn(ListView, "Old file name", 200);
  AddColumn(ListView, "New file name", 200);
  AddColumn(ListView, "Information", kInformationWidth, TAlignment::taCenter);
  PBar = new TbsSkinGauge(this);
  PBar->SetName("PBar");
  PBar->SetParent(this);
  PBar->SetSkinDataName("statusgauge");
  PBar->SetBounds(6, 438, 897, 16);
  PBar->SetShowPercent(true);
  PBar->SetValue(0);
  Label2 = AddLabel(this, "Label2", "Renamed:", 8, 462);
  LabelTotalRenamed = AddLabel(this, "LabelTotalRenamed", "0", 62, 462);
  Label3 = AddLabel(this, "Label3", "Failed:", 140, 462);
  LabelTotalFailed = AddLabel(this, "LabelTotalFailed", "0", 182, 462);
  Label4 = AddLabel(this, "Label4", "Skipped:", 260, 462);
  LabelTotalSkipped = AddLabel(this, "LabelTotalSkipped", "0", 312, 462);
  BntCancel = new TbsSkinButton(this);
  BntCancel->SetName("BntCancel");
  BntCancel->SetParent(this);
  BntCancel->SetSkinDataName("button");
  BntCancel->SetBounds(405, 488, 100, 25);
  BntCancel->SetCaption(S02);
  BntCancel->OnClick = [this](TObject* Sender) { BntCancelClick(Sender); };
  Timer1 = new TTimer(this);
  // An interval of 0 keeps the timer idle until FormActivate sets it to 50 ms.
  Timer1->SetInterval(0);
  Timer1->SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });
}

void TBatchRenameDialog::SetSkinData(TbsSkinData* Value) {
  bsSkinForm1->SetSkinData(Value);
  bsSkinForm1->SetMenusSkinData(Value);
  // Every owned component that implements IbsSkinAware takes the skin; the list view then follows
  // the skin's colours.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* aware = dynamic_cast<IbsSkinAware*>(Components(i))) aware->SetSkinData(Value);
  FollowSkinColors(ListView, Value);
}

void TBatchRenameDialog::FormCreate(TObject*) {
  FPreview = FCancelled = FDone = false;
  FRenamedCount = FFailedCount = FSkippedCount = 0;
  // The rows are cleared inside an update scope of the list's items.
  auto update = UpdateScope(ListView->Items());
  ListView->Items()->Clear();
}

int32_t TBatchRenameDialog::MonitorWidth() {
  if (FMainForm != nullptr && FMainForm->Monitor() != nullptr) return FMainForm->Monitor()->Width();
  // Falls back to the screen width, and with no screen to 910, which chooses the wide layout.
  return Screen != nullptr ? Screen->Width() : kClientWidth;
}

void TBatchRenameDialog::CentreOnMainMonitor() {
  TRect area = Screen != nullptr ? TRect{0, 0, Screen->Width(), Screen->Height()} : TRect{0, 0, Width(), Height()};
  // The main form's monitor work area wins when there is one. For example, a 1920 px wide area and
  // a 926 px wide form give Left = (1920 - 926) / 2 = 497.
  if (FMainForm != nullptr && FMainForm->Monitor() != nullptr) area = FMainForm->Monitor()->WorkareaRect();
  SetLeft(area.Left + (area.Width() - Width()) / 2);
  SetTop(area.Top + (area.Height() - Height()) / 2);
}

void TBatchRenameDialog::ApplyNarrowLayout() {
  SetClientWidth(kNarrowClientWidth);
  ListView->SetWidth(746);
  PBar->SetWidth(748);
  const int32_t widths[] = {40, 150, 160, 160};
  // Only the first four columns are narrowed; the information column keeps its width.
  for (int32_t i = 0; i < 4; ++i) ListView->Columns()->Items(i)->SetWidth(widths[i]);
  BntCancel->SetLeft(328);
}

// The information column stays wide enough for a conflict's reason.
void TBatchRenameDialog::ApplyPreviewLayout() {
  TListColumns* cols = ListView->Columns();
  cols->Items(4)->SetWidth(kPreviewInformationWidth);
  cols->Items(4)->SetAlignment(TAlignment::taLeftJustify);
  const int32_t others =
      cols->Items(0)->Width() + cols->Items(2)->Width() + cols->Items(3)->Width() + cols->Items(4)->Width();
  // The Folder column takes what is left: the list's width less the other four columns and 30 px.
  cols->Items(1)->SetWidth(ListView->Width() - others - 30);
  for (TControl* c : std::initializer_list<TControl*>{PBar, Label2, LabelTotalRenamed, Label3, LabelTotalFailed, Label4,
                                                      LabelTotalSkipped})
    c->SetVisible(false);
  // With the gauge and the counts hidden, the button moves to 8 px above the bottom and the list
  // grows down to 8 px above the button.
  BntCancel->SetTop(ClientHeight() - 8 - BntCancel->Height());
  ListView->SetHeight(BntCancel->Top() - 8 - ListView->Top());
  LabelFiles->SetVisible(true);
}

void TBatchRenameDialog::FormShow(TObject*) {
  // One run per showing.
  Timer1->SetTag(0);
  Guarded([this] {
    if (MonitorWidth() <= 800)
      ApplyNarrowLayout();
    else
      SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    CentreOnMainMonitor();
    if (FPreview) {
      ApplyPreviewLayout();
    } else {
      LabelFiles->SetCaption(String());
      for (TbsSkinStdLabel* l : {LabelTotalRenamed, LabelTotalFailed, LabelTotalSkipped}) l->SetCaption("0");
    }
  });
  FRepaintRows = false;
  // Uses the engine's file count when there is an engine, and the gauge's maximum otherwise; up to
  // 20000 files the list is double-buffered and repainted per row.
  if ((FEngine != nullptr ? FEngine->FileCount() : PBar->MaxValue()) <= kRepaintRowsLimit) {
    ListView->SetDoubleBuffered(true);
    FRepaintRows = true;
  }
  // When GetOSVersionCode is 6 or less, rows are repainted one by one whatever the file count.
  if (GetOSVersionCode() <= 6) FRepaintRows = true;
}

void TBatchRenameDialog::FormActivate(TObject*) {
  // A preview's rows come in with the list and run nothing, so only the focus moves.
  if (FPreview) return SafeFocus(ListView);
  // A later activation (after a message box, a switch of applications)
  // finds the run started and starts none.
  if (Timer1->Tag() == 0) Timer1->SetInterval(50);
  SafeFocus(BntCancel);
}

// Escape is Cancel, and Close or Done once nothing runs; Return is Close or
// Done too, wherever the focus is.
void TBatchRenameDialog::FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE || (Key == VK_RETURN && (FPreview || FDone))) {
    Key = 0;
    BntCancelClick(Sender);
  }
}

void TBatchRenameDialog::Timer1Timer(TObject*) {
  // The interval is set back to 0 so the timer does not tick again. The Tag is set to 1 before the
  // run, so a tick that arrives while RunRename is still going returns at once.
  Timer1->SetInterval(0);
  if (Timer1->Tag() == 1) return;
  Timer1->SetTag(1);
  FCancelled = FDone = false;
  FRenamedCount = FFailedCount = FSkippedCount = 0;
  // Guarded wraps the engine's run, and the counts are reset first, so the summary below speaks
  // only of this run.
  if (FEngine != nullptr) Guarded([this] { FEngine->RunRename(); });
  if (Application != nullptr) Application->BringToFront();
  // A cancelled run closes without writing a summary.
  if (FCancelled) return Close();
  // The line counts the renamed files; the bar, as the convert run's, the
  // files gone through (renamed, failed, skipped or unchanged) out of all:
  // a run that reached its end went through every file, and stands at 100 %.
  String line =
      FormatMessageArgs(PBar->MaxValue() == 1 ? S05 : S04, IntToStr(FRenamedCount), IntToStr(PBar->MaxValue()));
  // The skipped and failed parts are added only when their counts are above zero.
  if (FSkippedCount > 0) line += FormatMessageArgs(S06, IntToStr(FSkippedCount));
  if (FFailedCount > 0) line += FormatMessageArgs(S07, IntToStr(FFailedCount));
  LabelFiles->SetCaption(line);
  PBar->SetValue(PBar->MaxValue());
  if (Application != nullptr) Application->SetTitle("100% " + Caption());
  // The button's caption changes from S02 to S03, and FDone lets Return close the window too.
  BntCancel->SetCaption(S03);
  FDone = true;
  BntCancel->Repaint();
}

void TBatchRenameDialog::BntCancelClick(TObject*) {
  // FCancelled makes AddResultRow drop any later rows and makes Timer1Timer close without a
  // summary once RunRename returns; ProcessMessages lets the close be handled now.
  FCancelled = true;
  Close();
  if (Application != nullptr) Application->ProcessMessages();
}

void TBatchRenameDialog::AddResultRow(int32_t Kind, const String& OldPath, const String& NewPath,
                                      const String& Status) {
  if (FCancelled) return;
  Guarded([&] {
    if (!FPreview) {
      // Each row moves the gauge by one and puts the percentage in the application title; max is
      // at least 1 so the division never is by zero. For example, value 1 of maximum 3 gives
      // Round(33.3) = 33, so the title starts "33% ".
      PBar->SetValue(PBar->Value() + 1);
      const int32_t max = std::max(1, PBar->MaxValue());
      if (Application != nullptr)
        Application->SetTitle(IntToStr(int32_t(Round(PBar->Value() * 100.0 / max))) + "% " + Caption());
      LabelFiles->SetCaption(FormatMessageArgs(S01, IntToStr(PBar->Value()), IntToStr(PBar->MaxValue())));
      LabelFiles->Repaint();
    }
    TListItem* row = ListView->Items()->Add();
    // The row number is the item count after the add, so rows are numbered from 1.
    row->SetCaption(IntToStr(ListView->Items()->Count()));
    row->SubItems()->Add(ExtractFilePath(OldPath));
    row->SubItems()->Add(ExtractFileName(OldPath));
    row->SubItems()->Add(MadeName(OldPath, NewPath));
    row->SubItems()->Add(Status);
    // Previews keep no counts and leave the scroll position alone.
    if (FPreview) return;
    row->MakeVisible(true);
    // Kind 1 counts as renamed, 2 as failed, and any other value as skipped.
    int32_t& count = Kind == 1 ? FRenamedCount : Kind == 2 ? FFailedCount : FSkippedCount;
    ++count;
    LabelTotalRenamed->SetCaption(IntToStr(FRenamedCount));
    LabelTotalFailed->SetCaption(IntToStr(FFailedCount));
    LabelTotalSkipped->SetCaption(IntToStr(FSkippedCount));
    if (FRepaintRows) ListView->Repaint();
  });
}
