// SPDX-License-Identifier: GPL-3.0-or-later
// The real capture path: a private PulseAudio server (pulse-capture.sh, a
// ctest fixture) has a named pipe as its default input. The test says a
// recorded syllable into the pipe at the pace of a microphone while the
// window records, and checks the verdict and the contour drawn on the staff.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "sound/sound_file.h"
#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/practice_window.h"
#include "progress/store.h"
#include "mcmain/record_feature.h"
#include "window_test_util.h"

namespace tonestaff::testing {
namespace {

// Writes the samples into the pipe in 10 ms blocks at real-time pace,
// framed by silence, as a microphone would deliver them.
void SayInto(const char* fifo, std::vector<float> samples) {
  const int fd = ::open(fifo, O_WRONLY);
  if (fd < 0) return;
  std::vector<float> all(kRecordRate / 5, 0.0f);
  all.insert(all.end(), samples.begin(), samples.end());
  all.resize(all.size() + kRecordRate * 3 / 2, 0.0f);
  constexpr std::size_t block = kRecordRate / 100;
  auto next = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at + block <= all.size(); at += block) {
    std::int16_t pcm[block];
    for (std::size_t i = 0; i < block; ++i) pcm[i] = static_cast<std::int16_t>(std::lround(all[at + i] * 32000));
    if (::write(fd, pcm, sizeof pcm) != static_cast<ssize_t>(sizeof pcm)) break;
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  ::close(fd);
}

TEST(RecordCapture, JudgesASyllableSaidIntoTheDefaultInput) {
  const char* fifo = std::getenv("TONESTAFF_CAPTURE_FIFO");
  ASSERT_NE(fifo, nullptr) << "run through ctest: the fixture starts the server";
  QStandardPaths::setTestModeEnabled(true);
  QFile::remove(RecordFeature::VoiceFile());

  RecordedErrors errors;
  MainWindow window;
  auto* feature = ShowLine(window, "麻");
  ASSERT_NE(feature, nullptr);
  const QImage staff = Rgb(window.form().Img[0]->picture());

  QSignalSpy judged(feature, &RecordFeature::judged);
  QTest::keyClick(&window, Qt::Key_F6);
  ASSERT_TRUE(feature->recording()) << window.statusBar()->currentMessage().toStdString();

  const std::vector<float> syllable = sound::ReadSoundForPitch(FIXTURE_SOURCE_DIR "/ma2.wav");
  std::thread mic(SayInto, fifo, syllable);
  const bool done = judged.wait(20000);
  mic.join();
  ASSERT_TRUE(done) << "no verdict; status: " << window.statusBar()->currentMessage().toStdString();
  EXPECT_FALSE(feature->recording());

  ASSERT_EQ(feature->verdicts().size(), 1u);
  const HeardSyllable& h = feature->verdicts()[0];
  EXPECT_EQ(h.expected, 2);
  EXPECT_EQ(h.heard, 2) << "fixes " << h.fixes;
  EXPECT_TRUE(h.right);
  // The contour is drawn in green into the slot's own picture, which was
  // the plain staff before, and it rises: its right end lies higher.
  const QImage drawn = Rgb(window.form().Img[0]->picture());
  int green = 0, leftY = 0, rightY = 0, leftN = 0, rightN = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      const QRgb p = drawn.pixel(x, y);
      if (!(qGreen(p) > 120 && qRed(p) < 90 && qBlue(p) < 90)) continue;
      EXPECT_NE(staff.pixel(x, y), p);
      ++green;
      if (x < 25) leftY += y, ++leftN;
      if (x > 55) rightY += y, ++rightN;
    }
  }
  EXPECT_GT(green, 40);
  ASSERT_GT(leftN, 0);
  ASSERT_GT(rightN, 0);
  EXPECT_GT(double(leftY) / leftN, double(rightY) / rightN + 5);
  std::cout << "verdict drawn " << feature->lastVerdictMs() << " ms after the recording stopped\n";
  EXPECT_TRUE(errors.messages.isEmpty());
}

// Say it in the practice window, through the same capture path: the word
// said is judged, and the answer stored is the one shown.
TEST(RecordCapture, SayItStoresTheVerdictShown) {
  const char* fifo = std::getenv("TONESTAFF_CAPTURE_FIFO");
  ASSERT_NE(fifo, nullptr) << "run through ctest: the fixture starts the server";
  QStandardPaths::setTestModeEnabled(true);
  QFile::remove(RecordFeature::VoiceFile());
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  QFile list(data.path() + "/words.txt");
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("麻\n");
  list.close();

  MainWindow window;
  window.findChild<QAction*>(QStringLiteral("actionSayIt"))->trigger();
  auto* practice = window.findChild<practice::PracticeWindow*>();
  ASSERT_NE(practice, nullptr);
  practice->start(practice::Drill::SayIt, practice::ItemSource::TextFile, {}, list.fileName());
  ASSERT_TRUE(QTest::qWaitFor([practice] { return practice->current() != nullptr; }, 20000));
  ASSERT_EQ(practice->current()->item.tones, std::vector<int>{2});

  QSignalSpy stored(practice, &practice::PracticeWindow::answerStored);
  QTest::keyClick(practice, Qt::Key_F6);
  std::thread mic(SayInto, fifo, sound::ReadSoundForPitch(FIXTURE_SOURCE_DIR "/ma2.wav"));
  const bool done = stored.wait(20000);
  mic.join();
  ASSERT_TRUE(done) << "nothing stored; status: " << practice->statusText().toStdString();
  ASSERT_EQ(practice->shown().size(), 1u);
  const practice::ShownAnswer& shown = practice->shown()[0];
  EXPECT_EQ(shown.answered, std::vector<int>{2});
  EXPECT_TRUE(shown.right);
  const auto rows = progress::Store::OpenReadOnly(progress::Store::DefaultPath()).All();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].drill, "say");
  EXPECT_EQ(rows[0].item, "麻");
  EXPECT_EQ(rows[0].answered, shown.answered);
  EXPECT_EQ(rows[0].right, shown.right);
}

}  // namespace
}  // namespace tonestaff::testing
