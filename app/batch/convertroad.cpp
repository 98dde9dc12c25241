#include "app/batch/convertroad.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>

#include "app/batch/losslesscrop.h"
#include "app/batch/metacarried.h"
#include "app/batch/outputformat.h"
#include "app/batch/outputparams.h"
#include "app/batch/psdpicture.h"
#include "app/settings/commonclass.h"
#include "app/settings/marloutils.h"
#include "imaging/io/codecs/jpeg/iejpeg.h"
#include "imaging/io/contract/ieformatcode.h"
#include "imaging/io/core/ieimgio.h"
#include "imaging/model/processing/imgproc.h"
#include "imaging/views/view/imgview.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/files.h"
#include "platform/rtl/safewriter.h"
#include "platform/rtl/scopeguard.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"

namespace {

using TFileId = std::pair<uint64_t, uint64_t>;
using TPlace = std::pair<TFileId, String>;

TFileId IdOf(const struct stat& St) { return {uint64_t(St.st_dev), uint64_t(St.st_ino)}; }

// Where a name stands: its folder (device and inode, links and all) and its
// own name (which a save replaces, a link or not). False when the folder
// cannot be looked at.
bool PlaceOf(const String& Path, TPlace& Place) {
  const String full = ExpandFileName(Path);
  const String folder = ExtractFilePath(full);
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  Place = {IdOf(st), full.substr(folder.size())};
  return true;
}

// Where the file a name reaches stands, through a link to a file too.
bool ReachedPlace(const String& Path, TPlace& Place) {
  char* real = ::realpath(Path.c_str(), nullptr);
  if (real == nullptr) return false;
  const String resolved = real;
  std::free(real);
  return PlaceOf(resolved, Place);
}

// What stands under a target's name in the folder held, the name itself or
// what it leads to; by its path where no folder is held, and nothing where
// its folder was not reached.
bool StatAt(const TSaveTarget& Target, bool Follow, struct stat& St) {
  if (Target.Folder() >= 0)
    return ::fstatat(Target.Folder(), Target.Name().c_str(), &St, Follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
  if (Target.Error() != 0) return false;
  return (Follow ? ::stat(Target.Path().c_str(), &St) : ::lstat(Target.Path().c_str(), &St)) == 0;
}

bool FileIdAt(const TSaveTarget& Target, bool Follow, TFileId& Id) {
  struct stat st {};
  if (!StatAt(Target, Follow, st)) return false;
  Id = IdOf(st);
  return true;
}

// A file, no folder, stands under the target's name, through a link too:
// what the overwrite question is about.
bool FileAt(const TSaveTarget& Target) {
  struct stat st {};
  return StatAt(Target, true, st) && !S_ISDIR(st.st_mode);
}

// Where a target's name stands: in the folder held, wherever that is now.
bool PlaceOf(const TSaveTarget& Target, TPlace& Place) {
  if (Target.Folder() < 0) return Target.Error() == 0 && PlaceOf(Target.Path(), Place);
  struct stat st {};
  if (::fstat(Target.Folder(), &st) != 0) return false;
  Place = {IdOf(st), Target.Name()};
  return true;
}

// Where a row says a file written is: the destination as given while its
// folder's path still leads to the folder held since its check, else where
// that folder is now (the name alone when no path leads there any more).
String RowPlace(const TSaveTarget* Hold, const String& Destination) {
  if (Hold == nullptr || !Hold->Moved()) return Destination;
  const String place = Hold->Place();
  return place.empty() ? ExtractFileName(Destination) : place;
}

bool FileIdOf(const String& Path, TFileId& Id) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return false;
  Id = IdOf(st);
  return true;
}

}  // namespace

struct TConvertRoad::TFileRun {
  explicit TFileRun(const TConvertJob& R) : Run(R) {}
  const TConvertJob& Run;
  String Source, Destination;
  bool Preview = false;
  TStream* Stream = nullptr;
  TIEBitmap* Picture = nullptr;
  int32_t PageCount = 1;
  int32_t PageIndex = 0;
  int32_t MultiKind = 1;  // 1 TIFF pages, 2 GIF frames
  std::unique_ptr<TMemoryStream> PageStream;
  bool DstExisted = false;
  bool Failed = false;
  int32_t LoadedType = 0;
  int32_t DetectedType = 0;  // by the source's content, at its load
  int32_t PagesWritten = 0;
  int64_t SourceSize = 0;
  int64_t NewSize = 0;
  TDateTime SourceDate = 0;
  String Target;
  // Why it failed: a message slot, else the system's error text.
  int32_t ReasonSlot = 0;
  String Error;
  int32_t DamageSlot = 0;         // read from damaged input
  int32_t TilesMissing = 0;       // with ctTilesMissing, of Tiles
  int32_t TilesPartial = 0;       // with ctTilesMissing or ctTilesPartial, of Tiles
  int32_t Tiles = 0;              // in the source's grid
  bool ProfileLeftOut = false;    // the source's colour profile could not be used
  bool PagesMissing = false;      // the source's later pages are cut off
  Set<TIEValueCut> ValuesCut;     // metadata the source's file no longer holds
  bool Unreadable = false;        // the page is no readable image
  TStepNotes Notes;               // steps of the advanced options not applied
  Set<TIEJPEGLeftOut> LeftOut;    // metadata the JPEG written left out
  Set<TIEJPEGSkipped> Skipped;    // metadata the JPEG read passed over
  Set<TIENotCarried> NotCarried;  // metadata of the source a TIFF or PNG written left out
  // The pages of a source of several that failed, in order: the page
  // (counted from 1), why, and whether the failure box asks about it (not
  // for a page refused before anything was written).
  struct TPageFailure {
    int32_t Page;
    String Reason;
    bool Box;
  };
  std::vector<TPageFailure> PageFailures;
  // A page written with a fax compression lost the picture's colours.
  bool MadeBlackAndWhite = false;
  // The user stopped the run while this file was under way.
  bool Stopped = false;
  // The destination and a later page's own file as they were checked: the
  // saves commit into the folders found then, and take a name found free
  // only while it still is.
  std::unique_ptr<TSaveTarget> Hold, PageHold;
  // The destination's folder was already no longer where its path leads
  // when the file started: the run's folder was moved before.
  bool MovedAtCheck = false;
  // The run was told to write into this folder (its output folder, held
  // since the run's start, or beside the sources): a source may be
  // converted into its own name.
  bool InPlace = false;
  TSaveTarget* HoldOf(const String& Path) const {
    if (Hold && Hold->Path() == Path) return Hold.get();
    return PageHold && PageHold->Path() == Path ? PageHold.get() : nullptr;
  }
};

namespace {

// The system's words at the end of a file error ("Cannot write file F:
// File too large"), without the file name, which may be a temporary one.
String SystemPart(const String& Message) {
  const size_t colon = Message.rfind(": ");
  return colon == String::npos ? Message : Message.substr(colon + 2);
}

// How often a long file lets the window paint and take input.
constexpr uint64_t kLiveIntervalMs = 40;

bool IsPsd(const String& Path) { return UpperCase(ExtractFileExt(Path)) == ".PSD"; }

// The name of page Index (0-based) of a multi-page source: x.jpg, x_(2).jpg ...
String PageTargetName(const String& Destination, int32_t Index) {
  return ExtractFilePath(Destination) + NameWithoutExtension(Destination) + "_(" + std::to_string(Index + 1) + ")" +
         ExtractFileExt(Destination);
}

}  // namespace

// The texts of skipped metadata name the count of segments the reader keeps.
static_assert(IEJPEGMaxSavedMarkers == 4096);

String ConvertRunText(int32_t Slot) {
  static const char* const kTexts[] = {"not a readable image",
                                       "the target is read-only",
                                       "the folder cannot be written",
                                       "another file has this name",
                                       "the file could not be written",
                                       "damaged input",
                                       "damaged input: the picture was cut short",
                                       "OK goes on with the next file; Cancel stops the run.",
                                       "the file is empty",
                                       "the image data is damaged or cut short",
                                       "resize not applied",
                                       "crop outside the picture, not applied",
                                       "crop not applied",
                                       "canvas not applied",
                                       "border not applied",
                                       "watermark file is no readable image, not applied",
                                       "watermark not applied",
                                       "crop larger than the picture, not applied",
                                       "watermark outside the picture, not applied",
                                       "text outside the picture, not applied",
                                       "the lossless crop failed",
                                       ("the picture is larger than the format holds (JPEG: 65,500 pixels a "
                                        "side, GIF: 65,535)"),
                                       "another file of this run was saved under this name (from %1%)",
                                       "%1% is a picture of this run and is not replaced",
                                       "%1% of %2% pages written",
                                       "page %1% failed: %2%",
                                       "pages %1% failed: %2%",
                                       "Partly done",
                                       "Stopped",
                                       "nothing was written",
                                       "the file there was kept as it was",
                                       "EXIF data left out: larger than a JPEG segment holds",
                                       "IPTC data left out: larger than a JPEG segment holds",
                                       "a metadata segment left out: larger than a JPEG segment holds",
                                       "EXIF data left out: cut short, its offsets point past its end",
                                       "EXIF data left out: it cannot be made true to the picture written",
                                       "EXIF data left out: a picture of the source lies on its directories",
                                       "EXIF data left out: it holds a picture of the source whose end cannot be told",
                                       "EXIF thumbnail left out: it lay past the EXIF data or was damaged",
                                       "an EXIF directory left out: its link pointed past the EXIF data or to none",
                                       "EXIF values left out: they lay past the EXIF data",
                                       "resolution not written: the EXIF data has no room for it, and no JFIF header "
                                       "can carry it",
                                       ("EXIF thumbnail and previews left out: they showed the picture before it was "
                                        "turned upright"),
                                       ("JFIF thumbnail, extension and later JFIF headers left out: they told of the "
                                        "picture before it changed"),
                                       "an EXIF directory left out: it ran past the EXIF data or lay on other data",
                                       ("EXIF values left out: their pointers had gone astray onto the EXIF header, "
                                        "a directory or another value"),
                                       ("EXIF values left out: they lay on a thumbnail or preview, which went as the "
                                        "picture changed"),
                                       ("EXIF values of a type no reader knows left out: their bytes cannot be told "
                                        "as the EXIF data changes"),
                                       ("EXIF values left as the source stored them though the picture changed: "
                                        "other data lies over them"),
                                       ("an APP13 segment left out: it is no Photoshop resource list, and may show the "
                                        "picture before it changed"),
                                       ("XMP and other metadata segments left out: a JPEG written carries only the "
                                        "EXIF, ICC, IPTC, JFIF and comment segments"),
                                       "the output folder was moved during the save: the file went with it",
                                       "the output folder was moved during the run: the file went where it is now",
                                       ("a folder on its path is now a link or no folder, which is not followed: "
                                        "nothing was written"),
                                       "EXIF data skipped: past the 4,096th segment",
                                       "ICC profile skipped: past the 4,096th segment",
                                       "XMP data skipped: past the 4,096th segment",
                                       "IPTC data skipped: past the 4,096th segment",
                                       "damaged input: the pages after page %1% are missing",
                                       "damaged input: the ICC profile ran past the end of the file, left out",
                                       "damaged input: the XMP data ran past the end of the file, left out",
                                       "damaged input: the IPTC data ran past the end of the file, left out",
                                       "damaged input: the annotations ran past the end of the file, left out",
                                       "damaged input: the image description ran past the end of the file, left out",
                                       "damaged input: a text of the file ran past its end, left out",
                                       "damaged input: the picture's later scans are missing",
                                       "damaged input: pixels point past the colour table",
                                       "damaged input: the file ends without its end marker",
                                       "damaged input: the picture's scans leave out part of its detail",
                                       "damaged input: %1% of %2% tiles are missing",
                                       ("damaged input: the ICC profile is damaged or does not fit the picture, "
                                        "left out"),
                                       "damaged input: %3% of %2% tiles are incomplete",
                                       "colours made black and white: a fax compression holds no others",
                                       "EXIF data left out: this format carries none",
                                       "EXIF tags outside the common set left out: this format carries only those",
                                       "GPS data left out: this format does not carry it",
                                       "EXIF interoperability data left out: this format does not carry it",
                                       ("maker note left out as the camera wrote it: only its bare tags are "
                                        "kept"),
                                       "EXIF thumbnail left out: this format does not carry it",
                                       "ICC profile left out: this format does not carry it",
                                       "Photoshop data left out: this format does not carry it",
                                       "IPTC data left out: this format does not carry it",
                                       "XMP data left out: this format does not carry it",
                                       "comment left out: this format does not carry it",
                                       ("other metadata segments left out (a camera's own records): this format "
                                        "does not carry them")};
  const int32_t i = Slot - ctNotImage;
  return i >= 0 && i < int32_t(std::size(kTexts)) ? String(kTexts[i]) : String();
}

int32_t StepMissSlot(TStepMiss Miss) { return ctResizeNotApplied + int32_t(Miss); }

int32_t WriteFailureSlot(const String& Target) {
  struct stat st {};
  if (::stat(Target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return ctTargetReadOnly;
  const String folder = ExtractFilePath(Target);
  if (::stat((folder.empty() ? String(".") : folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      (st.st_mode & S_IWUSR) == 0)
    return ctFolderUnwritable;
  return 0;
}

TConvertRoad::TConvertRoad(IConvertQuestions* Questions, std::function<String(int32_t)> Text)
    : FImg(std::make_unique<TImgView>(nullptr)),
      FState(std::make_unique<TPipelineState>()),
      FQuestions(Questions),
      FText(std::move(Text)) {
  FImg->SetVisible(false);
  // The pixels stay in the image library's own memory: a platform bitmap
  // behind the view would be zero-filled on every load (36 MB for a
  // 12-megapixel photo) before the decoder writes it.
  FImg->SetLegacyBitmap(false);
  // Without undo copies: each file is loaded, changed once and saved.
  FImg->GetImageProc()->SetAutoUndo(false);
  FImg->GetImageProc()->SetUndoLimit(1);
  FImg->SelectionBase = TIESelectionBase::iesbBitmap;
}

TConvertRoad::~TConvertRoad() = default;

TImgIO* TConvertRoad::IO() const { return FImg->GetImageIO(); }

const TOutputFormat& TConvertRoad::Format(const TFileRun& J) {
  return J.Run.Format != nullptr ? *J.Run.Format : OutputFormatRow(ofJPEG);
}

const String& TConvertRoad::Written(const TFileRun& J) const {
  return Format(J).Writer == TWriterKind::wkTiff ? J.Destination : J.Target;
}

void TConvertRoad::Report(int32_t Kind, const TFileRun& J, const String& Destination, int32_t Slot, int64_t OldSize,
                          int64_t NewSize) {
  Report(Kind, J, Destination, FText(Slot), OldSize, NewSize);
}

void TConvertRoad::Report(int32_t Kind, const TFileRun& J, const String& Destination, const String& Status,
                          int64_t OldSize, int64_t NewSize) {
  if (J.Preview || Progress == nullptr) return;
  Progress->ReportFileResult(Kind, J.Source, Destination, Status, OldSize, NewSize);
}

void TConvertRoad::QuestionOpen(bool Open) {
  if (Progress != nullptr) Progress->QuestionOpen(Open);
}

int32_t UnreadableSlot(int64_t FileSize, bool KnownType) {
  if (FileSize == 0) return ctEmptyFile;
  return KnownType ? ctDamagedImage : ctNotImage;
}

// A reader that names what it does not decode is quoted whole.
String TConvertRoad::UnreadableStatus(const TFileRun& J) const {
  if (const String& named = IO()->Params().LoadFailure; !named.empty()) return FText(ctFailed) + ": " + named;
  const bool known = J.LoadedType != fcNone && J.DetectedType != fcNone;
  return FText(ctUnknownFormat) + ": " + FText(UnreadableSlot(J.SourceSize, known));
}

String TConvertRoad::MovedNote(const TFileRun& J) const {
  if (!J.Hold || !J.Hold->Moved()) return String();
  return "; " + FText(J.MovedAtCheck ? ctFolderMovedBefore : ctFolderMoved);
}

namespace {

// A block the reader skipped is missed where the file written would have
// carried it: a JPEG that keeps its source's metadata carries the ICC
// profile and the IPTC block, a TIFF the IPTC data read from it, and no
// writer a JPEG's XMP. The EXIF block is missed on every road: the load
// turns the picture by its orientation.
bool SkippedMissed(TIEJPEGSkipped Kind, const TOutputFormat& Format, const TIOParas& Paras) {
  const bool keeps = Format.FileType == fcJPEG && Paras.JPEGKeepEXIF;
  switch (Kind) {
    case TIEJPEGSkipped::jskEXIF: return true;
    case TIEJPEGSkipped::jskICC: return keeps;
    case TIEJPEGSkipped::jskIPTC: return keeps || Format.Writer == TWriterKind::wkTiff;
    default: return false;
  }
}

}  // namespace

String TConvertRoad::DamageText(const TFileRun& J) const {
  String text = J.DamageSlot != 0 ? FText(J.DamageSlot) : String();
  if (J.DamageSlot == ctTilesMissing && J.TilesPartial > 0) text += "; " + FText(ctTilesPartial);
  if (J.DamageSlot == ctTilesMissing || J.DamageSlot == ctTilesPartial)
    text = FormatMessageArgs(text, std::to_string(J.TilesMissing), std::to_string(J.Tiles),
                             std::to_string(J.TilesPartial));
  if (J.ProfileLeftOut) text += (text.empty() ? "" : "; ") + FText(ctProfileLeftOut);
  for (const TIEValueCut cut : J.ValuesCut) text += (text.empty() ? "" : "; ") + FText(ctICCCut + int32_t(cut));
  if (J.PagesMissing)
    text += (text.empty() ? "" : "; ") + FormatMessageArgs(FText(ctPagesMissing), std::to_string(J.PageCount));
  return text;
}

String TConvertRoad::NotesText(const TFileRun& J) const {
  String text;
  for (const TStepMiss miss : J.Notes) text += "; " + FText(StepMissSlot(miss));
  for (const TIEJPEGLeftOut left : J.LeftOut) text += "; " + FText(ctEXIFLeftOut + int32_t(left));
  if (J.MadeBlackAndWhite) text += "; " + FText(ctMadeBlackAndWhite);
  for (const TIENotCarried left : J.NotCarried) text += "; " + FText(ctEXIFNotCarried + int32_t(left));
  for (const TIEJPEGSkipped skipped : J.Skipped)
    if (SkippedMissed(skipped, Format(J), *J.Run.Paras)) text += "; " + FText(ctEXIFSkipped + int32_t(skipped));
  return text;
}

namespace {

// The name was refused before anything was written: no question follows.
bool Refused(int32_t ReasonSlot) { return ReasonSlot == ctWrittenThisRun || ReasonSlot == ctSourceOfRun; }

}  // namespace

String TConvertRoad::FailureReason(const TFileRun& J) const {
  if (Refused(J.ReasonSlot)) return FormatMessageArgs(FText(J.ReasonSlot), J.Error);
  if (J.ReasonSlot != 0) return FText(J.ReasonSlot);
  if (J.Error == std::strerror(EEXIST)) return FText(ctNameTaken);
  return J.Error.empty() ? FText(ctNotWritten) : J.Error;
}

namespace {

// Known before anything was written: a picture that could not be read, a
// name the run refuses, a size the format cannot hold. The row says why and
// the run goes on without a question.
bool KnownBeforeWriting(bool Unreadable, int32_t ReasonSlot) {
  return Unreadable || Refused(ReasonSlot) || ReasonSlot == ctTooLargeForFormat || ReasonSlot == ctFolderReplaced;
}

}  // namespace

// The row says why; the box of a failed save may stop the run.
void TConvertRoad::ReportFailure(TFileRun& J) {
  const String status = FText(ctFailed) + ": " + FailureReason(J);
  Failure = status;
  Report(crFailed, J, J.Destination, status, J.SourceSize, 0);
  if (!KnownBeforeWriting(J.Unreadable, J.ReasonSlot)) AskGoOn(status, J);
}

void TConvertRoad::AskGoOn(const String& Status, const TFileRun& J) {
  QuestionOpen(true);
  auto answered = ScopeExit([this] { QuestionOpen(false); });
  if (!FQuestions->ShowError(Status + "\r\r" + J.Source + " -> " + J.Target + "\r\r" + FText(ctStopHint)) &&
      Progress != nullptr)
    Progress->SetCancelled(true);
}

// The pages written are on disk and their sizes count; the row names every
// page that failed, those that failed alike together, with why. A source
// none of whose pages was written failed.
void TConvertRoad::ReportPages(TFileRun& J) {
  String text = FormatMessageArgs(FText(ctPagesPartly), std::to_string(J.PagesWritten), std::to_string(J.PageCount));
  bool box = false;
  std::vector<bool> told(J.PageFailures.size(), false);
  for (size_t i = 0; i < J.PageFailures.size(); ++i) {
    box = box || J.PageFailures[i].Box;
    if (told[i]) continue;
    String pages = std::to_string(J.PageFailures[i].Page);
    int32_t alike = 1;
    for (size_t k = i + 1; k < J.PageFailures.size(); ++k)
      if (!told[k] && J.PageFailures[k].Reason == J.PageFailures[i].Reason) {
        told[k] = true;
        pages += ", " + std::to_string(J.PageFailures[k].Page);
        ++alike;
      }
    text += "; " + FormatMessageArgs(FText(alike == 1 ? ctPageFailed : ctPagesFailed), pages, J.PageFailures[i].Reason);
  }
  if (J.PagesWritten == 0) {
    Failure = FText(ctFailed) + ": " + text;
    Report(crFailed, J, J.Destination, Failure, J.SourceSize, 0);
  } else {
    const String suffix = J.PagesWritten > 1 ? " [" + std::to_string(J.PagesWritten) + "P]" : String();
    const String damage = DamageText(J);
    Failure = FText(ctPartlyDone) + ", " + text + (damage.empty() ? "" : "; ") + damage + NotesText(J) + MovedNote(J);
    Report(crPartly, J, RowPlace(J.Hold.get(), J.Destination) + suffix, Failure, J.SourceSize, J.NewSize);
  }
  if (box) AskGoOn(Failure, J);
}

// Nothing of the file under way was kept but the pages already written:
// the file it would have replaced is as it was.
void TConvertRoad::ReportStopped(TFileRun& J) {
  String what;
  if (J.PagesWritten > 0)
    what = FormatMessageArgs(FText(ctPagesPartly), std::to_string(J.PagesWritten), std::to_string(J.PageCount)) +
           MovedNote(J);
  else
    what = FText(J.DstExisted ? ctStoppedKept : ctStoppedNothing);
  Failure = FText(ctStopped) + ": " + what;
  Report(crCancelled, J, J.PagesWritten > 0 ? RowPlace(J.Hold.get(), J.Destination) : J.Destination, Failure,
         J.SourceSize, 0);
}

bool TConvertRoad::StopAsked(TFileRun& J) {
  if (J.Preview || Progress == nullptr || !Progress->Cancelled()) return false;
  J.Stopped = true;
  return true;
}

// What the file system shows explains a failed write best; the writer's
// error code comes next.
void TConvertRoad::NoteSaveFailure(TFileRun& J, const String& Error) {
  if (J.Preview || J.ReasonSlot != 0) return;
  // A name that was free at the check and taken at the commit: the file
  // that took it is another's, whatever it looks like.
  const TSaveTarget* hold = J.HoldOf(Written(J));
  J.ReasonSlot = Error == std::strerror(EEXIST) ? ctNameTaken : WriteFailureSlot(hold ? hold->Reach() : Written(J));
  J.Error = Error;
}

bool TConvertRoad::BelowOutputFolder(const String& Path, String& Sub) const {
  if (!FOutputFolder || !FOutputFolder->Held()) return false;
  const String& root = FOutputFolder->Path();
  if (Path.compare(0, root.size(), root) != 0) return false;
  Sub = Path.substr(root.size());
  return true;
}

std::unique_ptr<TSaveTarget> TConvertRoad::HoldTarget(const String& Path, const TSaveTarget* Beside) {
  String sub;
  auto target = Beside != nullptr              ? std::make_unique<TSaveTarget>(Path, *Beside)
                : BelowOutputFolder(Path, sub) ? std::make_unique<TSaveTarget>(Path, *FOutputFolder, sub)
                                               : std::make_unique<TSaveTarget>(Path);
  // The commit's last question: a Cancel that lands before the rename,
  // also one waiting in the window's queue, abandons the file.
  target->Wanted = [this] {
    if (Progress == nullptr) return true;
    Progress->KeepResponsive();
    return !Progress->Cancelled();
  };
  return target;
}

bool TConvertRoad::ConvertFile(const TConvertJob& Job, const String& Source, const String& Destination, bool Preview,
                               TStream* Stream, TIEBitmap* Picture) {
  SourceWidth = 0;
  SourceHeight = 0;
  Failure.clear();
  if (!Preview && Progress != nullptr && Progress->Cancelled()) return false;
  TFileRun j(Job);
  j.Source = Source;
  j.Destination =
      !Preview && Job.Output.BesideSource ? AddTrailingBackslash(ExtractFilePath(Source)) + Destination : Destination;
  j.Target = j.Destination;
  j.Preview = Preview;
  j.Stream = Stream;
  j.Picture = Picture;
  if (!Preview) {
    j.Hold = HoldTarget(j.Destination);
    j.MovedAtCheck = j.Hold->Moved();
    String sub;
    // A folder below that was a link when the run took it leads where the
    // run was not told to write.
    j.InPlace = Job.Output.BesideSource ||
                (BelowOutputFolder(j.Destination, sub) && !FOutputFolder->Linked(ExtractFilePath(sub)));
    j.DstExisted = FileAt(*j.Hold);
    if (Progress != nullptr) Progress->AddFileRow(0, Source, j.Destination, FText(ctProcessing));
  }
  if (!FastFileExists(Source)) {
    Failure = FText(ctNotFound);
    Report(crSourceMissing, j, j.Destination, ctNotFound, 0, 0);
    return false;
  }
  if (!Preview && FInRun) {
    SweepStaleTemps(*j.Hold);
    j.SourceSize = GetFileSize64(Source);
    if (RefuseTaken(j, j.Hold.get())) {
      ReportFailure(j);
      return false;
    }
  }
  // The readers' and writers' progress keeps the window live during a long
  // file, a few times a second at most (a writer may report every row); a
  // handler set by someone else still hears it. A Cancel pressed meanwhile
  // raises the component's abort flag from here: the codec
  // stops after this report and the save frame discards its temporary file.
  // The run works on the main thread and the Cancel button is served by
  // this handler's pump, so the flag is read right after it; the abort flag
  // itself is atomic. A report of 100 is left alone: the commit asks once
  // more right before its rename, and a file committed stays written and
  // counted.
  TIEProgressEvent before = IO()->OnProgress;
  if (!Preview && Progress != nullptr)
    IO()->OnProgress = [this, before, last = GetTickCount64() - kLiveIntervalMs](TObject* Sender, int32_t Per) mutable {
      if (before) before(Sender, Per);
      if (Progress == nullptr) return;
      if (GetTickCount64() - last >= kLiveIntervalMs) {
        last = GetTickCount64();
        Progress->KeepResponsive();
      }
      if (Per < 100 && Progress->Cancelled()) IO()->AbortFlag = true;
    };
  auto restore = ScopeExit([&] { IO()->OnProgress = before; });
  bool result = false;
  try {
    result = RunPages(j);
  } catch (const Exception& e) {
    // Whatever failed, the row and the gauge must not stay at "processing".
    Failure = FText(ctFailed) + ": " + e.Message();
    Report(crFailed, j, j.Destination, Failure, j.SourceSize, 0);
  } catch (...) {
    Failure = FText(ctFailed) + ": " + FailureReason(j);
    Report(crFailed, j, j.Destination, Failure, j.SourceSize, 0);
  }
  if (!Preview && Progress != nullptr) Progress->FileEnded();
  return result;
}

// Every page of a source of several is tried: one that fails is noted and
// the next one follows. A stop ends the pages where they stand.
bool TConvertRoad::RunPages(TFileRun& J) {
  do {
    const TStep step = ConvertPage(J);
    if (step == TStep::Stop) return false;
    if (step == TStep::EndPages) break;
  } while (J.PageCount > 1 && J.PageIndex < J.PageCount);
  Complete(J);
  return true;
}

TConvertRoad::TStep TConvertRoad::ConvertPage(TFileRun& J) {
  if (const TStep s = ResetAndAsk(J); s != TStep::Go) return s;
  if (StopAsked(J)) return TStep::EndPages;
  if (const TStep s = LoadPage(J); s != TStep::Go) return s;
  if (J.Stopped) return TStep::EndPages;
  if (J.Failed) {
    AfterPage(J);
    return TStep::Go;
  }
  if (J.Picture != nullptr && J.Preview) J.Picture->Assign(FImg->GetIEBitmap());
  SourceWidth = FImg->GetIEBitmap()->Width();
  SourceHeight = FImg->GetIEBitmap()->Height();
  ApplyOutputParams(*J.Run.Paras, Format(J), IO()->Params());
  if (Format(J).SettleLayout != nullptr) Format(J).SettleLayout(IO()->Params());
  if (J.Run.Switches.KeepDate) J.SourceDate = GetFileDate(J.Source);
  J.Target = J.Destination;
  if (J.Run.Lossless && J.LoadedType == fcJPEG && J.DetectedType == fcJPEG) {
    String error;
    if (!LosslessCropFile(*FImg, *J.Run.Options, J.Source, J.Target, DatedHold(J, J.Target), &error, &J.LeftOut)) {
      if (StopAsked(J)) return TStep::EndPages;
      J.Failed = true;
      NoteSaveFailure(J, error);
      if (J.ReasonSlot == 0 && J.Error.empty()) J.ReasonSlot = ctLosslessCropFailed;
    }
  } else {
    PreparePageTarget(J);
    if (RefuseTaken(J, J.HoldOf(Written(J)))) {
      AfterPage(J);
      return TStep::Go;
    }
    if (const TStep s = AnswerPageTarget(J); s != TStep::Go) return s;
    SavePage(J);
    if (J.Stopped) return TStep::EndPages;
  }
  AfterPage(J);
  return TStep::Go;
}

// The work view cleared, the record reset, the size read and the overwrite
// question of page 0 asked.
TConvertRoad::TStep TConvertRoad::ResetAndAsk(TFileRun& J) {
  FImg->ClearImage();
  FImg->ClearSelection();
  FImg->SetEnableAlphaChannel(true);
  IO()->Params().SetDefaults();
  if (J.PageIndex == 0) J.SourceSize = GetFileSize64(J.Source);
  if (J.Preview || J.PageIndex != 0 || !J.DstExisted || !J.Run.Switches.AskOverwrite) return TStep::Go;
  if (OverwriteAnswer == kOverwriteNoToAll) {
    Report(crSkippedOrFailed, J, J.Destination, ctSkipped, J.SourceSize, 0);
    return TStep::Stop;
  }
  if (OverwriteAnswer == kOverwriteYesToAll) return TStep::Go;
  const TOverwriteReply answer = AskOverwrite(RowPlace(J.Hold.get(), J.Destination), J.Run.Output.BesideSource);
  if (answer == TOverwriteReply::Yes || answer == TOverwriteReply::YesToAll) return TStep::Go;
  if (answer == TOverwriteReply::Cancel) return Cancel(J);
  Report(crSkippedOrFailed, J, J.Destination, ctSkipped, J.SourceSize, 0);
  return TStep::Stop;
}

// The question itself; remembers No to All and Yes to All for the run.
TOverwriteReply TConvertRoad::AskOverwrite(const String& Target, bool Beside) {
  String text = FormatMessageArgs(FText(ctOverwrite), Target);
  if (Beside) text = FText(ctBesideSources) + "\r\r" + text;
  QuestionOpen(true);
  auto answered = ScopeExit([this] { QuestionOpen(false); });
  const TOverwriteReply answer = FQuestions->AskOverwrite(text);
  if (answer == TOverwriteReply::NoToAll) OverwriteAnswer = kOverwriteNoToAll;
  if (answer == TOverwriteReply::YesToAll) OverwriteAnswer = kOverwriteYesToAll;
  return answer;
}

// The dialog ignores rows once cancelled: the row is reported first.
TConvertRoad::TStep TConvertRoad::Cancel(TFileRun& J) {
  Report(crCancelled, J, J.Destination, ctCancelled, J.SourceSize, 0);
  if (Progress != nullptr) Progress->SetCancelled(true);
  return TStep::Stop;
}

// A later page's own file is asked about as the destination was: No ends the
// pages (those written so far are the result), Cancel ends the run.
TConvertRoad::TStep TConvertRoad::AnswerPageTarget(TFileRun& J) {
  if (J.Preview || J.PageIndex == 0 || Format(J).Writer == TWriterKind::wkTiff || !J.Run.Switches.AskOverwrite ||
      OverwriteAnswer == kOverwriteYesToAll)
    return TStep::Go;
  // Asked about where the page would go: in the folder held.
  const TSaveTarget* page = J.HoldOf(J.Target);
  if (!(page != nullptr ? FileAt(*page) : FastFileExists(J.Target))) return TStep::Go;
  const TOverwriteReply answer = OverwriteAnswer == kOverwriteNoToAll
                                     ? TOverwriteReply::NoToAll
                                     : AskOverwrite(RowPlace(page, J.Target), J.Run.Output.BesideSource);
  if (answer == TOverwriteReply::Yes || answer == TOverwriteReply::YesToAll) return TStep::Go;
  if (answer == TOverwriteReply::Cancel) return Cancel(J);
  return TStep::EndPages;
}

TConvertRoad::TStep TConvertRoad::LoadPage(TFileRun& J) {
  if (IsPsd(J.Source)) {
    LoadPsdIntoView(FImg.get(), J.Source);
  } else {
    ReadPage(J);
  }
  J.LoadedType = IO()->Params().FileType;
  CurrentSource = J.Source;
  CurrentTarget = J.Preview && !PreviewTarget.empty() ? PreviewTarget : J.Destination;
  // Stopped by the user: the load was abandoned, or is of no use now.
  if (StopAsked(J)) return TStep::Go;
  // A load that ends with the abort flag failed, whatever type it found. A
  // source that is no readable image is its row alone: nothing was written,
  // so nothing needs an answer. The first page of several that fails is a
  // page that failed, as any other.
  const bool aborted = IO()->AbortFlag;
  if ((J.LoadedType == fcNone || aborted) && J.PageIndex == 0 && J.PageCount <= 1) {
    Failure = UnreadableStatus(J);
    Report(IO()->Params().LoadFailure.empty() ? crUnknownFormat : crFailed, J, J.Destination, Failure, J.SourceSize, 0);
    return TStep::Stop;
  }
  if (J.LoadedType == fcNone || aborted) {
    J.Failed = true;
    J.Unreadable = true;
    J.Error = IO()->Params().LoadFailure;
    J.ReasonSlot = J.Error.empty() ? ctNotImage : 0;
  } else {
    NoteDamage(J);
    if (J.LoadedType == fcJPEG) J.Skipped = IO()->Params().JPEGSkipped;
  }
  return TStep::Go;
}

namespace {

int32_t DamageSlotOf(TIELoadDamage Damage) {
  switch (Damage) {
    case TIELoadDamage::ldCutShort: return ctCutShort;
    case TIELoadDamage::ldScansMissing: return ctScansMissing;
    case TIELoadDamage::ldPastColourTable: return ctPastColourTable;
    case TIELoadDamage::ldEndMissing: return ctEndMissing;
    case TIELoadDamage::ldDetailLeftOut: return ctDetailLeftOut;
    case TIELoadDamage::ldTilesMissing: return ctTilesMissing;
    case TIELoadDamage::ldTilesPartial: return ctTilesPartial;
    default: return ctDamaged;
  }
}

}  // namespace

// A picture its reader could complete only in part is written, and its row
// says so: the first damage met among the pages names it, as it names the
// metadata any page's reader left out.
void TConvertRoad::NoteDamage(TFileRun& J) {
  const TIOParamsVals& p = IO()->Params();
  J.ValuesCut += p.LoadValuesCut;
  J.ProfileLeftOut = J.ProfileLeftOut || p.LoadProfileLeftOut;
  if (J.DamageSlot != 0) return;
  J.TilesMissing = p.LoadTilesMissing;
  J.TilesPartial = p.LoadTilesPartial;
  J.Tiles = p.LoadTileCount;
  if (p.LoadDamage != TIELoadDamage::ldNone)
    J.DamageSlot = DamageSlotOf(p.LoadDamage);
  else if (J.LoadedType == fcJPEG && p.JPEGWarnings.Count > 0)
    J.DamageSlot = p.JPEGWarnings.CutShort ? ctCutShort : ctDamaged;
}

void TConvertRoad::ReadPage(TFileRun& J) {
  TIOParamsVals& p = IO()->Params();
  p.JPEGAdjustOrientation = true;
  p.TIFFAdjustOrientation = true;
  if (!J.Preview) p.SetImageIndex(J.PageIndex);
  try {
    if (J.PageCount <= 1 || !J.PageStream) {
      J.DetectedType = IO()->LoadFromFileByContent(J.Source);
    } else {
      J.PageStream->SetPosition(0);
      if (J.MultiKind == 1)
        IO()->LoadTIFFStream(J.PageStream.get());
      else
        IO()->LoadGIFStream(J.PageStream.get());
    }
  } catch (...) {
    if (J.PageStream) {
      J.Failed = true;
      J.Unreadable = true;
      J.ReasonSlot = ctNotImage;
    }
  }
  // The pages are counted also when the first one could not be read: the
  // reader has counted them before it refused the page.
  if (!J.Preview && J.PageCount == 1 && !(Progress != nullptr && Progress->Cancelled())) DiscoverPages(J);
  if (IO()->AbortFlag) return;
  ApplyAlphaPolicy(J);
}

void TConvertRoad::DiscoverPages(TFileRun& J) {
  const TIOParamsVals& p = IO()->Params();
  J.PagesMissing = p.LoadPagesMissing;
  const int32_t type = p.FileType != fcNone ? p.FileType : J.DetectedType;
  if (type == fcTIFF && p.TIFFImageCount > 1) {
    J.MultiKind = 1;
    J.PageCount = p.TIFFImageCount;
  } else if (type == fcGIF && p.GIFImageCount > 1) {
    J.MultiKind = 2;
    J.PageCount = p.GIFImageCount;
  }
  if (J.PageCount <= 1) return;
  try {
    J.PageStream = std::make_unique<TMemoryStream>();
    J.PageStream->LoadFromFile(J.Source);
  } catch (...) {
    J.PageStream.reset();
    J.PageCount = 1;
  }
}

// BMP and TGA lose their alpha unblended, a metafile is put onto white,
// everything else keeps it.
void TConvertRoad::ApplyAlphaPolicy(TFileRun&) {
  TIEBitmap* b = FImg->GetIEBitmap();
  if (!b->HasAlphaChannel()) return;
  const int32_t type = IO()->Params().FileType;
  if (type == fcTGA || type == fcBMP) {
    FImg->RemoveAlphaChannel(false);
    FImg->Update();
  } else if (type == fcWMF) {
    FlattenAlpha(b, TColor(0xFFFFFF));
    FImg->Update();
  }
}

void TConvertRoad::PreparePageTarget(TFileRun& J) {
  if (J.Preview || J.PageCount <= 1 || J.PageIndex == 0) return;
  J.Target = PageTargetName(J.Destination, J.PageIndex);
  CurrentTarget = J.Target;
  // The pages go where the first one went, wherever its folder's path leads.
  J.PageHold = HoldTarget(J.Target, J.Hold.get());
}

// A side the format cannot hold fails at once, by name, rather than after
// the chain and the writer have worked through the picture.
bool TConvertRoad::RefuseTooLarge(TFileRun& J, const TSize& Size) {
  const int32_t maxSide = Format(J).MaxSide;
  if (maxSide <= 0 || std::max(Size.cx, Size.cy) <= maxSide) return false;
  J.Failed = true;
  J.ReasonSlot = ctTooLargeForFormat;
  return true;
}

void TConvertRoad::SavePage(TFileRun& J) {
  const TIEBitmap* picture = FImg->GetIEBitmap();
  if (J.Run.Switches.AdvancedOptions) {
    // The chain's size is known before it runs: frames and a shadow on a
    // picture the format cannot hold would cost minutes for nothing.
    TSize planned;
    if (J.Run.Options != nullptr && PlannedChainSize(picture->Width(), picture->Height(), *J.Run.Options, planned) &&
        RefuseTooLarge(J, planned))
      return;
    ApplyOptions(J);
    if (StopAsked(J)) return;
  }
  // An existing destination is not deleted first: every writer replaces it
  // only once the new file is complete.
  FImg->SetBackground(TColor(0xFFFFFF));
  if (RefuseTooLarge(J, TSize{picture->Width(), picture->Height()})) return;
  int64_t start = 0;
  if (J.Preview && J.Stream != nullptr) {
    const TIEBitmap* b = FImg->GetIEBitmap();
    start = J.Stream->Position();
    J.Stream->SetSize(start + int64_t((b->Width() * 24 + 31) / 32) * 4 * b->Height());
  }
  String error;
  try {
    SaveByFormat(J);
  } catch (const EInOutError& e) {
    J.Failed = true;
    if (e.ErrorCode != 0) error = std::strerror(e.ErrorCode);
  } catch (const Exception& e) {
    J.Failed = true;
    error = SystemPart(e.Message());
  } catch (...) {
    J.Failed = true;
  }
  // A save abandoned at the user's Cancel wrote nothing: the file is stopped,
  // not failed.
  if (J.Failed && StopAsked(J)) return;
  if (J.Failed) NoteSaveFailure(J, error);
  if (J.Preview && J.Stream != nullptr) J.Stream->SetSize(J.Stream->Position());
}

void TConvertRoad::ApplyOptions(TFileRun& J) {
  if (ApplyAdvancedOptions) return ApplyAdvancedOptions(*FImg, J.Notes);
  FState->Source = CurrentSource;
  FState->Target = CurrentTarget;
  ::ApplyAdvancedOptions(*FImg, *J.Run.Options, Format(J), FState.get(), &J.Notes);
}

void TConvertRoad::SaveByFormat(TFileRun& J) {
  TImgIO* io = IO();
  const TOutputFormat& f = Format(J);
  io->SaveTarget = DatedHold(J, Written(J));
  auto released = ScopeExit([io] { io->SaveTarget = nullptr; });
  if (f.Writer == TWriterKind::wkTiff)
    SaveTiffPage(J);
  else
    J.Preview ? (io->*f.SaveStream)(J.Stream) : (io->*f.SaveFile)(J.Target);
  // A writer that ends with the abort flag raised nothing and wrote nothing.
  if (io->AbortFlag) J.Failed = true;
  if (f.FileType == fcJPEG) J.LeftOut += io->Params().JPEGLeftOut;
  if (f.Writer == TWriterKind::wkTiff && !J.Failed)
    J.MadeBlackAndWhite = J.MadeBlackAndWhite || io->Params().TIFFMadeBlackAndWhite;
  if (!J.Failed) J.NotCarried += IENotCarried(io->Params(), f.FileType);
}

// The pages of a source go into one file, each appended to the last; the
// first page written (the first that did not fail) starts the file.
void TConvertRoad::SaveTiffPage(TFileRun& J) {
  TImgIO* io = IO();
  io->Params().SetEXIFOrientation(1);
  if (J.Preview) return io->SaveTIFFStream(J.Stream);
  io->Params().TIFFImageIndex = J.PagesWritten;
  // Each page numbers itself in the file, whatever kind of pages the source
  // had (GIF frames carry no page numbers); the count leaves out the pages
  // known to have failed.
  io->Params().TIFFPageNumber = J.PagesWritten;
  io->Params().TIFFPageCount = J.PageCount - int32_t(J.PageFailures.size());
  if (J.PagesWritten == 0)
    io->SaveTIFFFile(J.Destination);
  else if (io->InsertTIFFFile(J.Destination) == 0)
    J.Failed = true;  // no TIFF it could extend; the file stays
}

// A page of several that failed is noted with why, and the next page
// starts clean; a single page's failure is the file's.
void TConvertRoad::AfterPage(TFileRun& J) {
  if (J.Preview) return;
  const int32_t page = J.PageIndex;
  if (J.PageCount > 1) ++J.PageIndex;
  const String& written = Written(J);
  const TSaveTarget* hold = J.HoldOf(written);
  // A save that raised nothing, on either road, is looked for where it
  // committed: in the folder held since the check, wherever that is now.
  if (!J.Failed && !(hold != nullptr ? hold->Holds() : FastFileExists(written))) {
    J.Failed = true;
    if (J.ReasonSlot == 0) J.ReasonSlot = ctNotWritten;
  }
  if (J.Failed) {
    if (J.PageCount <= 1) return;
    J.PageFailures.push_back({page + 1, FailureReason(J), !KnownBeforeWriting(J.Unreadable, J.ReasonSlot)});
    J.Failed = false;
    J.Unreadable = false;
    J.ReasonSlot = 0;
    J.Error.clear();
    return;
  }
  ++J.PagesWritten;
  TPlace place;
  if (FInRun && (hold != nullptr ? PlaceOf(*hold, place) : PlaceOf(written, place))) FWritten.emplace(place, J.Source);
  // The file where it was committed, also when its folder's path was swapped
  // for a link since.
  const int64_t size = GetFileSize64(hold != nullptr ? hold->Reach() : written);
  J.NewSize = Format(J).Writer == TWriterKind::wkTiff ? size : J.NewSize + size;
}

void TConvertRoad::BeginRun(const std::vector<TJobInput>& Inputs) {
  OverwriteAnswer = 0;
  FOutputFolder.reset();
  FWritten.clear();
  FSwept.clear();
  FSourceFiles.clear();
  FSourcePlaces.clear();
  for (const TJobInput& e : Inputs)
    if (!e.IsFolder) NoteSource(e.Path);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  FRunStartNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  FInRun = true;
}

void TConvertRoad::EndRun() {
  FInRun = false;
  FOutputFolder.reset();
  FWritten.clear();
  FSwept.clear();
  FSourceFiles.clear();
  FSourcePlaces.clear();
}

void TConvertRoad::HoldOutputFolder(const String& Folder) {
  FOutputFolder.reset();
  if (!Folder.empty()) FOutputFolder = std::make_unique<TSaveFolder>(AddTrailingBackslash(Folder));
}

TSaveTarget* TConvertRoad::DatedHold(const TFileRun& J, const String& Path) {
  TSaveTarget* hold = J.HoldOf(Path);
  if (hold != nullptr && J.Run.Switches.KeepDate) hold->Modified = J.SourceDate;
  return hold;
}

bool TConvertRoad::MakeOutputFolder(const String& Folder) {
  String sub;
  if (BelowOutputFolder(AddTrailingBackslash(Folder), sub)) return FOutputFolder->Make(sub);
  ForceDirectories(Folder);
  return DirectoryExists(Folder);
}

// A source is known by its file and by the places it is read from: its own
// name's and, through a link, the file's.
void TConvertRoad::NoteSource(const String& Path) {
  TPlace place;
  if (PlaceOf(Path, place)) FSourcePlaces.emplace(place, Path);
  if (ReachedPlace(Path, place)) FSourcePlaces.emplace(place, Path);
  TFileId id;
  if (FileIdOf(Path, id)) FSourceFiles.emplace(id, Path);
}

const String* TConvertRoad::SourceAt(const TSaveTarget& Target, const String& Source, bool InPlace) const {
  TPlace place, own;
  const bool placed = PlaceOf(Target, place);
  // The source's own name where the run writes: it is read before it is
  // replaced.
  if (placed && InPlace && ((PlaceOf(Source, own) && own == place) || (ReachedPlace(Source, own) && own == place)))
    return nullptr;
  // A number seen at the start may be a new file's once the source was
  // replaced: the source must still be that file.
  const auto still = [&](const TFileId& Id) -> const String* {
    const auto it = FSourceFiles.find(Id);
    TFileId now;
    return it != FSourceFiles.end() && FileIdOf(it->second, now) && now == Id ? &it->second : nullptr;
  };
  // A source's own file under the name, whatever path led there.
  TFileId entry, reached;
  if (FileIdAt(Target, false, entry)) {
    if (const String* source = still(entry)) return source;
  }
  if (placed) {
    if (const auto it = FSourcePlaces.find(place); it != FSourcePlaces.end()) return &it->second;
  }
  if (!FileIdAt(Target, true, reached)) return nullptr;
  // A link to the source itself is replaced, the source kept.
  TFileId source;
  if (FileIdOf(Source, source) && source == reached) return nullptr;
  return still(reached);
}

const String* TConvertRoad::WrittenByOther(const TSaveTarget& Target, const String& Source) const {
  TPlace place;
  if (!PlaceOf(Target, place)) return nullptr;
  const auto it = FWritten.find(place);
  return it != FWritten.end() && it->second != Source ? &it->second : nullptr;
}

bool TConvertRoad::RefuseTaken(TFileRun& J, const TSaveTarget* Target) {
  if (J.Preview || !FInRun || Target == nullptr) return false;
  if (Target->Error() == ENOTDIR) {
    J.ReasonSlot = ctFolderReplaced;
  } else if (SourceAt(*Target, J.Source, J.InPlace) != nullptr) {
    J.ReasonSlot = ctSourceOfRun;
    J.Error = RowPlace(Target, Target->Path());
  } else if (const String* other = WrittenByOther(*Target, J.Source)) {
    J.ReasonSlot = ctWrittenThisRun;
    J.Error = *other;
  } else {
    return false;
  }
  J.Failed = true;
  return true;
}

// Only names an output of this program could have: a file of another
// program's making is never touched. The folder is the one held.
void TConvertRoad::SweepStaleTemps(const TSaveTarget& Target) {
  struct stat st {};
  const String folder = ExtractFilePath(Target.Reach());
  if (Target.Error() != 0 || ::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !FSwept.insert(IdOf(st)).second)
    return;
  RemoveStaleTempFiles(folder, FRunStartNs, [](const String& Name) {
    const String ext = LowerCase(ExtractFileExt(Name));
    for (int32_t i = ofJPEG; i <= ofTIFF; ++i)
      if (ext == OutputFormatRow(i).Extension) return true;
    return false;
  });
}

void TConvertRoad::Complete(TFileRun& J) {
  if (J.Preview) {
    if (J.Failed) Failure = FText(ctFailed) + ": " + FailureReason(J);
    FImg->ClearImage();
    FImg->GetImageProc()->ClearAllUndo();
    FImg->GetImageProc()->ClearAllRedo();
    return;
  }
  if (J.Stopped) return ReportStopped(J);
  if (!J.PageFailures.empty()) return ReportPages(J);
  const String suffix = J.PagesWritten > 1 ? " [" + std::to_string(J.PagesWritten) + "P]" : String();
  const String damaged = DamageText(J);
  const String damage = (damaged.empty() ? "" : ", " + damaged) + NotesText(J) + MovedNote(J);
  const String where = RowPlace(J.Hold.get(), J.Destination) + suffix;
  if (J.Failed) {
    ReportFailure(J);
  } else if (J.PagesWritten == 0) {
    Report(crSkippedOrFailed, J, J.Destination, ctSkipped, J.SourceSize, 0);
  } else if (J.DstExisted) {
    Report(crReplaced, J, where, FText(ctReplaced) + damage, J.SourceSize, J.NewSize);
  } else {
    Report(crNewFile, J, where, FText(ctDone) + damage, J.SourceSize, J.NewSize);
  }
}
