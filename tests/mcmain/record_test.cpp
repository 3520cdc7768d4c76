// SPDX-License-Identifier: GPL-3.0-or-later
// Verdicts drawn on the staffs: the learner's contour in the slot's own
// picture, green when right and red when wrong, with the notes still there.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "engine/listening/voice_file.h"
#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/practice_window.h"
#include "mcmain/record_feature.h"
#include "mcmain/sound_player.h"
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
  auto* feature = ShowLine(window, "媽罵");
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

// The recording of a page is judged against the tones the model voice says
// for it, worked out on the whole line: a page's last character is not said
// as if the line ended there (一 before 定 is yí, 你 before 好 is ní).
TEST(RecordFeature, RecordingIsJudgedAgainstTheTonesTheStripShowsAndTheModelSays) {
  RecordedErrors errors;
  MainWindow window;
  auto* feature = window.findChild<RecordFeature*>();
  ASSERT_NE(feature, nullptr);
  struct Case {
    const char* line;
    std::vector<int> firstPage;
  } cases[] = {
      {"我們都很好一定", {3, 0, 1, 2, 3, 2}},
      {"大家來說說你好", {4, 1, 2, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    window.form().Edit1->setText(Q(c.line));
    QTest::keyClick(window.form().Edit1, Qt::Key_Return);
    EXPECT_EQ(feature->requestForShownLine(false).expected, c.firstPage);
    // The model voice says the same tones for the page (SlotSyllables).
    const SoundRequest model = SlotSyllables(window.session(), 0, 6);
    ASSERT_EQ(model.syllables.size(), c.firstPage.size());
    for (std::size_t k = 0; k < model.syllables.size(); ++k) EXPECT_EQ(model.syllables[k].tone, c.firstPage[k]) << k;
  }
  // The next page holds 好 alone, in the first slot.
  QTest::keyClick(window.form().Edit1, Qt::Key_PageDown);
  EXPECT_EQ(feature->requestForShownLine(false).expected, std::vector<int>{3});
  RecordResult result;
  result.heard = {Syllable(3, 3, 2, 4)};
  feature->showResult(result);
  EXPECT_EQ(window.form().Img[0]->toolTip(), QStringLiteral("tone 3"));
  EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(Q("1 of 1 right: 好"))) <<
      window.statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(errors.messages.isEmpty());
}

// A calibration whose voice file cannot be written says so; "saved" is said
// only of a file written whole.
TEST(RecordFeature, AVoiceFileThatCannotBeWrittenIsNotCalledSaved) {
  RecordedErrors errors;
  MainWindow window;
  auto* feature = window.findChild<RecordFeature*>();
  RecordResult result;
  result.calibrating = true;
  result.calibrated = SpeakerRange{100, 180};
  // A directory where the file should be.
  ASSERT_TRUE(QDir().mkpath(RecordFeature::VoiceFile()));
  feature->finishRecording(result);
  EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("could not be saved"))) <<
      window.statusBar()->currentMessage().toStdString();
  ASSERT_TRUE(QDir(RecordFeature::VoiceFile()).removeRecursively());
  feature->finishRecording(result);
  EXPECT_TRUE(window.statusBar()->currentMessage().endsWith(QStringLiteral("saved"))) <<
      window.statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(QFile::exists(RecordFeature::VoiceFile()));
  ASSERT_TRUE(QFile::remove(RecordFeature::VoiceFile()));
}

// A calibration in the voice file the window reads at start; removed again
// at the end, so that other tests start without one.
struct CalibratedVoice {
  explicit CalibratedVoice(SpeakerRange range) {
    QFile::remove(RecordFeature::VoiceFile());
    WriteVoiceFile(RecordFeature::VoiceFile().toStdString(), range);
  }
  ~CalibratedVoice() { QFile::remove(RecordFeature::VoiceFile()); }
  static std::optional<VoiceFile> Read() { return ReadVoiceFile(RecordFeature::VoiceFile().toStdString()); }
};

// The learner calibrated low (100-160 Hz) but speaks higher: each judged
// recording is learned into the voice file, and once enough were, the next
// one is judged with the range drawn towards the learned one. Silence
// teaches nothing.
TEST(RecordFeature, JudgedRecordingsTeachTheVoiceFileAndTheNextJudgementUsesIt) {
  // The window tests keep their data apart from the learner's.
  ASSERT_FALSE(RecordFeature::VoiceFile().startsWith(QDir::homePath() + QStringLiteral("/.local")))
      << RecordFeature::VoiceFile().toStdString();
  RecordedErrors errors;
  const CalibratedVoice calibrated(SpeakerRange{100, 160});
  MainWindow window;
  window.form().Edit1->setText(Q("媽麻馬罵"));
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  auto* feature = window.findChild<RecordFeature*>();
  ASSERT_NE(feature, nullptr);
  ASSERT_TRUE(feature->voice());
  EXPECT_DOUBLE_EQ(feature->voice()->lowHz, 100);

  const std::vector<float> line = Hummed({{230, 230}, {190, 290}, {180, 170}, {300, 185}});
  feature->finishRecording(AnalyseRecording(std::vector<float>(kRecordRate, 0.0f), feature->requestForShownLine(false)));
  EXPECT_EQ(CalibratedVoice::Read()->learnedCount, 0) << "silence is not learned from";

  for (int i = 1; i <= 5; ++i) {
    const RecordRequest request = feature->requestForShownLine(false);
    ASSERT_EQ(request.learnInto, RecordFeature::VoiceFile().toStdString());
    const RecordResult result = AnalyseRecording(line, request);  // the worker's part
    ASSERT_EQ(result.problem, RecordingProblem::kNone);
    feature->finishRecording(result);
    ASSERT_EQ(CalibratedVoice::Read()->learnedCount, i);
  }
  const VoiceFile file = *CalibratedVoice::Read();
  EXPECT_DOUBLE_EQ(file.range.lowHz, 100) << "the calibration stays";
  EXPECT_GT(file.learned.lowHz, 165);
  EXPECT_LT(file.learned.lowHz, 195);
  EXPECT_GT(file.learned.highHz, 270);
  const std::optional<SpeakerRange> next = feature->requestForShownLine(false).range;
  ASSERT_TRUE(next);
  // The file keeps tenths of a hertz.
  EXPECT_NEAR(next->lowHz, RangeToUse(file).lowHz, 0.1);
  EXPECT_NEAR(next->highHz, RangeToUse(file).highHz, 0.1);
  EXPECT_GT(next->lowHz, 120);

  // A voice file that cannot be read back is not overwritten, and the
  // status line says why.
  QFile damaged(RecordFeature::VoiceFile());
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("{\"low_hz\": 1");
  damaged.close();
  feature->finishRecording(AnalyseRecording(line, feature->requestForShownLine(false)));
  EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("Voice file not updated"))) <<
      window.statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("voice.json")));
  EXPECT_TRUE(errors.messages.isEmpty());
}

// Say it in the practice window judges with the same voice and learns into
// the same file; the main window's next recording uses what it learned.
TEST(RecordFeature, SayItLearnsIntoTheSameVoiceFile) {
  QTemporaryDir data;
  QFile list(data.path() + "/words.txt");
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("媽媽\n");
  list.close();
  const CalibratedVoice calibrated(SpeakerRange{100, 160});
  MainWindow window;
  auto* feature = window.findChild<RecordFeature*>();
  window.findChild<QAction*>(QStringLiteral("actionSayIt"))->trigger();
  auto* practice = window.findChild<practice::PracticeWindow*>();
  ASSERT_NE(practice, nullptr);
  practice->start(practice::Drill::SayIt, practice::ItemSource::TextFile, {}, list.fileName());
  ASSERT_TRUE(QTest::qWaitFor([practice] { return practice->current() != nullptr; }, 20000));

  const std::vector<float> word = Hummed({{250, 250}, {260, 180}});
  for (int i = 0; i < 5; ++i) {
    const RecordRequest request = practice->recordingRequest();
    ASSERT_EQ(request.expected.size(), 2u);
    ASSERT_TRUE(request.range);
    EXPECT_EQ(request.learnInto, RecordFeature::VoiceFile().toStdString());
    practice->finishRecording(AnalyseRecording(word, request));
  }
  const VoiceFile file = *CalibratedVoice::Read();
  EXPECT_EQ(file.learnedCount, 5);
  EXPECT_NEAR(feature->requestForShownLine(false).range->lowHz, RangeToUse(file).lowHz, 0.1);
  EXPECT_NEAR(practice->recordingRequest().range->lowHz, RangeToUse(file).lowHz, 0.1);
  EXPECT_GT(RangeToUse(file).lowHz, 120);
}

}  // namespace
}  // namespace tonestaff::testing
