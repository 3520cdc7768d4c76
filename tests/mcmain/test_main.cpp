// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests run offscreen in a fixed locale, with one application
// object for all of them.
#include <clocale>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "C.UTF-8");
  // Settings the window keeps (history, reading standard) and its data (the
  // voice file) go to fresh directories, never the user's.
  QTemporaryDir config, data;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  std::setlocale(LC_ALL, "C.UTF-8");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tonestaff"));
  QLocale::setDefault(QLocale::c());
  return RUN_ALL_TESTS();
}
