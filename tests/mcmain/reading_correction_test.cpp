// SPDX-License-Identifier: GPL-3.0-or-later
// Correcting a reading in the window, offscreen, with a private data home:
// the right-click menu stays open, a saved correction changes the strip, the
// line the sound plays and the judge's expectation at once, survives a
// restart and is what `annotate --words` reads; bad lines of the list are
// named in the status line.
#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include "mcmain/learner.h"
#include "mcmain/main_window.h"
#include "mcmain/reading_choice.h"
#include "mcmain/reading_correction.h"
#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::Q;

class ReadingCorrectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    ProcessReadingChoice().userList = true;  // as the desktop window
  }
  void TearDown() override { ProcessReadingChoice().userList = false; }

  static Learner& LearnerOf(MainWindow& w) { return *w.findChild<Learner*>(QStringLiteral("learner")); }
  static void Type(MainWindow& w, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(w.form().Edit1, &commit);
    QTest::keyClick(w.form().Edit1, Qt::Key_Return);
  }
  static QString ListText() {
    QFile f(ReadingCorrection::ListPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // The slot's pinyin and tone as the strip shows them, "hang2".
  static std::string SlotReading(MainWindow& w, int slot) {
    const auto& s = w.form().Display().Slots()[static_cast<std::size_t>(slot)];
    return s.pinyin + std::to_string(s.tone);
  }

  QTemporaryDir data;
};

TEST_F(ReadingCorrectionTest, RightClickMenuStaysUntilEscape) {
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Type(w, Q("去銀行"));
  const QPoint onThird(21 + 2 * 80 + 40 - w.form().lbChinese->x(), 40);
  QContextMenuEvent click(QContextMenuEvent::Mouse, onThird, w.form().lbChinese->mapToGlobal(onThird));
  QCoreApplication::sendEvent(w.form().lbChinese, &click);
  QMenu* menu = LearnerOf(w).Correction()->Menu();
  ASSERT_NE(menu, nullptr);
  // The button is let go: the menu is still there.
  QTest::mouseRelease(w.form().lbChinese, Qt::RightButton, {}, onThird);
  QTest::qWait(50);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->actions().value(0)->text(), LearnerOf(w).PopupText(2));
  EXPECT_NE(menu->findChild<QAction*>(QStringLiteral("actionCorrectReading")), nullptr);
  QTest::keyClick(menu, Qt::Key_Escape);
  QTest::qWait(50);
  EXPECT_TRUE(LearnerOf(w).Correction()->Menu() == nullptr || !LearnerOf(w).Correction()->Menu()->isVisible());
}

TEST_F(ReadingCorrectionTest, ACorrectionShowsAtOnceSurvivesARestartAndIsWhatAnnotateReads) {
  {
    MainWindow w;
    Type(w, Q("去銀行"));
    ASSERT_EQ(SlotReading(w, 2), "hang2");
    Learner& learner = LearnerOf(w);
    const std::vector<tonestaff::CharReading> line = w.session().Line();
    // 行 only in 銀行: the word keeps 銀's reading as it is.
    ASSERT_TRUE(learner.Correction()->Save({line[1], line[2]}, 1, {"xing", 2}, true));
    EXPECT_EQ(ListText(), Q("銀行 yin2 xing2\n"));
    EXPECT_EQ(SlotReading(w, 2), "xing2") << "the strip and the judge's expectation";
    EXPECT_EQ(w.session().Line()[2].reading.CurPinyin, "xing") << "the line the sound plays";
    // 去 everywhere; the other entry stays.
    ASSERT_TRUE(learner.Correction()->Save({line[0]}, 0, {"qu", 3}, false));
    EXPECT_EQ(ListText(), Q("銀行 yin2 xing2\n去 qu3\n"));
    EXPECT_EQ(SlotReading(w, 0), "qu3");
  }
  MainWindow again;
  Type(again, Q("去銀行"));
  EXPECT_EQ(SlotReading(again, 0), "qu3");
  EXPECT_EQ(SlotReading(again, 2), "xing2");

  QProcess cli;
  cli.start(QStringLiteral(CLI_PATH), {QStringLiteral("annotate"), QStringLiteral("--words"), ReadingCorrection::ListPath()});
  cli.write(Q("去銀行\n").toUtf8());
  cli.closeWriteChannel();
  ASSERT_TRUE(cli.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), QStringLiteral("qu3 yin2 xing2"));
  // Without --words the command line reads the tables alone, whatever the user's list says.
  cli.start(QStringLiteral(CLI_PATH), {QStringLiteral("annotate")});
  cli.write(Q("去銀行\n").toUtf8());
  cli.closeWriteChannel();
  ASSERT_TRUE(cli.waitForFinished(30000));
  EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), QStringLiteral("qu4 yin2 hang2"));
}

TEST_F(ReadingCorrectionTest, BadLinesOfTheListAreNamedInTheStatusLine) {
  QDir().mkpath(QFileInfo(ReadingCorrection::ListPath()).absolutePath());
  QFile f(ReadingCorrection::ListPath());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Q("行 heng2\n銀行 yin2\n").toUtf8());
  f.close();
  MainWindow w;
  const QString status = w.statusBar()->currentMessage();
  EXPECT_TRUE(status.contains(QStringLiteral("words.txt:2"))) << status.toStdString();
  Type(w, Q("行"));
  EXPECT_EQ(SlotReading(w, 0), "heng2") << "the good line is read";
  EXPECT_NE(w.findChild<QAction*>(QStringLiteral("actionEditWordList")), nullptr);
}

}  // namespace
}  // namespace tonestaff
