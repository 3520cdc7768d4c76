// SPDX-License-Identifier: GPL-3.0-or-later
// A worker object on a thread of its own, so that long work (reading the
// store, making sound, judging a recording) never holds up the window.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

namespace worker_thread_detail {
// ThreadSanitizer cannot see inside Qt, which is not built for it: the order
// a finished thread and QThread::wait() give each other is told to it here.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
inline void Acquire(void* addr) { __tsan_acquire(addr); }
inline void Release(void* addr) { __tsan_release(addr); }
#else
inline void Acquire(void*) {}
inline void Release(void*) {}
#endif

// Runs the worker's event loop; when the loop ends, deletes the worker on
// this thread, before the thread counts as finished.
class WorkerThread : public QThread {
 public:
  WorkerThread(QObject* owner, QObject* worker) : QThread(owner), worker_(worker) {}

 protected:
  void run() override {
    exec();
    delete worker_;
    Release(this);
  }

 private:
  QObject* worker_;
};
}  // namespace worker_thread_detail

// Starts a thread owned by `owner` and moves `worker` (without a parent) onto
// it; the worker is deleted on that thread when it stops. Work queued to the
// worker before this call is done first, as soon as the thread runs. The
// owner's destructor calls StopWorkerThread.
inline QThread* StartWorkerThread(QObject* owner, QObject* worker, const QString& name) {
  auto* thread = new worker_thread_detail::WorkerThread(owner, worker);
  thread->setObjectName(name);
  worker->moveToThread(thread);
  thread->start();
  return thread;
}

// Ends the thread's event loop and waits until its worker is deleted: all
// the worker did is then done, for the caller to see.
inline void StopWorkerThread(QThread* thread) {
  thread->quit();
  thread->wait();
  worker_thread_detail::Acquire(thread);
}
