// SPDX-License-Identifier: GPL-3.0-or-later
// A worker object on a thread of its own, so that long work (reading the
// store, making sound) never holds up the window.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

// Starts a thread owned by `owner` and moves `worker` (without a parent) onto
// it; the worker is deleted on that thread when it finishes. The owner's
// destructor quits and waits for the thread.
inline QThread* StartWorkerThread(QObject* owner, QObject* worker, const QString& name) {
  auto* thread = new QThread(owner);
  thread->setObjectName(name);
  worker->moveToThread(thread);
  QObject::connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  thread->start();
  return thread;
}
