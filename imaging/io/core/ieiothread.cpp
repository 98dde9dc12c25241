/*
 * Runs each asynchronous operation on its own TThread, listed in a TIEIOThreadList whose vectors
 * are guarded by one mutex. Start lists a worker before starting it. The worker records its id,
 * runs the method while catching every exception, then moves itself from FRunning to FFinished and
 * signals the condition variable. Finished workers are deleted, which joins them, by Reap from the
 * next Start or from Wait, never from the worker itself.
 */
#include "imaging/io/core/ieiothread.h"
#include "platform/rtl/scopeguard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

TIEIOThread::TIEIOThread(TIEIOThreadList* AList, std::function<void()> AMethod, bool AAbortable)
    : TThread(true), Abortable(AAbortable), FList(AList), FMethod(std::move(AMethod)) {}

TIEIOThread::~TIEIOThread() {
  // Execute uses this object's members: stop here, not in the base.
  if (Started()) WaitFor();
}

void TIEIOThread::Execute() {
  FList->Started(this);
  bool raised = false;
  try {
    FMethod();
  } catch (...) {
    raised = true;
  }
  FList->Ended(this, raised);
}

// No EachPass: blocks on the condition variable until no worker is listed.
TIEIOThreadList::~TIEIOThreadList() { Wait({}); }

void TIEIOThreadList::Start(std::function<void()> Method, bool Abortable) {
  // Joins the workers that finished since the last Start or Wait.
  Reap();
  auto thread = std::make_unique<TIEIOThread>(this, std::move(Method), Abortable);
  {
    std::lock_guard<std::mutex> lk(FLock);
    // Listed before it starts, so Count and Wait see it as soon as Start returns, and Ended's
    // erase always finds it.
    FRunning.push_back(thread.get());
  }
  {
    // If Start raises, the entry is removed and the unique_ptr deletes the thread; ownership
    // passes to the list only after a successful start.
    auto cleanup = ScopeFail([&] {
      std::lock_guard<std::mutex> lk(FLock);
      FRunning.erase(std::find(FRunning.begin(), FRunning.end(), thread.get()));
    });
    thread->Start();
  }
  thread.release();  // owned by the list from here on (FRunning, then FFinished)
}

void TIEIOThreadList::Started(TIEIOThread* Thread) {
  std::lock_guard<std::mutex> lk(FLock);
  Thread->ThreadId = GetCurrentThreadId();
}

void TIEIOThreadList::Ended(TIEIOThread* Thread, bool Raised) {
  if (Raised) {
    // Reported on stderr: there is no debugger output channel to write to.
    std::fputs("Exception in TIEIOThread.Execute\n", stderr);
    // Runs on the worker, outside the lock.
    if (FOnException) FOnException();
  }
  std::lock_guard<std::mutex> lk(FLock);
  // The thread object is still returning from Execute here; Reap's delete joins it later.
  FRunning.erase(std::find(FRunning.begin(), FRunning.end(), Thread));
  FFinished.emplace_back(Thread);
  FChanged.notify_all();
}

bool TIEIOThreadList::InWorkerThread() {
  const TThreadID self = GetCurrentThreadId();
  std::lock_guard<std::mutex> lk(FLock);
  // A worker that has not yet reached Started has ThreadId 0 and matches no caller.
  return std::any_of(FRunning.begin(), FRunning.end(), [&](TIEIOThread* t) { return t->ThreadId == self; });
}

int32_t TIEIOThreadList::Count() {
  std::lock_guard<std::mutex> lk(FLock);
  return static_cast<int32_t>(FRunning.size());
}

void TIEIOThreadList::Wait(const std::function<void()>& EachPass, bool OnlyAbortable) {
  // Evaluated under the lock. With OnlyAbortable it is false when the list is empty or when any
  // listed worker stores.
  const auto mayPass = [&] {
    return !OnlyAbortable || (!FRunning.empty() && std::all_of(FRunning.begin(), FRunning.end(),
                                                               [](const TIEIOThread* t) { return t->Abortable; }));
  };
  {
    std::unique_lock<std::mutex> lk(FLock);
    for (;;) {
      if (EachPass && mayPass()) EachPass();
      if (FRunning.empty()) break;
      if (EachPass)
        // Wake up now and then to raise the flag again.
        FChanged.wait_for(lk, std::chrono::milliseconds(2));
      else
        FChanged.wait(lk);
    }
  }
  // Joining happens after the lock is released.
  Reap();
}

void TIEIOThreadList::Reap() {
  std::vector<std::unique_ptr<TIEIOThread>> done;
  {
    std::lock_guard<std::mutex> lk(FLock);
    // The finished workers are taken out under the lock and joined outside it, so Started and
    // Ended on other workers are not held up by the joins.
    done.swap(FFinished);
  }
  done.clear();  // joins each
}
