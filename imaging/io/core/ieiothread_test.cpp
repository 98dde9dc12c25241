// The asynchronous mode of the image I/O component. These tests also run in
// the ThreadSanitizer build (label io.async).
#include "imaging/io/core/ieiothread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "imaging/io/core/ieimgio.h"
#include "imaging/io/core/ieimgio_testing.h"
#include "imaging/io/core/testsupport/loopback.h"
#include "imaging/io/core/testsupport/xcheck.h"
#include "imaging/model/containers/ielists.h"
#include "imaging/model/processing/ieview_testing.h"
#include "platform/gui/headless.h"
#include "platform/gui/windows.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/threads.h"

namespace {

// A per-format load as the codec layer writes them: a function that answers
// -1 when the load went to a worker, else the number of images read.
int32_t TestLoadFile(TImgIO& IO, const String& FileName, const TIEFrameRead& Read) {
  const bool ran =
      IO.LoadFileFrame(FileName, fcTestIOT, Read, [&IO, FileName, Read] { TestLoadFile(IO, FileName, Read); });
  return ran ? 1 : -1;
}
int32_t TestLoadStream(TImgIO& IO, TStream* Stream, const TIEFrameRead& Read) {
  const bool ran =
      IO.LoadStreamFrame(Stream, fcTestIOT, Read, [&IO, Stream, Read] { TestLoadStream(IO, Stream, Read); });
  return ran ? 1 : -1;
}

// A per-format save as the codec layer writes them.
void TestSaveFile(TImgIO& IO, const String& FileName, const TIEFrameWrite& Write) {
  IO.SaveFileFrame(FileName, nullptr, Write, [&IO, FileName, Write] { TestSaveFile(IO, FileName, Write); });
}

void IOTFrameRead(TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr, std::unique_ptr<TIEMask>& M) {
  IOTReadWithMask(S, B, P, Pr, false, &M);
}

// Until Done, or the ceiling of one wait.
void Await(const std::function<bool()>& Done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
  while (!Done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

// A fake view with a real window in the headless session.
class TWindowedView : public TIEFakeView {
 public:
  explicit TWindowedView(HWND AWindow) : FWindow(AWindow) {}
  HWND Handle() override { return FWindow; }

 private:
  HWND FWindow;
};

class ImgIOAsync : public ::testing::Test {
 protected:
  void SetUp() override {
    IERegisterTestFormats();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "ImgIOAsyncView";
    WNDCLASS existing;
    if (!GetClassInfo(nullptr, wc.lpszClassName, &existing)) RegisterClass(wc);
    Window = CreateWindowEx(0, wc.lpszClassName, "view", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(Window, nullptr);
    View = std::make_unique<TWindowedView>(Window);
    IO = std::make_unique<TImgIO>();
    Log.Attach(*IO);
    IEWriteBytesFile(Dir.File("a.iot"), IOTBytes(3, 2, 72, 72));
  }
  void TearDown() override {
    IO.reset();
    View.reset();
    DestroyWindow(Window);
    while (TThread::CheckSynchronize()) {
    }
  }
  bool TakeUpdateMessage() {
    TMSG m;
    return PeekMessage(&m, Window, IEM_UPDATE, IEM_UPDATE, PM_REMOVE) && m.message == IEM_UPDATE;
  }

  THeadlessSession Session;
  TIETempDir Dir;
  HWND Window = nullptr;
  std::unique_ptr<TWindowedView> View;  // outlives IO
  std::unique_ptr<TImgIO> IO;
  TEventLog Log;
};

TEST_F(ImgIOAsync, OwnOrLentMemoryRunsSynchronously) {
  IO->Asynchronous = true;
  ASSERT_TRUE(IO->IEBitmapOwned());
  EXPECT_EQ(TestLoadFile(*IO, Dir.File("a.iot"), IOTFrameRead), 1);
  EXPECT_EQ(Log.Finished.load(), 1);
  EXPECT_EQ(Log.FinishThread.load(), GetCurrentThreadId());

  // A memory block lives only during the call: loaded here even with a view.
  IO->SetAttachedImg(View.get());
  const auto bytes = IOTBytes(4, 4, 10, 10);
  IO->LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), 0);
  EXPECT_EQ(Log.Finished.load(), 2);
  EXPECT_EQ(IO->RunningThreads(), 0);
  EXPECT_EQ(View->Own.Width(), 4);
}

// The worker reads into a picture of its own, which the main thread hands
// to the view when it serves its queue; the view hears of it only then.
TEST_F(ImgIOAsync, WithAViewTheLoadRunsOnAWorker) {
  IO->SetAttachedImg(View.get());
  IO->Asynchronous = true;
  View->Own.Allocate(5, 4, TIEPixelFormat::ie24RGB);
  std::atomic<int> finishes{0};
  IO->OnFinishWork = [&](TObject*) {
    EXPECT_EQ(IO->IEBitmap()->Width(), 3) << "the picture read, which is not the view's yet";
    ++finishes;
  };
  EXPECT_EQ(TestLoadFile(*IO, Dir.File("a.iot"), IOTFrameRead), -1);
  Await([&] { return finishes == 1 && IO->RunningThreads() == 0; });
  ASSERT_EQ(IO->RunningThreads(), 0);
  EXPECT_NE(IO->IEBitmap(), &View->Own);
  EXPECT_EQ(View->Own.Width(), 5);
  EXPECT_EQ(View->ImageChanges + View->Updates, 0);
  EXPECT_FALSE(TakeUpdateMessage()) << "the worker told the view nothing";
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_FALSE(IO->AbortFlag);
  EXPECT_EQ(IO->IEBitmap(), &View->Own);
  EXPECT_EQ(View->Own.Width(), 3);
  EXPECT_EQ(View->ImageChanges, 1);
  EXPECT_EQ(View->Updates, 1);
  EXPECT_EQ(View->DpiX, 72);
  EXPECT_EQ(View->DpiY, 72);

  // The public dispatch goes the same way (a registered format here), and
  // WaitThreads hands the picture over itself.
  IO->OnFinishWork = nullptr;
  View->Own.Allocate(5, 4, TIEPixelFormat::ie24RGB);
  IO->LoadFromFile(Dir.File("a.iot"));
  IO->WaitThreads(false);
  EXPECT_EQ(IO->Params().FileType, fcTestIOT);
  EXPECT_EQ(View->Own.Width(), 3);
  EXPECT_EQ(View->ImageChanges, 2);
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(View->ImageChanges, 2) << "handed over once";
}

TEST_F(ImgIOAsync, ARaisingReaderSetsTheFlagAndLeavesTheList) {
  IO->SetAttachedImg(View.get());
  IO->Asynchronous = true;
  TMemoryStream stream;
  stream.WriteBuffer("IOX1", 4);
  stream.SetPosition(0);
  testing::internal::CaptureStderr();
  IO->LoadFromStreamAs(&stream, fcTestIOX);
  IO->WaitThreads(false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Exception in TIEIOThread.Execute"), std::string::npos);
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(IO->RunningThreads(), 0);
  EXPECT_EQ(Log.Finished.load(), 1);
}

TEST_F(ImgIOAsync, DestroyWaitsForTheRunningLoad) {
  static std::atomic<bool> go, done;
  go = false;
  done = false;
  IO->SetAttachedImg(View.get());
  IO->Asynchronous = true;
  TMemoryStream stream;
  const TIEFrameRead slow = [](TStream*, TIEBitmap* B, TIOParamsVals&, TIECodecProgress&, std::unique_ptr<TIEMask>&) {
    while (!go) std::this_thread::yield();
    B->Allocate(2, 2, TIEPixelFormat::ie24RGB);
    done = true;
  };
  EXPECT_EQ(TestLoadStream(*IO, &stream, slow), -1);
  std::thread release([] { go = true; });
  IO.reset();
  release.join();
  EXPECT_TRUE(done);
}

TEST_F(ImgIOAsync, WaitThreadsWithAbortStopsARunningCodec) {
  static std::atomic<bool> started, stopped;
  started = false;
  stopped = false;
  IO->SetAttachedImg(View.get());
  IO->Asynchronous = true;
  TMemoryStream stream;
  const TIEFrameRead endless = [](TStream*, TIEBitmap*, TIOParamsVals&, TIECodecProgress& Progress,
                                  std::unique_ptr<TIEMask>&) {
    for (int64_t row = 0;; ++row) {
      if (IEProgressRow(Progress, row % 1000)) break;
      started = true;
    }
    stopped = true;
  };
  EXPECT_EQ(TestLoadStream(*IO, &stream, endless), -1);
  while (!started) std::this_thread::yield();
  IO->WaitThreads(true);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(IO->AbortFlag);
  EXPECT_EQ(IO->RunningThreads(), 0);
  EXPECT_EQ(Log.Finished.load(), 1);
}

// A component going away stops its downloads rather than waiting for their
// end: one the server holds without a further byte, and one that keeps
// coming slowly, which no stall time-out would ever end. Neither fires its
// end events.
TEST_F(ImgIOAsync, DestroyStopsARunningDownload) {
  const THttpStallScope stall(int32_t(2 * HangCeilingMs()));  // only the abort ends them
  for (const size_t trickle : {size_t(0), size_t(1024)}) {
    SCOPED_TRACE(trickle == 0 ? "stalled" : "slow");
    TLoopbackServer server(
        [](const std::string&, int) {
          return "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n" + std::string(1024, 'a');
        },
        1, true, trickle);
    auto io = std::make_unique<TImgIO>();
    io->SetAttachedImg(View.get());
    io->Asynchronous = true;
    std::promise<void> arriving;
    std::atomic<bool> told{false};
    std::atomic<int> finishes{0};
    io->OnProgress = [&](TObject*, int32_t) {
      if (!told.exchange(true)) arriving.set_value();
    };
    io->OnFinishWork = [&](TObject*) { ++finishes; };
    io->LoadFromURL(server.Url("/big.iot"));
    ASSERT_EQ(arriving.get_future().wait_for(std::chrono::milliseconds(HangCeilingMs())), std::future_status::ready);
    io.reset();
    server.Finish();
    EXPECT_EQ(server.ClosedByClient(), 1) << "the download ended while the server still sent or held it";
    EXPECT_EQ(finishes.load(), 0);
  }
}

// A save is never stopped by its component going away: the flag that stops
// loads is not raised while it runs, and its file is written whole.
TEST_F(ImgIOAsync, DestroyWaitsForARunningSave) {
  static std::atomic<bool> started, dying, aborted;
  started = dying = aborted = false;
  View->Own.Allocate(5, 4, TIEPixelFormat::ie24RGB);
  auto io = std::make_unique<TImgIO>();
  io->SetAttachedImg(View.get());
  io->Asynchronous = true;
  const TIEFrameWrite slow = [](TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr) {
    started = true;
    while (!dying) std::this_thread::yield();
    // Asks the flag for a while after the component began to go away.
    for (int i = 0; i < 100000 && !aborted; ++i) {
      if (IEAborting(Pr)) aborted = true;
      std::this_thread::yield();
    }
    IOTWrite(S, B, P, Pr);
  };
  const String target = Dir.File("saved.iot");
  TestSaveFile(*io, target, slow);
  while (!started) std::this_thread::yield();
  dying = true;
  io.reset();
  EXPECT_FALSE(aborted);
  TImgIO check;
  check.LoadFromFile(target);
  EXPECT_FALSE(check.AbortFlag);
  EXPECT_EQ(check.IEBitmap()->Width(), 5);
}

// A class derived from the component whose workers reach its own members,
// through its override and its handler. It stops them first in its
// destructor, while those members are still there; then tells Ends what its
// workers did.
class TTallyingIO : public TImgIO {
 public:
  explicit TTallyingIO(size_t& AEnds) : FEnds(AEnds) {
    // A block of its own that a late worker would write into once freed.
    Overridden.reserve(8);
    Handled.reserve(8);
    OnFinishWork = [this](TObject*) { Handled.push_back(AbortFlag); };
  }
  ~TTallyingIO() override {
    Dying = true;
    StopWorkers();
    FEnds = Overridden.size() + Handled.size();
  }
  void DoFinishWork() override {
    Overridden.push_back(AbortFlag);
    TImgIO::DoFinishWork();
  }
  static inline std::atomic<bool> Dying{false};
  std::vector<int> Overridden, Handled;

 private:
  size_t& FEnds;
};

// Freed during a running load (stopped through the flag) and during a
// running save (written whole): the override and the handler each ran once,
// on a whole object.
TEST_F(ImgIOAsync, ADerivedComponentStopsItsWorkersBeforeItsMembersGo) {
  static std::atomic<bool> started;
  View->Own.Allocate(5, 4, TIEPixelFormat::ie24RGB);
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "load");
    started = false;
    TTallyingIO::Dying = false;
    size_t ends = 0;
    auto io = std::make_unique<TTallyingIO>(ends);
    io->SetAttachedImg(View.get());
    io->Asynchronous = true;
    TMemoryStream stream;
    const String target = Dir.File("saved.iot");
    // Each runs until the component goes: the save until its destruction
    // began, the load until the flag stops it.
    const TIEFrameWrite write = [](TStream* S, TIEBitmap* B, TIOParamsVals& P, TIECodecProgress& Pr) {
      started = true;
      Await([] { return TTallyingIO::Dying.load(); });
      IOTWrite(S, B, P, Pr);
    };
    const TIEFrameRead read = [](TStream*, TIEBitmap*, TIOParamsVals&, TIECodecProgress& Pr,
                                 std::unique_ptr<TIEMask>&) {
      started = true;
      Await([&Pr] { return IEAborting(Pr); });
    };
    if (save)
      TestSaveFile(*io, target, write);
    else
      EXPECT_EQ(TestLoadStream(*io, &stream, read), -1);
    Await([] { return started.load(); });
    io.reset();
    EXPECT_EQ(ends, 2u);
    if (save) {
      TImgIO check;
      check.LoadFromFile(target);
      EXPECT_FALSE(check.AbortFlag);
      EXPECT_EQ(check.IEBitmap()->Width(), 5);
    }
  }
}

// A download that fails on a worker ends as a failed load there too: the
// end events fire once, so a caller waiting for them is not left waiting,
// with the reason in LoadFailure and the view's picture as it was; so does
// every answer without a (whole) picture, and an address without a path
// asks for "/".
TEST_F(ImgIOAsync, AFailedDownloadFiresItsEndEvents) {
  const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope";
  int refused = 0;
  {
    TLoopbackServer gone([](const std::string&, int) { return HttpOkResponse("x"); }, 0);
    refused = gone.Port();
  }
  struct TCase {
    const char* Name;
    std::string Response;  // "": no server
    std::string Reason;
    std::string Path = "/p.iot";
  };
  std::vector<TCase> cases = {
      {"404", notFound, "HTTP 404 Not Found"},
      {"404 of an address without a path", notFound, "HTTP 404 Not Found", ""},
      {"404 of an address with a query", notFound, "HTTP 404 Not Found", "?x"},
      {"404 of an address with a fragment", notFound, "HTTP 404 Not Found", "#f"},
      {"500", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", "HTTP 500 Internal Server Error"},
      {"redirect to a 404", "HTTP/1.1 302 Found\r\nLocation: /gone\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "HTTP 404 Not Found"},
      {"refused", "", "cannot connect to 127.0.0.1:" + std::to_string(refused) + ": Connection refused"},
  };
  const auto picture = IOTBytes(4, 3, 72, 72);
  for (const THttpNoPicture& a :
       HttpAnswersWithoutAPicture(std::string(picture.begin(), picture.end()), GradientJpeg(64, 64)))
    cases.push_back({a.Name, a.Response, a.Failure});
  IO->SetAttachedImg(View.get());
  IO->Asynchronous = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoopbackServer server(
        [&](const std::string& Request, int) { return Request.rfind("GET /gone ", 0) == 0 ? notFound : c.Response; },
        c.Response.empty() ? 0 : 2);
    std::promise<void> finished;
    std::atomic<int> finishes{0};
    IO->OnFinishWork = [&](TObject*) {
      if (++finishes == 1) finished.set_value();
    };
    View->Own.Allocate(5, 4, TIEPixelFormat::ie24RGB);
    IO->LoadFromURL(c.Response.empty() ? "http://127.0.0.1:" + std::to_string(refused) + "/p.iot" : server.Url(c.Path));
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::milliseconds(HangCeilingMs())), std::future_status::ready);
    IO->WaitThreads(false);
    EXPECT_EQ(finishes.load(), 1);
    EXPECT_TRUE(IO->AbortFlag);
    EXPECT_EQ(IO->Params().LoadFailure, c.Reason);
    EXPECT_EQ(View->Own.Width(), 5) << "the picture the load failed to replace stays";
    if (!c.Response.empty()) {
      const std::string target = c.Path == "/p.iot" ? c.Path : c.Path == "?x" ? "/?x" : "/";
      EXPECT_EQ(server.Requests().at(0).rfind("GET " + target + " ", 0), 0u) << server.Requests().at(0);
    }
  }
}

}  // namespace
