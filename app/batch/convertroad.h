// The conversion of one input file of a job: destination and overwrite
// question, the load by content (PSD, multi-page TIFF and GIF, the alpha
// policy), the output parameters, the advanced options, the save by format,
// the source date and one result row. The road owns its hidden work view,
// reads its options from the job alone and reports to the ones who watch it
// through two small interfaces: the questions (the tab's message boxes) and
// the progress (the run's dialog). The before/after preview runs the same
// steps into a stream; the convert benchmark runs it as the program does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "app/batch/convertjob.h"
#include "app/batch/pipeline.h"
#include "platform/rtl/types.h"

struct TOutputFormat;
class TIEBitmap;
class TImgIO;
class TImgView;
class TMemoryStream;
class TSaveFolder;
class TSaveTarget;
class TStream;

// Result kinds of a converted file; only the first two count their sizes.
enum TConvertResultKind : int32_t {
  crNewFile = 1,
  crReplaced = 2,
  crSkippedOrFailed = 3,
  crUnknownFormat = 4,
  crCancelled = 5,
  crSourceMissing = 6,
  // Nothing was written: a save failed, or the name was taken. Counted like
  // a skipped file; the progress tells the two apart.
  crFailed = 7,
  // A source of several pages some of which were written and some failed:
  // its sizes count, but it is no file done; the progress counts it apart.
  crPartly = 8,
};

// The file type stored after a PSD was loaded through the picture classes.
// The value was kept as it always was; it is only ever compared with the
// types that have their own handling (0, 1, 2, 3, 5, 9, 11), never handed to
// the load or save dispatch and never shown, so it means "PSD" here alone.
inline constexpr int32_t kPsdLoadedFileType = 19;

// Remembered answers of the overwrite question for one run.
inline constexpr int32_t kOverwriteNoToAll = 9;
inline constexpr int32_t kOverwriteYesToAll = 10;

// Slots of the tab's message table the conversion uses.
enum TConvertText : int32_t {
  ctOverwrite = 5,  // "%1%" exists: overwrite it?
  ctProcessing = 13,
  ctNotFound = 14,
  ctCancelled = 15,
  ctSkipped = 16,
  ctUnknownFormat = 17,
  ctReplaced = 18,
  ctDone = 19,
  ctFailed = 22,
  ctBesideSources = 24,  // warning: the outputs go into the source folders
  // Beyond the tab's own table. Why a file failed, after ctFailed:
  ctNotImage = 31,
  ctTargetReadOnly = 32,
  ctFolderUnwritable = 33,
  ctNameTaken = 34,
  ctNotWritten = 35,  // nothing more specific is known
  // A file converted from damaged input, after ctDone:
  ctDamaged = 36,
  ctCutShort = 37,
  ctStopHint = 38,  // the failure box: its Cancel stops the run
  // Why a source is no readable image, after ctUnknownFormat:
  ctEmptyFile = 39,
  ctDamagedImage = 40,
  // A step of the advanced options that left the picture as it was, after
  // ctDone or ctReplaced: one slot per TStepMiss, in its order.
  ctResizeNotApplied = 41,
  ctCropOutside,
  ctCropNotApplied,
  ctCanvasNotApplied,
  ctBorderNotApplied,
  ctWatermarkUnreadable,
  ctWatermarkNotApplied,
  ctCropLarger,
  ctWatermarkOutside,
  ctTextOutside,
  ctLosslessCropFailed,  // why the lossless road failed, after ctFailed
  ctTooLargeForFormat,   // after ctFailed
  ctWrittenThisRun,      // after ctFailed: "%1%", the source that wrote it
  ctSourceOfRun,         // after ctFailed: "%1%", the target, is another source
  // A source of several pages: "%1%" pages written of "%2%" found.
  ctPagesPartly,
  // The pages that failed and why, after ctPagesPartly: "%1%" the page (or
  // the pages, "2, 3"), counted from 1, "%2%" why.
  ctPageFailed,
  ctPagesFailed,
  // The row of a source some of whose pages failed and some were written.
  ctPartlyDone,
  // The row of the file under way when the user stopped the run, before
  // what it left: nothing, or the file it would have replaced as it was.
  ctStopped,
  ctStoppedNothing,
  ctStoppedKept,
  // Metadata a JPEG written left out, and why, after ctDone or
  // ctReplaced: one slot per TIEJPEGLeftOut, in its order.
  ctEXIFLeftOut,
  ctIPTCLeftOut,
  ctMarkerLeftOut,
  ctEXIFCutLeftOut,
  ctEXIFNotTrueLeftOut,
  ctEXIFPictureOnStructureLeftOut,
  ctEXIFPictureEndUnknownLeftOut,
  ctEXIFThumbnailLeftOut,
  ctEXIFDirectoryLeftOut,
  ctEXIFValuesLeftOut,
  ctEXIFResolutionLeftOut,
  ctEXIFPicturesLeftOut,
  ctJFIFExtrasLeftOut,
  ctEXIFDirectoryDamagedLeftOut,
  ctEXIFValuesAstrayLeftOut,
  ctEXIFValuesOnPictureLeftOut,
  ctEXIFValuesUnknownTypeLeftOut,
  ctEXIFValuesKeptLeftOut,
  ctAPP13LeftOut,
  ctSegmentsLeftOut,
  // After ctDone or ctReplaced: the output folder was moved between the
  // file's check and its commit, and the file is where the folder went.
  ctFolderMoved,
  // After ctDone or ctReplaced: the run's output folder was moved before the
  // file's check, and the file went where the folder is now.
  ctFolderMovedBefore,
  // After ctFailed: a folder on the destination's path below the run's
  // output folder is now a link or no folder.
  ctFolderReplaced,
  // Metadata a JPEG source held past the segments its reader keeps, after
  // ctDone or ctReplaced: one slot per TIEJPEGSkipped, in its order.
  ctEXIFSkipped,
  ctICCSkipped,
  ctXMPSkipped,
  ctIPTCSkipped,
  // After ctDone, ctReplaced or the pages of ctPartlyDone: a source of
  // pages whose later pages its file no longer holds; "%1%" the last page
  // there.
  ctPagesMissing,
  // After ctDone or ctReplaced: metadata of the source whose value ran past
  // the end of its file and was left out: one slot per TIEValueCut, in its
  // order.
  ctICCCut,
  ctXMPCut,
  ctIPTCCut,
  ctAnnotationsCut,
  ctDescriptionCut,
  ctTextCut,
  // After ctDone or ctReplaced: what a reader could not make of the
  // source's picture, which was written as far as it goes: the later
  // scans of a JPEG, the colours of pixels past the colour table,
  // whatever may have followed where the file ends without its end marker,
  // or the bands of coefficients a JPEG's scans never sent.
  ctScansMissing,
  ctPastColourTable,
  ctEndMissing,
  ctDetailLeftOut,
  // After ctDone or ctReplaced: tiles of the source's grid its file does
  // not hold, written black; "%1%" of "%2%".
  ctTilesMissing,
  // After ctDone or ctReplaced: the source's colour profile was damaged or
  // not of its picture's colours, and the picture was read without it.
  ctProfileLeftOut,
  // After ctDone or ctReplaced, alone or after ctTilesMissing: tiles of the
  // source's grid its file holds only some parts of, read as far as they
  // go; "%3%" of "%2%".
  ctTilesPartial,
  // After ctDone or ctReplaced: the TIFF written holds the picture's colours
  // as black and white, as its fax compression must.
  ctMadeBlackAndWhite,
  // Metadata of the source a TIFF or PNG written does not carry, after
  // ctDone or ctReplaced: one slot per TIENotCarried, in its order.
  ctEXIFNotCarried,
  ctEXIFTagsNotCarried,
  ctGPSNotCarried,
  ctInteropNotCarried,
  ctMakerNoteNotCarried,
  ctEXIFThumbnailNotCarried,
  ctICCNotCarried,
  ctPhotoshopNotCarried,
  ctIPTCNotCarried,
  ctXMPNotCarried,
  ctCommentNotCarried,
  ctSegmentsNotCarried,
};

// Why a file whose load failed is no readable picture, as a slot of the
// run's texts: empty, no picture format at all, or a known format whose
// data fails. (A reader's own words, in the record's LoadFailure, come
// first where it gave them.)
int32_t UnreadableSlot(int64_t FileSize, bool KnownType);

// The slot that says a step was not applied.
int32_t StepMissSlot(TStepMiss Miss);

// The texts of the slots beyond the tab's table, ctNotImage on; empty for
// any other slot.
String ConvertRunText(int32_t Slot);

// Why writing Target failed, as a message slot, from what the file system
// shows now: a read-only target, a folder that is missing or has no write
// bit for its owner; 0 when it shows nothing.
int32_t WriteFailureSlot(const String& Target);

// The answers of the overwrite question.
enum class TOverwriteReply : uint8_t { Yes, No, Cancel, NoToAll, YesToAll };

// What the road asks and shows: the tab's message boxes.
class IConvertQuestions {
 public:
  virtual TOverwriteReply AskOverwrite(const String& Text) = 0;
  // True: the run goes on; false: the user stopped it.
  virtual bool ShowError(const String& Text) = 0;

 protected:
  ~IConvertQuestions() = default;
};

// Where a run's rows go: the progress dialog.
class IConvertProgress {
 public:
  // The row of the file now being converted (Kind is not used).
  virtual void AddFileRow(int32_t Kind, const String& Source, const String& Destination, const String& Status) = 0;
  // Completes the last row with a TConvertResultKind.
  virtual void ReportFileResult(int32_t Kind, const String& Source, const String& Destination, const String& Status,
                                int64_t OldSize, int64_t NewSize) = 0;
  // The cancel flag tested before every file, before each step of a file
  // and at each progress report of its load and save (where it raises the
  // I/O component's abort flag, so the file under way is abandoned); the
  // question's Cancel sets it.
  virtual bool Cancelled() const = 0;
  virtual void SetCancelled(bool Value) = 0;
  // A file went through load and save: the progress comes back to the front.
  virtual void FileEnded() = 0;
  // Between two files and while a file is written: the window is painted
  // and its input handled, so Cancel can be pressed.
  virtual void KeepResponsive() = 0;
  // A question waits for the user (Open) or was answered: the run's clocks
  // do not count the wait.
  virtual void QuestionOpen(bool Open) = 0;

 protected:
  ~IConvertProgress() = default;
};

class TConvertRoad {
 public:
  // Questions: the tab's message boxes; Text: the tab's message table by slot.
  TConvertRoad(IConvertQuestions* Questions, std::function<String(int32_t Slot)> Text);
  ~TConvertRoad();
  TConvertRoad(const TConvertRoad&) = delete;
  TConvertRoad& operator=(const TConvertRoad&) = delete;

  // Source with the options of Job. In a batch Destination is a full path,
  // or a bare name placed beside the source when the job's outputs go there.
  // In preview mode Stream receives the encoded result and Picture (may be
  // nil) a copy of the loaded image. True when the file went through load and
  // save (a failed save too), false on the early exits.
  bool ConvertFile(const TConvertJob& Job, const String& Source, const String& Destination, bool Preview,
                   TStream* Stream, TIEBitmap* Picture);

  // A run of Inputs begins: the remembered answer and the files of the last
  // run are forgotten. While it lasts no file it wrote is written again from
  // another source, no source is replaced by another one's output (a source
  // converted into its own name is read before it is replaced), and the
  // temporary files a killed run left in a folder it writes into are
  // removed. EndRun: the road converts single files again.
  void BeginRun(const std::vector<TJobInput>& Inputs);
  void EndRun();
  // The run's output folder ("" beside the sources), held from now to the
  // run's end: every destination below it is reached through it, wherever
  // it is moved meanwhile. A folder below it is taken as it stands when the
  // run first enters it (through a link there then) and held while the run
  // is in it: moved, it is followed; given up for a link or a file, it is
  // not. A folder that cannot be opened leaves the destinations to their
  // paths, and no source is then converted into its own name.
  void HoldOutputFolder(const String& Folder);
  // Makes Folder, below the run's output folder through it, and enters it;
  // false when it is not a folder afterwards.
  bool MakeOutputFolder(const String& Folder);

  // The tab's text of a message slot.
  String Text(int32_t Slot) const { return FText(Slot); }
  // The hidden work view: its I/O and processing components carry each file.
  TImgView& WorkView() const { return *FImg; }

  // Where the rows go; nil: nowhere.
  IConvertProgress* Progress = nullptr;
  // State of the run: the remembered overwrite answer (0 at its start).
  int32_t OverwriteAnswer = 0;
  String CurrentSource, CurrentTarget;
  // The size of the image last loaded; 0 while a conversion starts.
  int32_t SourceWidth = 0, SourceHeight = 0;
  // In preview mode, the file a run would write (the text's variables name
  // it); empty: none is known.
  String PreviewTarget;
  // Why the last file was not converted, its row's words (also in preview
  // mode); empty when it was.
  String Failure;

  // In place of the advanced options on the work view before the save
  // (Notes gets the steps that could not be applied); empty: the pipeline's
  // chain with the job's options. Measurements and tests set it.
  std::function<void(TImgView& Img, TStepNotes& Notes)> ApplyAdvancedOptions;

 private:
  struct TFileRun;
  enum class TStep : uint8_t { Go, Stop, EndPages };

  bool RunPages(TFileRun& J);
  TStep ConvertPage(TFileRun& J);
  TStep ResetAndAsk(TFileRun& J);
  TOverwriteReply AskOverwrite(const String& Target, bool Beside);
  void ApplyOptions(TFileRun& J);
  TStep AnswerPageTarget(TFileRun& J);
  TStep Cancel(TFileRun& J);
  TStep LoadPage(TFileRun& J);
  void ReadPage(TFileRun& J);
  void NoteDamage(TFileRun& J);
  void DiscoverPages(TFileRun& J);
  void ApplyAlphaPolicy(TFileRun& J);
  void PreparePageTarget(TFileRun& J);
  void SavePage(TFileRun& J);
  void SaveByFormat(TFileRun& J);
  void SaveTiffPage(TFileRun& J);
  void AfterPage(TFileRun& J);
  // The user stopped the run: the file under way ends where it stands.
  bool StopAsked(TFileRun& J);
  void Complete(TFileRun& J);
  void Report(int32_t Kind, const TFileRun& J, const String& Destination, int32_t Slot, int64_t OldSize,
              int64_t NewSize);
  void Report(int32_t Kind, const TFileRun& J, const String& Destination, const String& Status, int64_t OldSize,
              int64_t NewSize);
  void ReportFailure(TFileRun& J);
  // The row of a source some of whose pages failed: how many were written of
  // how many, and each page that failed with why.
  void ReportPages(TFileRun& J);
  // The row of the file the user stopped, and what it left.
  void ReportStopped(TFileRun& J);
  // The failure box, whose Cancel stops the run.
  void AskGoOn(const String& Status, const TFileRun& J);
  String FailureReason(const TFileRun& J) const;
  // The row's words for a file that is no readable image.
  bool RefuseTooLarge(TFileRun& J, const TSize& Size);
  String UnreadableStatus(const TFileRun& J) const;
  // What the source's damage cost, its pictures' and its pages', or nothing.
  String DamageText(const TFileRun& J) const;
  // "; " and the steps not applied and the metadata left out, or nothing.
  String NotesText(const TFileRun& J) const;
  // "; " and why the row names another folder than the destination's path
  // (its folder was moved since its check), or nothing.
  String MovedNote(const TFileRun& J) const;
  void NoteSaveFailure(TFileRun& J, const String& Error);
  // Path as it stands now, for the saves to come; in the folder Beside holds
  // when given and Path's folder is its path's, else through the run's
  // output folder when Path lies below it.
  std::unique_ptr<TSaveTarget> HoldTarget(const String& Path, const TSaveTarget* Beside = nullptr);
  // The target of Path as held, dated with the source's date when the job
  // keeps it: the commit dates the file before its rename.
  static TSaveTarget* DatedHold(const TFileRun& J, const String& Path);
  // Path lies below the run's output folder, which is held; Sub: the rest.
  bool BelowOutputFolder(const String& Path, String& Sub) const;
  void QuestionOpen(bool Open);
  static const TOutputFormat& Format(const TFileRun& J);
  // The file a page is written into: the one destination for TIFF pages,
  // else the page's own.
  const String& Written(const TFileRun& J) const;
  TImgIO* IO() const;
  // The source of this run that wrote Target, when another one did.
  const String* WrittenByOther(const TSaveTarget& Target, const String& Source) const;
  // The name is a source of this run, or another source's output, or its
  // folder is no longer the one the run writes into: the file fails,
  // unwritten. Files and the places names stand at are compared, not
  // spellings, in the folder held: a link or a linked folder is seen
  // through, and a folder moved is the same folder.
  bool RefuseTaken(TFileRun& J, const TSaveTarget* Target);
  using TFileId = std::pair<uint64_t, uint64_t>;  // device, inode
  using TPlace = std::pair<TFileId, String>;      // a folder and a name in it
  void NoteSource(const String& Path);
  // The source of this run that Target would replace; nil when none. Source
  // itself may be replaced where InPlace (the run was told to write into
  // its folder) and Target is its own name.
  const String* SourceAt(const TSaveTarget& Target, const String& Source, bool InPlace) const;
  void SweepStaleTemps(const TSaveTarget& Target);

  std::unique_ptr<TImgView> FImg;
  // The watermark's and the text's working state, kept between files.
  std::unique_ptr<TPipelineState> FState;
  IConvertQuestions* FQuestions;
  std::function<String(int32_t)> FText;
  // While a run lasts: when it began, its output folder, its sources (by
  // file and by the places they are read from), the place of each file it
  // wrote with its source, and the folders already cleared of stale
  // temporary files.
  bool FInRun = false;
  int64_t FRunStartNs = 0;
  std::unique_ptr<TSaveFolder> FOutputFolder;
  std::map<TFileId, String> FSourceFiles;
  std::map<TPlace, String> FSourcePlaces;
  std::map<TPlace, String> FWritten;
  std::set<TFileId> FSwept;
};
