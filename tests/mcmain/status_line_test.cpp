// SPDX-License-Identifier: GPL-3.0-or-later
// A long message in the status line at the window's default size: it ends
// in "…", the whole text is the tooltip, and "● Record" stays uncovered.
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "mcmain/main_window.h"
#include "mcmain/status_line.h"

namespace tonestaff {
namespace {

TEST(StatusLine, ALongVerdictEndsInAnEllipsisAndNeverCoversRecord) {
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto* line = qobject_cast<StatusLine*>(w.statusBar());
  ASSERT_NE(line, nullptr);
  auto* record = w.findChild<QPushButton*>(QStringLiteral("recordButton"));
  ASSERT_NE(record, nullptr);
  const QRect button = record->geometry();
  const QImage before = line->grab().toImage().copy(button);

  const QString verdict = QStringLiteral(
      "1 of 6 right: 不 heard as the fourth tone, start higher · 識 right · 時 heard as the third tone, rise from the "
      "start · 務 fall further · 銀 right · 行 heard as the first tone");
  w.showStatus(verdict);
  QCoreApplication::processEvents();
  EXPECT_EQ(line->currentMessage(), verdict);
  EXPECT_TRUE(line->shownText().endsWith(QChar(0x2026))) << line->shownText().toStdString();
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->shownText()), line->messageRect().width());
  EXPECT_LE(line->messageRect().right(), button.left());
  EXPECT_EQ(line->toolTip(), verdict);
  EXPECT_TRUE(record->isVisible());
  EXPECT_LE(record->geometry().right(), line->width()) << "the button stays inside the window";
  EXPECT_EQ(line->grab().toImage().copy(button), before) << "the message is drawn over the button";

  // A message that fits is drawn whole, with no tooltip.
  w.showStatus(QStringLiteral("7–12 of 20"));
  QCoreApplication::processEvents();
  EXPECT_EQ(line->shownText(), QStringLiteral("7–12 of 20"));
  EXPECT_TRUE(line->toolTip().isEmpty());
}

}  // namespace
}  // namespace tonestaff
