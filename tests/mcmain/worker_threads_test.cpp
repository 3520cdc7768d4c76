// SPDX-License-Identifier: GPL-3.0-or-later
// The window's worker threads at work while the window goes on: recordings
// judged (and learned into the voice file) on the recording worker, and a
// worksheet laid out and written on its own thread, while the GUI thread
// draws and takes typing. Run under ThreadSanitizer (scripts/test-tsan) this
// shows a race on what the threads share.
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include "engine/listening/voice_file.h"
#include "mcmain/main_window.h"
#include "mcmain/record_feature.h"
#include "mcmain/worksheet_document.h"
#include "mcmain/worksheet_menu.h"
#include "test_util.h"
#include "window_test_util.h"

namespace tonestaff::testing {
namespace {

TEST(WindowThreads, RecordingsJudgedOnTheWorkerAreDrawnAndLearned) {
  QFile::remove(RecordFeature::VoiceFile());
  WriteVoiceFile(RecordFeature::VoiceFile().toStdString(), SpeakerRange{100, 160});
  {
    MainWindow window;
    auto* feature = ShowLine(window, "媽麻馬罵");
    ASSERT_NE(feature, nullptr);
    ASSERT_EQ(feature->requestForShownLine(false).expected.size(), 4u);
    QSignalSpy judged(feature, &RecordFeature::judged);
    const std::vector<float> line = Hummed({{230, 230}, {190, 290}, {180, 170}, {300, 185}});
    for (int i = 1; i <= 3; ++i) {
      feature->judgeOnWorker(line);
      // The window goes on meanwhile: the line is entered again and drawn.
      window.form().Edit1->setText(Q("媽麻馬罵"));
      QTest::keyClick(window.form().Edit1, Qt::Key_Return);
      window.repaint();
      ASSERT_TRUE(QTest::qWaitFor([&] { return judged.count() == i; }, 60000)) << "no verdict " << i;
      ASSERT_EQ(feature->verdicts().size(), 4u) << window.statusBar()->currentMessage().toStdString();
      EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("of 4 right")))
          << window.statusBar()->currentMessage().toStdString();
    }
    const auto voice = ReadVoiceFile(RecordFeature::VoiceFile().toStdString());
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->learnedCount, 3);
  }
  QFile::remove(RecordFeature::VoiceFile());
}

TEST(WindowThreads, AWorksheetIsWrittenOnItsThreadWhileTheWindowIsTyped) {
  std::string text;  // 30 pages of eight rows
  for (int i = 0; i < 240; ++i) text += "五線譜學聲調\n";
  TempDir dir;
  const QString pdf = QString::fromStdString((dir.path() / "threads.pdf").string());
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  WorksheetOptions options;
  options.title = QStringLiteral("threads");
  QPointer<QThread> running(WriteWorksheetInBackground(window.host(), WorksheetTextOf(text), options, pdf));
  window.form().Edit1->clear();
  QTest::keyClicks(window.form().Edit1, QStringLiteral("abc"));
  window.form().Edit1->setText(Q("不識時務"));
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  QElapsedTimer clock;
  for (clock.start(); running && clock.elapsed() < 120000;) QTest::qWait(20);
  ASSERT_FALSE(running) << "not written in 120 s";
  QTest::qWait(50);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Worksheet saved: threads.pdf (30 pages)"));
  EXPECT_TRUE(QFile::exists(pdf));
}

}  // namespace
}  // namespace tonestaff::testing
