// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for the window's start: a bare Qt window of the same client
// size, which quits once it has painted its first frame.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(521, 336);
  struct FirstFrame : QObject {
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      return false;
    }
  } firstFrame;
  window.installEventFilter(&firstFrame);
  window.show();
  return QApplication::exec();
}
