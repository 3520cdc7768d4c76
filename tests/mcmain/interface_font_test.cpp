// SPDX-License-Identifier: GPL-3.0-or-later
// Menus, the status line, tooltips and dialogs in a face with clear tone
// marks; the client area keeps its own fonts.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolTip>
#include <gtest/gtest.h>

#include "mcmain/interface_font.h"
#include "mcmain/main_window.h"

namespace tonestaff {
namespace {

TEST(InterfaceFont, SurroundingsUseTheClearFaceAndTheClientAreaKeepsItsFonts) {
  const QString family = QString::fromLatin1(InterfaceFontFamily());
  if (!QFontDatabase::families().contains(family)) GTEST_SKIP() << "fonts-noto-cjk is not installed";
  TForm1 alone;  // the client area as `render` draws it, without the window
  MainWindow w;
  EXPECT_EQ(QFontInfo(w.menuBar()->font()).family(), family);
  EXPECT_EQ(QFontInfo(w.viewMenu()->font()).family(), family);
  EXPECT_EQ(QFontInfo(w.statusBar()->font()).family(), family);
  EXPECT_EQ(QFontInfo(w.findChild<QPushButton*>(QStringLiteral("recordButton"))->font()).family(), family);
  EXPECT_EQ(QFontInfo(QToolTip::font()).family(), family);
  QMessageBox box(&w);
  box.ensurePolished();  // a widget takes its class's font when it is polished
  EXPECT_EQ(QFontInfo(box.font()).family(), family);

  for (QWidget* control : w.form().findChildren<QWidget*>()) {
    QWidget* twin = alone.findChild<QWidget*>(control->objectName());
    if (control->objectName().isEmpty() || !twin) continue;
    EXPECT_EQ(control->font(), twin->font()) << control->objectName().toStdString();
  }
}

}  // namespace
}  // namespace tonestaff
