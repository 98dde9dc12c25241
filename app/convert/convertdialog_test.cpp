#include "app/convert/convertdialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>

#include "platform/gui/win_readback.h"
#include "platform/rtl/arith.h"
#include "platform/rtl/dates.h"
#include "platform/rtl/tempdir_testing.h"
#include "platform/vcl/comctrls_listview.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "skin/controls/skinbutton.h"
#include "skin/controls/skingauge.h"
#include "skin/controls/testkit/skinkit_testing.h"
#include "skin/engine/data/storedskin.h"

namespace {

struct TRowResult {
  int32_t Kind;
  int64_t OldSize, NewSize;
};

class ConvertDialog : public TSkinKitTest {
 public:
  void SetUp() override {
    TSkinKitTest::SetUp();
    App->SetTitle("Pictoval");
    D = std::make_unique<TBatchConvertDialog>(nullptr);
  }
  void TearDown() override {
    D.reset();
    TSkinKitTest::TearDown();
  }
  // Shows the dialog without its modal loop, for the rows alone.
  void ShowWithFiles(int32_t Files) {
    D->FileCount = Files;
    D->PBar->SetMaxValue(Files);
    D->PBar->SetValue(0);
    D->Show();
    Pump();
  }
  void Report(const TRowResult& R) {
    D->AddFileRow(R.Kind, "/in/a.png", "/out/a.jpg", "processing");
    D->ReportFileResult(R.Kind, "/in/a.png", "/out/a.jpg", "status", R.OldSize, R.NewSize);
  }
  String Cell(int32_t Row, int32_t Sub) { return D->ListView->Items()->Item(Row)->SubItems()->Strings(Sub); }
  void ClickCancel() {
    const TPoint p = D->BntCancel->ClientToScreen(TPoint{D->BntCancel->Width() / 2, D->BntCancel->Height() / 2});
    H().Click(p.X, p.Y);
  }
  // Runs the dialog modally with Run as the batch; after it the Done button
  // is clicked, unless the run closed the dialog.
  TModalResult RunModal(int32_t Files, std::function<void()> Run) {
    D->FileCount = Files;
    D->PBar->SetMaxValue(Files);
    D->PBar->SetValue(0);
    D->RunBatch = [this, Run] {
      ++Runs;
      Run();
      H().QueueIdleAction([this] {
        Done = D->BntCancel->Caption();
        Rows = D->ListView->Items()->Count();
        if (BeforeDone) BeforeDone();
        ClickCancel();
      });
    };
    H().SetAutoAdvance(true);
    const TModalResult r = D->ShowModal();
    H().SetAutoAdvance(false);
    return r;
  }

  std::unique_ptr<TBatchConvertDialog> D;
  // Runs on the ended run's dialog, before Done is clicked.
  std::function<void()> BeforeDone;
  int32_t Runs = 0;
  String Done;
  int32_t Rows = -1;
};

TEST_F(ConvertDialog, RowsCountOnlyNewAndReplacedFiles) {
  ShowWithFiles(6);
  const int64_t big = 5'000'000'000;  // past 32 bits
  const TRowResult rows[] = {
      {1, big, 2'500'000'000}, {2, 8 * 1024, 1024}, {3, 4096, 0}, {4, 4096, 0}, {5, 4096, 0}, {6, 0, 0}};
  for (const TRowResult& r : rows) Report(r);
  EXPECT_EQ(D->TotalOldSize(), big + 8 * 1024);
  EXPECT_EQ(D->TotalNewSize(), 2'500'000'000 + 1024);
  EXPECT_EQ(Cell(0, 3), "4,882,813 KB");
  EXPECT_EQ(Cell(0, 4), "2,441,407 KB");
  EXPECT_EQ(Cell(0, 5), "50 %");
  EXPECT_EQ(Cell(0, 6), "2,441,407 KB");
  EXPECT_EQ(Cell(1, 5), "12 %");  // 12.5 rounds to even
  for (int32_t row = 2; row < 6; ++row)
    for (int32_t sub = 3; sub < 7; ++sub) EXPECT_EQ(Cell(row, sub), "") << row << " " << sub;
  EXPECT_EQ(D->ListView->Items()->Item(5)->Caption(), "6");
  EXPECT_EQ(D->LabelFiles->Caption(), "Processing file 6 of 6");
  EXPECT_EQ(D->LabelTotalOSize->Caption(), "4,882,821 KB");
  EXPECT_EQ(D->PBar->Value(), 5) << "the files gone through: not the cancelled one, where a run stops";
}

TEST_F(ConvertDialog, RatioAndPercentRoundHalvesToEven) {
  EXPECT_EQ(SizeRatioPercent(1, 8), 12);   // 12.5
  EXPECT_EQ(SizeRatioPercent(3, 8), 38);   // 37.5
  EXPECT_EQ(SizeRatioPercent(5, 200), 2);  // 2.5
  EXPECT_EQ(FormatSavedKB(-1500), "-1");   // rounded toward +infinity
  EXPECT_EQ(FormatSavedKB(2'048'001), "2,001");
  ShowWithFiles(8);
  D->AddFileRow(1, "s", "d", "x");
  D->ReportFileResult(1, "s", "d", "done", 1000, 2500);
  EXPECT_EQ(Cell(0, 5), "250 %");
  EXPECT_EQ(Cell(0, 6), "-1 KB");
  EXPECT_EQ(D->LabelSaveKB->Caption(), "-1");
  EXPECT_EQ(D->LabelSavePer->Caption(), "250");
  // 1 of 8 is 12.5 %: the title shows 12.
  EXPECT_EQ(App->Title(), "12% " + D->Caption());
}

TEST_F(ConvertDialog, TitleCarriesThePercentage) {
  ShowWithFiles(4);
  for (int32_t i = 0; i < 3; ++i) Report({1, 100, 50});
  EXPECT_EQ(App->Title(), "75% " + D->Caption());
}

TEST_F(ConvertDialog, OnceCancelledOnlyTheFileUnderWayIsCompleted) {
  ShowWithFiles(4);
  Report({1, 100, 50});
  D->AddFileRow(1, "/in/b.png", "/out/b.jpg", "processing");
  D->SetCancelled(true);
  D->ReportFileResult(1, "/in/b.png", "/out/b.jpg", "done", 100, 50);
  Report({1, 100, 50});
  EXPECT_EQ(D->ListView->Items()->Count(), 2);
  EXPECT_EQ(Cell(1, 2), "done");
  EXPECT_EQ(D->PBar->Value(), 2);
}

TEST_F(ConvertDialog, RunsOnceAndShowsDone) {
  const TModalResult r = RunModal(2, [this] {
    Report({1, 2048, 1024});
    Report({2, 2048, 1024});
  });
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(Done, "Done");
  EXPECT_EQ(Rows, 2);
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(D->ListView->Items()->Count(), 0);  // emptied on close
}

TEST_F(ConvertDialog, ActivationDuringTheRunStartsNoSecondRun) {
  RunModal(1, [&] {
    // A message box of the run closes and the dialog is activated again.
    D->OnActivate(D.get());
    H().AdvanceClock(200);
    Report({1, 10, 5});
  });
  EXPECT_EQ(Runs, 1);
}

TEST_F(ConvertDialog, ClockAndRemainingTime) {
  struct TCase {
    int32_t Files;
    bool ShowsLeft;
  };
  for (const TCase c : {TCase{4, false}, TCase{5, true}}) {
    SCOPED_TRACE(c.Files);
    D = std::make_unique<TBatchConvertDialog>(nullptr);
    Runs = 0;
    bool hiddenBeforeFirstResult = false;
    String leftAfterFirst, timeAfterFirst;
    RunModal(c.Files, [&] {
      D->AddFileRow(1, "s", "d", "x");
      H().AdvanceClock(2000);
      hiddenBeforeFirstResult = !D->TimeLeft->Visible();
      D->ReportFileResult(1, "s", "d", "done", 10, 5);
      H().AdvanceClock(1000);  // 3 s for one file
      timeAfterFirst = D->LabelTime->Caption();
      leftAfterFirst = D->TimeLeft->Visible() ? D->TimeLeft->Caption() : String("hidden");
      for (int32_t i = 1; i < c.Files; ++i) Report({1, 10, 5});
    });
    EXPECT_TRUE(hiddenBeforeFirstResult);
    EXPECT_EQ(timeAfterFirst, "00:00:03");
    EXPECT_EQ(leftAfterFirst, c.ShowsLeft ? "00:00:12" : "hidden");  // 3 s x 4 files to go
  }
}

TEST_F(ConvertDialog, ElapsedTimeWrapsAfterADay) {
  ShowWithFiles(1);
  D->RunBatch = [&] {
    Clock().Advance((25 * 3600 + 7) * 1000ull);
    Report({1, 10, 5});
  };
  D->Timer1Timer(nullptr);
  EXPECT_EQ(D->LabelTime->Caption(), "01:00:07");
  EXPECT_EQ(D->BntCancel->Caption(), "Done");
}

TEST_F(ConvertDialog, ClocksDoNotCountAnOpenQuestion) {
  String during, after;
  RunModal(1, [&] {
    D->AddFileRow(1, "s", "d", "x");
    H().AdvanceClock(2000);
    D->QuestionOpen(true);
    H().AdvanceClock(61000);
    during = D->LabelTime->Caption();
    D->QuestionOpen(false);
    H().AdvanceClock(2000);
    after = D->LabelTime->Caption();
    D->ReportFileResult(1, "s", "d", "done", 10, 5);
  });
  EXPECT_EQ(during, "00:00:02");
  EXPECT_EQ(after, "00:00:04");
}

// Escape, the Cancel button and the close box stop the run after the file
// under way; the dialog stays with the rows done until Done is clicked.
TEST_F(ConvertDialog, StopsBeforeTheNextFileAndShowsWhatWasDone) {
  const std::pair<const char*, std::function<void()>> stops[] = {
      {"escape", [this] { H().PressKey(VK_ESCAPE); }},
      {"cancel", [this] { ClickCancel(); }},
      {"close box", [this] { PostMessage(D->Handle(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    D = std::make_unique<TBatchConvertDialog>(nullptr);
    Rows = -1;
    int32_t converted = 0;
    const TModalResult r = RunModal(5, [&] {
      for (int32_t i = 0; i < 5 && !D->Cancelled(); ++i) {
        D->AddFileRow(1, "s", "d", "x");
        if (i == 1) {
          stop();
          D->KeepResponsive();  // during the file: a writer's progress
        }
        D->ReportFileResult(1, "s", "d", "done", 10, 5);
        ++converted;
        D->KeepResponsive();
      }
    });
    EXPECT_EQ(converted, 2);
    EXPECT_EQ(Rows, 2);  // the Done click came after the run
    EXPECT_EQ(Done, "Done");
    EXPECT_EQ(r, mrCancel);
    EXPECT_TRUE(D->Cancelled());
  }
  EXPECT_EQ(D->LabelFiles->Caption(), "Stopped: 2 of 5 files done");
}

// An ended run says so above the list, with the files it wrote, skipped (at
// the overwrite question) and failed, and those with pages that failed
// (others written); the bar shows the files done. Rows completed are no
// files done, and the file cancelled at its question (or stopped while it
// was written) is where the run stopped.
TEST_F(ConvertDialog, AnEndedRunCountsDoneSkippedAndFailed) {
  struct TCase {
    int32_t Files;
    std::vector<int32_t> Kinds;  // the rows of the run
    bool Stop;
    const char* Line;
  };
  const TCase cases[] = {
      {5, {5}, true, "Stopped: 0 of 5 files done"},
      {5, {1, 3, 4, 2, 5}, true, "Stopped: 2 of 5 files done, 1 skipped, 1 failed"},
      {1, {5}, true, "Stopped: 0 of 1 file done"},
      {4, {1, 2, 1, 2}, false, "Finished: 4 of 4 files done"},
      {4, {1, 7, 6, 3}, false, "Finished: 1 of 4 files done, 1 skipped, 2 failed"},
      {1, {4}, false, "Finished: 0 of 1 file done, 1 failed"},
      {2, {1, 8}, false, "Finished: 1 of 2 files done, 1 with failed pages"},
      {4, {8, 7, 8, 5}, true, "Stopped: 0 of 4 files done, 1 failed, 2 with failed pages"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    D = std::make_unique<TBatchConvertDialog>(nullptr);
    BeforeDone = nullptr;
    if (c.Files == 1 && c.Stop) BeforeDone = [this] { SaveSheet(D.get(), "convertdialog-stopped-in-its-one-file"); };
    RunModal(c.Files, [&] {
      for (const int32_t kind : c.Kinds) {
        D->AddFileRow(0, "s", "d", "x");
        D->ReportFileResult(kind, "s", "d", "status", 10, kind <= 2 || kind == crPartly ? 5 : 0);
      }
      if (c.Stop) D->SetCancelled(true);
    });
    // The pages written count in the sizes.
    const auto sized = std::count_if(c.Kinds.begin(), c.Kinds.end(), [](int32_t k) { return k <= 2 || k == 8; });
    EXPECT_EQ(D->TotalNewSize(), 5 * sized);
    const int32_t done =
        int32_t(std::count(c.Kinds.begin(), c.Kinds.end(), 1) + std::count(c.Kinds.begin(), c.Kinds.end(), 2));
    EXPECT_EQ(D->LabelFiles->Caption(), c.Line);
    EXPECT_EQ(D->WrittenCount(), done);
    // A finished run went through all its files, a stopped one through
    // those before the file it stopped in.
    const auto through = int32_t(c.Kinds.size() - size_t(std::count(c.Kinds.begin(), c.Kinds.end(), crCancelled)));
    EXPECT_EQ(D->PBar->Value(), c.Stop ? through : c.Files);
    EXPECT_EQ(D->PBar->GaugeText(D->PBar->Value()), std::to_string(Round(100.0 * D->PBar->Value() / c.Files)) + "%");
  }
}

// While a file's result is on screen (a failure's box may be up over it) the
// bar shows the files gone through, whatever their results, and a run that
// reached its end stands at 100 %, whatever it skipped or failed. The rows
// keep their numbers in the order of the run.
TEST_F(ConvertDialog, TheBarCountsTheFilesGoneThrough) {
  const std::vector<int32_t> runs[] = {{crFailed}, {crNewFile, crFailed, crReplaced}, {crSkippedOrFailed, crNewFile}};
  for (const std::vector<int32_t>& kinds : runs) {
    SCOPED_TRACE(kinds.size());
    D = std::make_unique<TBatchConvertDialog>(nullptr);
    std::vector<int32_t> shown, through;
    RunModal(int32_t(kinds.size()), [&] {
      for (const int32_t kind : kinds) {
        D->AddFileRow(0, "s", "d", "x");
        D->ReportFileResult(kind, "s", "d", "status", 10, kind <= crReplaced ? 5 : 0);
        shown.push_back(D->PBar->Value());
        through.push_back(int32_t(through.size()) + 1);
      }
    });
    EXPECT_EQ(shown, through);
    EXPECT_EQ(D->PBar->Value(), D->PBar->MaxValue()) << "after the run";
    EXPECT_EQ(D->PBar->GaugeText(D->PBar->Value()), "100%");
    EXPECT_EQ(Rows, int32_t(kinds.size()));
  }
  D = std::make_unique<TBatchConvertDialog>(nullptr);
  ShowWithFiles(3);
  for (const int32_t kind : {crFailed, crNewFile}) Report({kind, 10, 5});
  EXPECT_EQ(D->ListView->Items()->Item(1)->Caption(), "2");
  EXPECT_EQ(D->LabelFiles->Caption(), "Processing file 2 of 3");
}

// The bar, its percentage and the title count the files gone through out of
// the files, in whole numbers: 31 of 100 is 31 %, failed files among them;
// the line says how many were done.
TEST_F(ConvertDialog, ThePercentageAgreesWithTheFilesGoneThrough) {
  const TModalResult r = RunModal(100, [this] {
    for (int32_t i = 0; i < 31; ++i) {
      D->AddFileRow(0, "s", "d", "x");
      D->ReportFileResult(i == 3 || i == 17 ? crFailed : crNewFile, "s", "d", "status", 10, 5);
    }
    D->SetCancelled(true);
  });
  EXPECT_EQ(r, mrCancel);
  EXPECT_EQ(D->LabelFiles->Caption(), "Stopped: 29 of 100 files done, 2 failed");
  EXPECT_EQ(D->PBar->Value(), 31);
  EXPECT_EQ(D->PBar->GaugeText(D->PBar->Value()), "31%");
  EXPECT_EQ(App->Title(), "31% " + D->Caption());
}

TEST_F(ConvertDialog, EscapeAfterTheRunCloses) {
  D->FileCount = 1;
  D->PBar->SetMaxValue(1);
  D->RunBatch = [this] {
    Report({1, 10, 5});
    H().QueueIdleAction([this] { H().PressKey(VK_ESCAPE); });
  };
  H().SetAutoAdvance(true);
  EXPECT_EQ(D->ShowModal(), mrCancel);
}

// Once the run is over Return presses Done, also after a click on a row of
// the table has given it the focus.
TEST_F(ConvertDialog, ReturnAfterTheRunPressesDone) {
  // A Return that does nothing leaves the window to Escape; that action
  // stays queued after a Return that closed it, and then does nothing.
  int32_t showing = -1;
  bool stayed = false;
  for (const int32_t clickRow : {0, 1}) {
    SCOPED_TRACE(clickRow ? "after a click on a row" : "with the focus the run left");
    D = std::make_unique<TBatchConvertDialog>(nullptr);
    D->FileCount = 2;
    D->PBar->SetMaxValue(2);
    stayed = false;
    D->RunBatch = [&, clickRow] {
      Report({1, 10, 5});
      Report({1, 10, 5});
      H().QueueIdleAction([&, clickRow] {
        if (clickRow == 0) return;
        const TRect row = D->ListView->Items()->Item(1)->DisplayRect(TDisplayCode::drBounds);
        const TPoint p = D->ListView->ClientToScreen(TPoint{row.Left + 100, (row.Top + row.Bottom) / 2});
        H().Click(p.X, p.Y);
      });
      H().QueueIdleAction([&, clickRow] {
        EXPECT_TRUE(clickRow == 0 || D->ListView->Focused());
        H().PressKey(VK_RETURN);
      });
      H().QueueIdleAction([&, clickRow] {
        if (showing != clickRow) return;
        stayed = true;
        H().PressKey(VK_ESCAPE);
      });
    };
    showing = clickRow;
    H().SetAutoAdvance(true);
    EXPECT_EQ(D->ShowModal(), mrCancel);
    showing = -1;
    H().SetAutoAdvance(false);
    EXPECT_FALSE(stayed);
  }
}

// The wheel over the table scrolls it, whichever control has the focus.
TEST_F(ConvertDialog, WheelScrollsTheTable) {
  ShowWithFiles(30);
  for (int32_t i = 0; i < 30; ++i) Report({1, 10, 5});
  D->ListView->Items()->Item(0)->MakeVisible(false);
  Pump();
  const TPoint over = D->ListView->ClientToScreen(TPoint{100, 100});
  for (TWinControl* focus : std::initializer_list<TWinControl*>{D->BntCancel, D->ListView}) {
    focus->SetFocus();
    ASSERT_EQ(D->ListView->TopItem()->Index(), 0);
    H().Wheel(over.X, over.Y, -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(D->ListView->TopItem()->Index(), 3) << focus->Name();
    H().Wheel(over.X, over.Y, WHEEL_DELTA);
    Pump();
  }
}

// The information column keeps its width; a reason it cuts shows whole in a
// hint while the pointer rests on its cell, and a cell that fits shows none.
TEST_F(ConvertDialog, ACutReasonShowsWholeInAHint) {
  ShowWithFiles(2);
  const String reason = "Failed: the output folder cannot be written to";
  D->AddFileRow(3, "/in/a.png", "/out/a.jpg", "processing");
  D->ReportFileResult(3, "/in/a.png", "/out/a.jpg", reason, 4096, 0);
  Report({1, 4096, 1024});
  Pump();
  EXPECT_EQ(D->ListView->Columns()->Items(3)->Width(), 85);
  auto hintShown = [] {
    HWND w = FindWindow("THintWindow", nullptr);
    return w != nullptr && IsWindowVisible(w) ? GetWindowTextString(w) : String("(none)");
  };
  auto restOnInformation = [&](int32_t Row) {
    TRect cell{LVIR_BOUNDS, 3, 0, 0};
    D->ListView->Perform(LVM_GETSUBITEMRECT, WPARAM(Row), reinterpret_cast<LPARAM>(&cell));
    const TPoint p = D->ListView->ClientToScreen(TPoint{cell.Left + 10, (cell.Top + cell.Bottom) / 2});
    H().MouseMove(p.X, p.Y);
    Pump();
    H().AdvanceClock(uint64_t(App->HintPause()));
    Pump();
  };
  restOnInformation(0);
  EXPECT_EQ(hintShown(), reason);
  // The dialog and its hint, for looking at.
  const std::filesystem::path dir = ArtifactDir();
  std::unique_ptr<TBitmap> shot = DesktopPixels();
  ASSERT_TRUE(shot);
  EXPECT_TRUE(SavePng(*shot, (dir / "convertdialog-reason-hint.png").string()));
  restOnInformation(1);
  EXPECT_EQ(hintShown(), "(none)");
}

// A column dragged wider than the list brings the horizontal bar; the last
// row of the run stays in view above it.
TEST_F(ConvertDialog, TheLastRowStaysAboveTheHorizontalBar) {
  ShowWithFiles(40);
  for (int32_t i = 0; i < 40; ++i) Report({i % 5 == 0 ? 7 : 1, 4096, 1024});
  Pump();
  TListView* list = D->ListView;
  auto lastRowWhole = [&] {
    TRect row{LVIR_BOUNDS, 0, 0, 0};
    list->Perform(LVM_GETITEMRECT, WPARAM(list->Items()->Count() - 1), reinterpret_cast<LPARAM>(&row));
    return row.Bottom <= list->ClientHeight();
  };
  ASSERT_TRUE(lastRowWhole());
  const int32_t rows = int32_t(list->Perform(LVM_GETCOUNTPERPAGE, 0, 0));
  // As the user drags the information column's divider to the right.
  TRect cell{LVIR_BOUNDS, 3, 0, 0};
  list->Perform(LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
  const TPoint from = list->ClientToScreen(TPoint{cell.Right - 1, 2});
  H().MouseMove(from.X, from.Y);
  H().MouseDown(from.X, from.Y);
  H().MouseMove(from.X + 300, from.Y);
  H().MouseUp(from.X + 300, from.Y);
  Pump();
  ASSERT_GT(list->Columns()->Items(3)->Width(), 300);
  ASSERT_LT(int32_t(list->Perform(LVM_GETCOUNTPERPAGE, 0, 0)), rows) << "the bar took a row";
  EXPECT_TRUE(lastRowWhole());
  SaveSheet(D.get(), "convertdialog-wide-information");
}

// However many rows a run has, its last row shows whole at the end: also
// when it is the one row that stands past the bottom by only a part.
TEST_F(ConvertDialog, TheLastRowShowsWholeForAnyCountOfRows) {
  ShowWithFiles(1);
  const int32_t page = int32_t(D->ListView->Perform(LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 2);
  for (const int32_t rows : {page - 1, page, page + 1, page + 2, 2 * page + 1}) {
    SCOPED_TRACE(rows);
    D = std::make_unique<TBatchConvertDialog>(nullptr);
    ShowWithFiles(rows);
    for (int32_t i = 0; i < rows; ++i) Report({crNewFile, 4096, 1024});
    Pump();
    TListView* list = D->ListView;
    TRect last{LVIR_BOUNDS, 0, 0, 0};
    list->Perform(LVM_GETITEMRECT, WPARAM(rows - 1), reinterpret_cast<LPARAM>(&last));
    EXPECT_LE(last.Bottom, list->ClientHeight());
    EXPECT_GE(last.Top, 0);
    if (rows == page + 1) SaveSheet(D.get(), "convertdialog-last-row");
  }
}

TEST_F(ConvertDialog, NarrowMonitorGivesTheNarrowLayout) {
  H().SetMonitors({TMonitorDesc{TRect{0, 0, 800, 600}, TRect{0, 0, 800, 570}, "DISPLAY1"}});
  ShowWithFiles(1);
  EXPECT_EQ(D->ClientWidth(), 760);
  EXPECT_EQ(D->ClientHeight(), 525);
  EXPECT_EQ(D->ListView->Width(), 746);
  EXPECT_EQ(D->ListView->Columns()->Items(1)->Width(), 130);
  EXPECT_LE(D->BntCancel->Left() + D->BntCancel->Width(), 760);
}

TEST_F(ConvertDialog, PictureInSkin9WithRows) {
  auto skin = std::make_unique<TbsSkinData>(nullptr);
  TbsCompressedStoredSkin container(nullptr);
  container.LoadFromCompressedFile(SKINS_BUILD_DIR "/skn/9.skn");
  ASSERT_TRUE(skin->LoadCompressedStoredSkin(&container));
  D->SetSkinData(skin.get());
  ShowWithFiles(12);
  const TRowResult rows[] = {
      {1, 845'123, 212'400}, {2, 1'204'400, 301'200}, {3, 45'000, 0}, {4, 12, 0}, {1, 3'000, 9'000}, {6, 0, 0}};
  const char* status[] = {"done", "replaced", "skipped", "unknown format", "done", "not found"};
  int32_t i = 0;
  for (const TRowResult& r : rows) {
    const String name = "/home/user/Pictures/holiday_" + std::to_string(i) + ".png";
    D->AddFileRow(r.Kind, name, "/home/user/out/holiday_" + std::to_string(i) + ".jpg", "processing");
    D->ReportFileResult(r.Kind, name, "/home/user/out/holiday_" + std::to_string(i) + ".jpg", status[i], r.OldSize,
                        r.NewSize);
    ++i;
  }
  D->AddFileRow(1, "/home/user/Pictures/next.png", "/home/user/out/next.jpg", "processing");
  D->LabelLeft->SetVisible(true);
  D->TimeLeft->SetVisible(true);
  Pump();
  SaveSheet(D.get(), "convertdialog-skin9");
  D->Hide();
  D->SetSkinData(nullptr);
}

}  // namespace
