// The loader pool: workers decode, the view's thread stores.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <fstream>
#include <functional>
#include <vector>

#include "imaging/io/contract/iecodec.h"
#include "imaging/io/core/ieformats.h"
#include "imaging/views/thumbnails/imgmview.h"
#include "imaging/views/thumbnails/imgmview_testing.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/threads.h"

namespace {

// A format whose reader holds its load until the test opens the gate: a
// loader that does not finish by itself.
TSimpleEvent& Gate() {
  static TSimpleEvent gate;
  return gate;
}
constexpr int32_t fcGated = 1100;

void GatedRead(TStream*, TIEBitmap*, TIOParamsVals&, TIECodecProgress& Progress, bool) {
  Gate().WaitFor();
  IESetAborting(Progress);
}

std::string WriteGated(TTestTempDir& Dir, const std::string& Name) {
  if (IEFindFormatByType(fcGated) == nullptr) {
    TIEFormatRecord r;
    r.FileType = fcGated;
    r.FullName = "Gated test format";
    r.Extensions = "GATE";
    r.ReadProc = GatedRead;
    IERegisterFormat(r);
  }
  Gate().ResetEvent();
  const std::string path = Dir.File(Name);
  std::ofstream(path, std::ios::binary) << "held";
  return path;
}

// Records on which thread pictures are stored and the most loaders seen at
// once.
class TProbeView : public TImgMView {
 public:
  using TImgMView::TImgMView;
  void SetImageBitmap(int32_t Index, TIEBitmap* Bitmap) override {
    if (!IsMainThread()) ++OffMainThread;
    ++Stores;
    MaxRunning = std::max(MaxRunning, RunningLoaderCount());
    TImgMView::SetImageBitmap(Index, Bitmap);
  }
  int32_t OffMainThread = 0;
  int32_t Stores = 0;
  int32_t MaxRunning = 0;
};

class ImgMViewAsync : public TImgMViewTest {
 public:
  TProbeView* MakeProbe(int32_t W, int32_t H) {
    auto* view = new TProbeView(Form.get());
    view->SetBorderStyle(TBorderStyle::bsNone);
    view->SetBounds(0, 0, W, H);
    view->SetParent(Form.get());
    ShowForm();
    return view;
  }
  // Serves the main thread until Done holds; the loads end on their own.
  template <class P>
  void Await(P Done) {
    while (!Done()) {
      Pump();
      std::this_thread::yield();
    }
  }
  bool AllHavePictures(TImgMView* V) {
    for (int32_t i = 0; i < V->GetImageCount(); ++i)
      if (!V->HasImagePicture(i)) return false;
    return true;
  }
};

TEST_F(ImgMViewAsync, PoolLoadsEveryFileAndStoresOnTheMainThread) {
  std::vector<std::string> files;
  const char* names[] = {"a.png", "b.bmp", "c.jpg", "d.png", "e.tif", "f.bmp", "g.png"};
  for (int32_t i = 0; i < 7; ++i) files.push_back(WriteImage(names[i], 40 + i * 10, 30, uint8_t(i * 30)));
  // No reader claims the name and the content is nobody's: no load event at all.
  files.push_back(Dir.File("h.zzz"));
  std::ofstream(files.back(), std::ios::binary) << "not an image at all";

  TProbeView* v = MakeProbe(400, 60);
  v->SetThreadPoolSize(2);
  v->SetStoreType(TIEStoreType::ietThumb);
  v->SetThumbWidth(40);
  v->SetThumbHeight(40);
  for (int32_t i = 0; i < 8; ++i) {
    v->InsertImage(i);
    v->SetImageFileName(i, files[static_cast<size_t>(i)]);
  }
  for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(v->IsImageVisible(i)) << i;
  for (int32_t i = 0; i < 8; ++i) EXPECT_TRUE(v->QueueImage(i)) << i;
  EXPECT_TRUE(v->QueueImage(3)) << "already queued or running";
  EXPECT_LE(v->QueuedCount(), 8);
  Await([&] { return AllHavePictures(v) && v->RunningLoaderCount() == 0; });
  EXPECT_EQ(v->OffMainThread, 0);
  EXPECT_EQ(v->Stores, 8) << "each image stored once";
  EXPECT_LE(v->MaxRunning, 2);
  EXPECT_EQ(v->QueuedCount(), 0);
  TIEBitmap* first = v->GetImageBitmap(0);
  EXPECT_EQ(first->Width(), 40);
  EXPECT_EQ(first->Height(), 30);
  v->ReleaseImageBitmap(first, false);
  EXPECT_EQ(v->GetImageOriginalWidth(6), 100);
  // The unknown file got the placeholder: white with the blue mark.
  TIEBitmap* wrong = v->GetImageBitmap(7);
  EXPECT_EQ(wrong->Width(), 40);
  EXPECT_EQ(wrong->PixelRGB(0, 0)->r, 255);
  v->ReleaseImageBitmap(wrong, false);
  EXPECT_TRUE(v->QueueImage(0)) << "an image with a picture needs nothing";
  EXPECT_EQ(v->QueuedCount(), 0);
}

TEST_F(ImgMViewAsync, InvisibleImagesAreNotLoaded) {
  const std::string png = WriteImage("a.png", 20, 20);
  TProbeView* v = MakeProbe(120, 60);
  v->SetThreadPoolSize(1);
  for (int32_t i = 0; i < 3; ++i) {
    v->InsertImage(i);
    v->SetImageFileName(i, png);
  }
  EXPECT_TRUE(v->QueueImage(0));
  EXPECT_TRUE(v->QueueImage(2));  // at 212: outside, dropped by the next look
  Await([&] {
    return v->HasImagePicture(0) && v->HasImagePicture(1) && v->RunningLoaderCount() == 0 && v->QueuedCount() == 0;
  });
  EXPECT_FALSE(v->HasImagePicture(2));
}

TEST_F(ImgMViewAsync, StopAllWaitsBoundedForALoaderThatDoesNotFinish) {
  const std::string held = WriteGated(Dir, "stuck.gate");
  TProbeView* v = MakeProbe(300, 120);
  v->InsertImage(0);
  v->SetImageFileName(0, held);
  ASSERT_TRUE(v->QueueImage(0));
  Await([&] { return v->RunningLoaderCount() == 1; });
  const uint64_t before = Clock().GetTickCount64();
  v->StopAll();
  EXPECT_GE(Clock().GetTickCount64() - before, 1000u);
  EXPECT_EQ(v->RunningLoaderCount(), 1) << "StopAll frees no loader itself";
  Gate().SetEvent();
  Await([&] { return v->RunningLoaderCount() == 0; });
  EXPECT_EQ(v->Stores, 0) << "a cancelled load never stores";
  EXPECT_FALSE(v->HasImagePicture(0));
}

TEST_F(ImgMViewAsync, ListEditsCancelRunningLoads) {
  const std::string held = WriteGated(Dir, "slow.gate");
  TProbeView* v = MakeProbe(300, 120);
  v->InsertImage(0);
  v->SetImageFileName(0, held);
  ASSERT_TRUE(v->QueueImage(0));
  Await([&] { return v->RunningLoaderCount() == 1; });
  // The load for image 0 must not land on the image that moves there.
  v->InsertImage(0);
  Gate().SetEvent();
  Await([&] { return v->RunningLoaderCount() == 0; });
  EXPECT_FALSE(v->HasImagePicture(0)) << "the new image has no file: nothing may land on it";
  delete v;  // destruction with the starter idle
}

TEST_F(ImgMViewAsync, DestroyWhileLoading) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < 4; ++i)
    files.push_back(WriteImage(std::string("p").append(std::to_string(i)).append(".png"), 300, 300));
  TProbeView* v = MakeProbe(500, 120);
  v->SetThreadPoolSize(3);
  for (int32_t i = 0; i < 4; ++i) {
    v->InsertImage(i);
    v->SetImageFileName(i, files[static_cast<size_t>(i)]);
    v->QueueImage(i);
  }
  delete v;  // loaders cancelled and waited for; nothing stored afterwards
  Pump();
}

// The placeholder's handler of a background load freeing the view: the
// notice ends there, touching nothing of the view (ASan), and the starter
// and the loaders go with it.
TEST_F(ImgMViewAsync, APlaceholderHandlerFreeingTheViewEndsTheNotice) {
  const std::string bad = Dir.File("h.zzz");
  std::ofstream(bad, std::ios::binary) << "not an image at all";
  TProbeView* v = MakeProbe(400, 60);
  v->SetThreadPoolSize(2);
  v->InsertImage(0);
  v->SetImageFileName(0, bad);
  int32_t calls = 0;
  v->OnWrongImage = [&calls, v](TObject*, TIEBitmap*, int32_t, bool&) {
    if (++calls == 1) delete v;
  };
  EXPECT_TRUE(v->QueueImage(0));
  Await([&] { return calls > 0; });
  Pump();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Form->ControlCount(), 0);
}

// A handler on the view's thread that frees the view while the starter
// wants the lock: the handler runs without it, so the free does not wait
// forever for the starter (nor, under ASan, touch the view after).
TEST_F(ImgMViewAsync, AHandlerFreeingTheViewWhileTheStarterRunsEndsThere) {
  const std::string png = WriteImage("s.png", 20, 20);
  struct TCase {
    const char* Name;
    std::function<void(TProbeView*, std::function<void()>)> Hook;
    std::function<void(TProbeView*)> Drive;
  };
  const TCase cases[] = {
      {"OnImageIDRequest",
       [](TProbeView* V, std::function<void()> Free) {
         V->SetImageID(0, 7);
         V->OnImageIDRequest = [Free](TObject*, int32_t, TBitmap*&) { Free(); };
       },
       [](TProbeView* V) { EXPECT_EQ(V->GetImageBitmap(0), nullptr); }},
      {"OnBeforeImageDraw",
       [](TProbeView* V, std::function<void()> Free) {
         V->OnBeforeImageDraw = [Free](TObject*, int32_t, int32_t, int32_t, TCanvas*) { Free(); };
       },
       [](TProbeView* V) {
         TBitmap target;
         target.SetPixelFormat(TPixelFormat::pf24bit);
         target.SetSize(400, 60);
         EXPECT_FALSE(V->PaintVisibleThumbnails(&target));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TProbeView* v = MakeProbe(400, 60);
    v->SetThreadPoolSize(1);
    v->InsertImage(0);
    v->InsertImage(1);
    v->SetImageFileName(1, png);
    // The starter has run once and waits to be woken.
    ASSERT_TRUE(v->QueueImage(1));
    Await([&] { return v->HasImagePicture(1) && v->RunningLoaderCount() == 0; });
    int32_t calls = 0;
    c.Hook(v, [this, &calls, v] {
      if (++calls > 1) return;
      // Woken, the starter sleeps (on the virtual clock) and then takes the
      // lock; the view goes once it is past its sleep.
      const uint64_t before = Clock().GetTickCount64();
      v->QueueImage(1);
      while (Clock().GetTickCount64() < before + 50) std::this_thread::yield();
      for (int32_t i = 0; i < 100; ++i) std::this_thread::yield();
      delete v;
    });
    c.Drive(v);
    Pump();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Form->ControlCount(), 0);
  }
}

}  // namespace
