// Test support of the conversion tests (included by *_test.cpp only): tools
// run by argument vector and their output as text, the fixture photos of the
// Debian packages, and a hidden work view on a form.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/convertroad.h"
#include "imaging/io/core/testsupport/xcheck.h"

// The standard output of a tool, trailing line breaks removed; "" when it
// could not run or failed.
inline std::string ToolText(const std::vector<std::string>& Argv) {
  const TIEToolRun r = IERunTool(Argv);
  if (r.ExitStatus != 0) return std::string();
  std::string s(r.Output.begin(), r.Output.end());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// One EXIF tag of a file as exiftool prints it with -s3 (-n: numbers).
inline std::string ExifTag(const std::string& Path, const std::string& Tag) {
  return ToolText({"exiftool", "-s3", "-n", "-" + Tag, Path});
}

// "format width height" of identify.
inline std::string Identify(const std::string& Path) { return ToolText({"identify", "-format", "%m %w %h", Path}); }

inline const char* kImagingDir = "/usr/share/gocode/src/github.com/disintegration/imaging/testdata";

// The APPn and COM segments a JPEG starts with, whole ones only.
inline String HeadSegments(const String& Jpeg) {
  size_t at = 2;
  while (at + 4 <= Jpeg.size() && uint8_t(Jpeg[at]) == 0xFF) {
    const uint8_t marker = uint8_t(Jpeg[at + 1]);
    const size_t length = size_t(uint8_t(Jpeg[at + 2])) << 8 | uint8_t(Jpeg[at + 3]);
    if (!((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) || length < 2 || at + 2 + length > Jpeg.size()) break;
    at += 2 + length;
  }
  return Jpeg.substr(2, at - 2);
}

// The real JPEGs at hand, sorted: the goexif samples, the imaging package's
// photos, the camera photos of testdata/cameras and the photos whose
// metadata was once kept wrongly (testdata/metadata), under Testdata.
inline std::vector<std::string> RealJpegFiles(const std::string& Testdata) {
  std::vector<std::string> files{std::string(kGoexifDir) + "/sample1.jpg"};
  for (const std::string& dir :
       {std::string(kGoexifDir) + "/samples", std::string(kImagingDir), Testdata + "/cameras", Testdata + "/metadata"})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The road's questions and progress for tests that look only at results:
// every overwrite answered Yes, every error box counted and gone on from,
// stopped only as a test says; the last row's kind and status kept.
class TQuietRoadHost : public IConvertQuestions, public IConvertProgress {
 public:
  TOverwriteReply AskOverwrite(const String&) override { return TOverwriteReply::Yes; }
  bool ShowError(const String&) override {
    ++ErrorBoxes;
    return true;
  }
  void AddFileRow(int32_t, const String&, const String&, const String&) override {}
  void ReportFileResult(int32_t Kind, const String&, const String& Destination, const String& Status, int64_t,
                        int64_t NewSize) override {
    LastKind = Kind;
    LastDestination = Destination;
    LastStatus = Status;
    LastNewSize = NewSize;
  }
  bool Cancelled() const override { return Stop; }
  void SetCancelled(bool Value) override { Stop = Value; }
  void FileEnded() override {}
  // The window's queue is served: a Cancel waiting there is taken.
  void KeepResponsive() override { Stop = Stop || EscapeQueued; }
  void QuestionOpen(bool) override {}

  int32_t LastKind = 0;
  String LastDestination, LastStatus;
  int64_t LastNewSize = 0;
  int32_t ErrorBoxes = 0;
  // Cancel pressed, or pressed while the program was busy and waiting in the
  // window's queue.
  bool Stop = false, EscapeQueued = false;
};
