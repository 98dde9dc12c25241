/*
 * Tests of the threads unit, run on the test program's main thread: TLambdaThread wraps a body so
 * each test can define Execute inline, and PumpUntil drives CheckSynchronize when a request must
 * run after WaitFor has returned. The cases cover main-thread identity, Synchronize and Queue
 * (order, exceptions, dropping), WakeMainThread, OnTerminate and FreeOnTerminate, the start and
 * destroy life cycle, critical sections and events. Main-thread-only state is left unguarded
 * because only Synchronize or Queue methods, run by the main thread, touch it.
 */
#include "platform/rtl/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/patience_testing.h"

namespace {

// A thread running a given body; the body gets the thread for Synchronize etc.
class TLambdaThread : public TThread {
 public:
  using TBody = std::function<void(TLambdaThread&)>;
  // CreateSuspended = false alone does not start the thread; only Create or AfterConstruction
  // does.
  TLambdaThread(bool CreateSuspended, TBody Body) : TThread(CreateSuspended), FBody(std::move(Body)) {}
  // A FreeOnTerminate thread is skipped: WaitFor raises EThread for it, and it is deleted on the
  // main thread once it has finished.
  ~TLambdaThread() override {
    // Execute uses FBody: stop before it goes.
    if (Started() && !FreeOnTerminate()) WaitUntilStopped();
    // Set last, so a test can observe the deletion, including a thread deleted from its own
    // OnTerminate.
    if (Destroyed) *Destroyed = true;
  }
  using TThread::SetReturnValue;
  // Optional pointer to a flag owned by the test; null means no report.
  bool* Destroyed = nullptr;

 protected:
  void Execute() override { FBody(*this); }

 private:
  // Terminate only sets a flag the body may ignore; WaitFor on the main thread keeps serving
  // requests, so a body blocked in Synchronize still completes.
  void WaitUntilStopped() {
    Terminate();
    WaitFor();
  }
  TBody FBody;
};

// Runs CheckSynchronize until done() holds, or until the hang ceiling passes
// so that a broken implementation fails instead of hanging (a worker on a
// loaded machine may take seconds to be scheduled).
template <class F>
bool PumpUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(HangCeilingMs());
  while (!done() && std::chrono::steady_clock::now() < end) TThread::CheckSynchronize(50);
  // Answers the final state so the caller can ASSERT on it.
  return done();
}

}  // namespace

TEST(RtlThreads, MainThreadIdentity) {
  EXPECT_TRUE(IsMainThread());
  EXPECT_EQ(MainThreadID.load(), GetCurrentThreadId());
  std::atomic<bool> workerIsMain{true};
  std::atomic<TThreadID> workerId{0};
  TLambdaThread t(true, [&](TLambdaThread&) {
    workerIsMain = IsMainThread();
    workerId = GetCurrentThreadId();
  });
  t.Start();
  t.WaitFor();
  EXPECT_FALSE(workerIsMain);
  EXPECT_NE(workerId.load(), GetCurrentThreadId());
  EXPECT_EQ(t.ThreadID(), workerId.load());
  // Nothing is pending and the timeout is 0, so it answers false without waiting.
  EXPECT_FALSE(TThread::CheckSynchronize(0));  // nothing pending
}

TEST(RtlThreads, SynchronizeRunsWhileMainThreadWaits) {
  std::vector<int> seen;  // touched by the main thread only
  bool allOnMain = true;
  String caught;
  TLambdaThread t(true, [&](TLambdaThread& self) {
    for (int i = 0; i < 20; ++i)
      self.Synchronize([&, i] {
        allOnMain = allOnMain && IsMainThread();
        seen.push_back(i);
      });
    // An exception of the synchronized method comes back to the worker.
    try {
      // The exception is stored in the waiter and raised again in the worker, so FatalException
      // stays null.
      self.Synchronize([] { throw EConvertError("bad value"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
    self.SetReturnValue(42);
  });
  t.Start();
  // WaitFor serves all 21 requests while waiting, then answers the value the body set.
  EXPECT_EQ(t.WaitFor(), 42);
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(caught, "bad value");
  EXPECT_EQ(t.FatalException(), nullptr);
}

TEST(RtlThreads, ManyWorkersSynchronizeWhileMainWaitsForEach) {
  int counter = 0;  // main thread only
  std::vector<std::unique_ptr<TLambdaThread>> workers;
  for (int w = 0; w < 4; ++w)
    workers.push_back(std::make_unique<TLambdaThread>(true, [&](TLambdaThread& self) {
      for (int i = 0; i < 25; ++i) self.Synchronize([&] { ++counter; });
    }));
  for (auto& w : workers) w->Start();
  // While waiting for the first worker, the main thread serves requests of all four, so none of
  // them stalls; 4 × 25 gives 100.
  for (auto& w : workers) w->WaitFor();
  EXPECT_EQ(counter, 100);
}

TEST(RtlThreads, QueueKeepsOrderAcrossQueueAndSynchronize) {
  std::vector<int> order;
  std::atomic<bool> queuedAfterSync{false};
  TLambdaThread t(true, [&](TLambdaThread& self) {
    for (int i = 0; i < 50; ++i) self.Queue([&order, i] { order.push_back(i); });
    // Synchronize waits behind everything queued before it.
    self.Synchronize([&] { queuedAfterSync = order.size() == 50; });
    for (int i = 50; i < 60; ++i) self.Queue([&order, i] { order.push_back(i); });
  });
  t.Start();
  t.WaitFor();
  // WaitFor returns when Execute has returned; the last ten queued requests may still be pending.
  PumpUntil([&] { return order.size() == 60; });
  ASSERT_EQ(order.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_TRUE(queuedAfterSync);

  // On the main thread a queued method runs at once.
  bool ran = false;
  // A null thread is accepted; on the main thread the method runs at once.
  TThread::Queue(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(RtlThreads, QueuedRequestsOfAThreadCanBeDropped) {
  TSimpleEvent queued;
  std::vector<String> ran;
  TLambdaThread t(true, [&](TLambdaThread& self) {
    self.Queue([&] { ran.push_back("mine"); });
    TThread::Queue(nullptr, [&] { ran.push_back("anonymous"); });
    self.Queue([&] { ran.push_back("mine again"); });
    queued.SetEvent();
  });
  t.Start();
  // The event ensures all three requests are queued before they are dropped.
  ASSERT_EQ(queued.WaitFor(HangCeilingMs()), TWaitResult::wrSignaled);
  // Only requests whose thread is &t and that have no waiter go; the one queued for null stays.
  TThread::RemoveQueuedEvents(&t);
  t.WaitFor();
  PumpUntil([&] { return !ran.empty(); });
  EXPECT_EQ(ran, (std::vector<String>{"anonymous"}));
}

TEST(RtlThreads, WakeMainThreadIsCalledForEveryRequest) {
  std::atomic<int> wakes{0};
  WakeMainThread = [&] { ++wakes; };
  TLambdaThread t(true, [](TLambdaThread& self) {
    self.Queue([] {});
    self.Synchronize([] {});
  });
  t.Start();
  t.WaitFor();
  // Cleared before wakes, which the global callback refers to, goes out of scope.
  WakeMainThread = nullptr;
  // One call per pushed request: Queue and Synchronize push one each, and ThreadProc pushes none
  // without OnTerminate or FreeOnTerminate.
  EXPECT_EQ(wakes.load(), 2);
}

TEST(RtlThreads, CheckSynchronizeOffTheMainThreadRaises) {
  std::atomic<bool> raised{false};
  TLambdaThread t(true, [&](TLambdaThread&) {
    try {
      TThread::CheckSynchronize();
    } catch (const EThread&) {
      // Caught inside the body, so FatalException stays null.
      raised = true;
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(raised);
}

TEST(RtlThreads, FreeOnTerminateRunsOnTerminateThenDeletesOnMainThread) {
  std::vector<String> events;  // main thread only
  bool destroyed = false;
  // Allocated with new because FinishOnMainThread deletes it.
  auto* t = new TLambdaThread(true, [](TLambdaThread& self) { self.SetReturnValue(7); });
  t->Destroyed = &destroyed;
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TThread* sender) {
    events.push_back(IsMainThread() ? "terminate on main" : "terminate elsewhere");
    events.push_back("return " + std::to_string(sender->ReturnValue()));
  };
  t->Start();
  // WaitFor raises at once; nothing has been waited for.
  EXPECT_THROW(t->WaitFor(), EThread);  // it would free itself under the waiter
  // The pump runs FinishOnMainThread: OnTerminate first (ReturnValue still readable), then delete
  // this.
  ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
  EXPECT_EQ(events, (std::vector<String>{"terminate on main", "return 7"}));
}

// An OnTerminate that deletes its own thread ends the termination there:
// nothing of the thread is touched after it (ASan).
TEST(RtlThreads, OnTerminateMayDeleteItsOwnThread) {
  bool destroyed = false;
  auto* t = new TLambdaThread(true, [](TLambdaThread&) {});
  t->Destroyed = &destroyed;
  t->OnTerminate = [&destroyed](TThread* sender) {
    // The destructor marks FDeletedMark, so FinishOnMainThread touches nothing of the freed object
    // after the handler returns.
    delete sender;
    EXPECT_TRUE(destroyed);
  };
  t->Start();
  ASSERT_TRUE(PumpUntil([&] { return destroyed; }));
}

TEST(RtlThreads, WaitForOnMainThreadIncludesOnTerminate) {
  bool terminated = false;
  TLambdaThread t(true, [](TLambdaThread&) {});
  t.OnTerminate = [&](TThread*) { terminated = true; };
  t.Start();
  // ThreadProc sets FTerminationPending before FFinished, and the main-thread wait loops on both,
  // so OnTerminate has run when WaitFor returns.
  t.WaitFor();
  EXPECT_TRUE(terminated);
  EXPECT_TRUE(t.Finished());
}

TEST(RtlThreads, ExceptionOfExecuteIsKeptInFatalException) {
  bool terminated = false;
  TLambdaThread t(true, [](TLambdaThread&) { throw EConvertError("worker failed"); });
  t.OnTerminate = [&](TThread*) { terminated = true; };
  t.Start();
  // WaitFor does not raise the stored exception; OnTerminate still runs.
  t.WaitFor();
  EXPECT_TRUE(terminated);
  ASSERT_NE(t.FatalException(), nullptr);
  try {
    std::rethrow_exception(t.FatalException());
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "worker failed");
  }
}

TEST(RtlThreads, LifeCycleStartSuspendedAndDestroy) {
  std::atomic<int> runs{0};
  auto body = [&](TLambdaThread&) { ++runs; };
  {
    // Never started: neither destructor waits or joins.
    TLambdaThread never(true, body);  // suspended, never started: destroyable
    EXPECT_THROW(never.WaitFor(), EThread);
  }
  {
    TLambdaThread notSuspended(false, body);  // waits for Start without the factory
    EXPECT_FALSE(notSuspended.Started());
  }
  EXPECT_EQ(runs.load(), 0);

  std::unique_ptr<TLambdaThread> created(TThread::Create<TLambdaThread>(false, body));
  EXPECT_TRUE(created->Started());
  created->WaitFor();
  // FStarted stays true after the thread finishes, so Start raises again.
  EXPECT_THROW(created->Start(), EThread);
  EXPECT_EQ(runs.load(), 1);

  std::unique_ptr<TLambdaThread> suspended(TThread::Create<TLambdaThread>(true, body));
  EXPECT_FALSE(suspended->Started());
  suspended->Resume();
  // Resume starts only a thread that has not started.
  suspended->Resume();  // already running: nothing
  suspended->WaitFor();
  EXPECT_EQ(runs.load(), 2);

  // A thread terminated before it runs does not execute.
  TLambdaThread early(true, body);
  // ThreadProc checks FTerminated before Execute, so the body never runs and runs stays 2.
  early.Terminate();
  early.Start();
  early.WaitFor();
  EXPECT_EQ(runs.load(), 2);
}

namespace {
// Execute touches nothing of a derived class, so the base destructor alone may
// stop it.
class TSpinner : public TThread {
 public:
  TSpinner(TSimpleEvent& Running, bool& Terminated) : TThread(true), FRunning(Running) {
    // Runs inside ~TThread, so it must not touch this object's own members.
    OnTerminate = [&Terminated](TThread*) { Terminated = true; };
  }

 protected:
  void Execute() override {
    // Signals only once Execute runs; a thread terminated before then would skip Execute
    // altogether.
    FRunning.SetEvent();
    while (!Terminated()) std::this_thread::yield();
  }

 private:
  TSimpleEvent& FRunning;
};
}  // namespace

TEST(RtlThreads, DestroyingARunningThreadTerminatesAndWaits) {
  TSimpleEvent running;
  bool terminated = false;
  auto* t = new TSpinner(running, terminated);
  t->Start();
  // Waiting here ensures delete stops a thread that is really inside Execute.
  ASSERT_EQ(running.WaitFor(HangCeilingMs()), TWaitResult::wrSignaled);
  // No derived destructor stops it, so ~TThread terminates, then waits on the main thread, serving
  // OnTerminate meanwhile.
  delete t;
  EXPECT_TRUE(terminated);
}

TEST(RtlThreads, CriticalSectionIsReentrant) {
  TCriticalSection cs;
  cs.Enter();
  cs.Acquire();  // the same thread again
  std::atomic<bool> otherGotIt{true};
  TLambdaThread probe(true, [&](TLambdaThread&) {
    // TryEnter from another thread fails while the main thread holds the lock, however often it
    // entered.
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  });
  probe.Start();
  probe.WaitFor();
  EXPECT_FALSE(otherGotIt);
  // Two leaves match the two entries; only then is the lock free for probe2.
  cs.Release();
  cs.Leave();
  TLambdaThread probe2(true, [&](TLambdaThread&) {
    otherGotIt = cs.TryEnter();
    if (otherGotIt) cs.Leave();
  });
  probe2.Start();
  probe2.WaitFor();
  EXPECT_TRUE(otherGotIt);
}

TEST(RtlThreads, EventsManualAndAutoReset) {
  TSimpleEvent manual;
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), TWaitResult::wrSignaled);  // stays set
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(1), TWaitResult::wrTimeout);

  TEvent autoReset(false, true);
  // An auto-reset wait consumes the signal, so the next wait times out.
  EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrTimeout);  // consumed

  // Across threads: a ping-pong of two auto-reset events.
  TEvent ping(false, false), pong(false, false);
  std::atomic<int> rounds{0};
  TLambdaThread t(true, [&](TLambdaThread&) {
    for (int i = 0; i < 100; ++i) {
      // With no time limit the wait answers only wrSignaled.
      if (ping.WaitFor() != TWaitResult::wrSignaled) return;
      ++rounds;
      pong.SetEvent();
    }
  });
  t.Start();
  for (int i = 0; i < 100; ++i) {
    // A signal set before the worker waits stays set until consumed, so no round is lost.
    ping.SetEvent();
    ASSERT_EQ(pong.WaitFor(HangCeilingMs()), TWaitResult::wrSignaled);
  }
  t.WaitFor();
  EXPECT_EQ(rounds.load(), 100);
}
