// SPDX-License-Identifier: GPL-3.0-or-later
// Verdicts drawn on the staffs: the learner's contour in the slot's own
// picture, green when right and red when wrong, with the notes still there.
#include <QAction>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/record_feature.h"
#include "window_test_util.h"

namespace tonestaff::testing {
namespace {

bool IsGreen(QRgb p) { return qGreen(p) > 120 && qRed(p) < 90 && qBlue(p) < 90; }
bool IsRed(QRgb p) { return qRed(p) > 160 && qGreen(p) < 90 && qBlue(p) < 90; }

template <typename Pred>
int Count(const QImage& img, const QRect& area, Pred pred) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += pred(img.pixel(x, y));
  return n;
}

HeardSyllable Syllable(int expected, int heard, double fromLevel, double toLevel) {
  HeardSyllable h;
  h.expected = expected;
  h.heard = heard;
  h.right = expected == heard;
  h.voiced = true;
  h.startS = 0.2;
  h.endS = 0.5;
  for (int i = 0; i <= 30; ++i) h.contour.push_back({0.2 + i * 0.01, fromLevel + (toLevel - fromLevel) * i / 30});
  if (!h.right) h.fixes = tonestaff::kFallFurther;
  return h;
}

TEST(RecordFeature, DrawsEachContourOnTheStaffLinesOverItsNotes) {
  RecordedErrors errors;
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.form().Edit1->setText(Q("媽罵"));
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  auto* feature = window.findChild<RecordFeature*>();
  ASSERT_NE(feature, nullptr);
  const QImage before1 = Rgb(window.form().Img[0]->picture());
  const QImage before2 = Rgb(window.form().Img[1]->picture());

  RecordResult result;
  result.samples.assign(8000, 0.0f);
  result.heard = {Syllable(1, 1, 5, 5), Syllable(4, 3, 2, 1)};
  feature->showResult(result);

  const QImage after1 = Rgb(window.form().Img[0]->picture());
  const QImage after2 = Rgb(window.form().Img[1]->picture());
  // Tone 1 said right: green along the top line (level 5, y 21), from left to right.
  EXPECT_GT(Count(after1, QRect(6, 19, 69, 5), IsGreen), 60);
  EXPECT_EQ(Count(after1, QRect(0, 30, 80, 50), IsGreen), 0);
  EXPECT_EQ(Count(after1, QRect(0, 0, 80, 80), IsRed), 0);
  // Tone 4 said as 21: red from the fourth line (y 51) down to the bottom one (y 61).
  EXPECT_GT(Count(after2, QRect(4, 48, 8, 6), IsRed), 3);
  EXPECT_GT(Count(after2, QRect(68, 58, 8, 6), IsRed), 3);
  EXPECT_EQ(Count(after2, QRect(0, 0, 80, 80), IsGreen), 0);
  // The target notes stay: most of their ink is still there.
  const QRect head1(15, 23, 11, 7), head2(19, 23, 10, 7);
  EXPECT_GE(InkCount(after1, head1), InkCount(before1, head1) * 8 / 10);
  EXPECT_GE(InkCount(after2, head2), InkCount(before2, head2) * 8 / 10);
  // Verdicts: a tooltip per slot and the summary in the status line.
  EXPECT_EQ(window.form().Img[1]->toolTip(), QStringLiteral("heard tone 3: fall further"));
  EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(QStringLiteral("1 of 2 right"))) <<
      window.statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("actionPlayMine"))->isEnabled());

  // A second result on the same line replaces the first drawing.
  result.heard = {Syllable(1, 4, 5, 1)};
  feature->showResult(result);
  const QImage again = Rgb(window.form().Img[0]->picture());
  EXPECT_EQ(Count(again, QRect(0, 0, 80, 80), IsGreen), 0);
  EXPECT_GT(Count(again, QRect(0, 0, 80, 80), IsRed), 20);
  EXPECT_TRUE(errors.messages.isEmpty());
}

TEST(RecordFeature, RecordingNeedsALineToSay) {
  RecordedErrors errors;
  MainWindow window;
  window.form().Edit1->setText(QString());
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  window.findChild<QAction*>(QStringLiteral("actionRecord"))->trigger();
  auto* feature = window.findChild<RecordFeature*>();
  EXPECT_FALSE(feature->recording());
  // Either there is no input at all, or there is nothing to say.
  const QString status = window.statusBar()->currentMessage();
  EXPECT_TRUE(status.startsWith(QStringLiteral("No input device")) || status.startsWith(QStringLiteral("Type a line")))
      << status.toStdString();
}

}  // namespace
}  // namespace tonestaff::testing
