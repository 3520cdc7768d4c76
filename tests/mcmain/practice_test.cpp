// SPDX-License-Identifier: GPL-3.0-or-later
// The practice window driven by keys, offscreen: what it shows against what
// the progress store keeps, the keys of a drill, and a store it must not touch.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "mcmain/main_window.h"
#include "mcmain/practice_sound.h"
#include "mcmain/practice_window.h"
#include "mcmain/progress_view.h"
#include "progress/store.h"
#include "progress/summary.h"

namespace {

using practice::Drill;
using practice::ItemSource;
using practice::PracticeWindow;

// Words whose tones are plain in both standards, with the tones a learner
// types for them: the reference the drill's expectations are checked against.
const std::map<std::string, std::vector<int>> kWordTones = {
    {"天氣", {1, 4}}, {"銀行", {2, 2}}, {"老師", {3, 1}}, {"電話", {4, 4}},
    {"中文", {1, 2}}, {"學生", {2, 1}}, {"飛機", {1, 1}}, {"音樂", {1, 4}},
};

// Each test runs in a temporary data home that holds a word list built from kWordTones. TearDown
// resets window_ and puts back the XDG_CONFIG_HOME value that config_ captured before SetUp
// replaced it. XDG_DATA_HOME and the other variables set here are not restored.
class PracticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.isValid());
    qputenv("XDG_DATA_HOME", data_.path().toUtf8());
    // A history of this test's own.
    qputenv("XDG_CONFIG_HOME", (data_.path() + "/config").toUtf8());
    // No recordings: the synthetic voice says every item, the same on every machine.
    qputenv("TONESTAFF_VOICES_DIR", (data_.path() + "/no-voices").toUtf8());
    // A fixed value for the practice window's seed, so that each run of these tests gets the same
    // sequence.
    qputenv("TONESTAFF_PRACTICE_SEED", "7");
    list_ = data_.path() + "/words.txt";
    QFile f(list_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file has one word per line, in std::map key order, which sorts the keys by their UTF-8
    // bytes rather than in the order written above.
    for (const auto& [word, tones] : kWordTones) f.write((word + "\n").c_str());
  }

  // Opens the drills from the Practice menu and starts one on the word list.
  PracticeWindow* Open(Drill drill, std::optional<int> pair = {}) {
    // Each call builds a new MainWindow, and assigning it to window_ destroys the previous one.
    // ReopenedTheDrillGoesOnWhereItStopped relies on this to act as a new program run.
    window_ = std::make_unique<MainWindow>();
    window_->findChild<QAction*>(QStringLiteral("actionHearAndPick"))->trigger();
    auto* w = window_->findChild<PracticeWindow*>();
    if (!w) return nullptr;
    w->start(drill, ItemSource::TextFile, pair, list_);
    // The first item may arrive later, so this waits up to 20 s for it. On timeout it returns
    // nullptr, which each caller asserts against.
    if (!QTest::qWaitFor([w] { return w->current() != nullptr; }, 20000)) return nullptr;
    return w;
  }

  static void Type(PracticeWindow* w, const std::vector<int>& tones) {
    // Tone 5, the neutral tone, is typed as key 0, and tones 1 to 4 as their own digits. For
    // example, {3, 1} clicks Key_3 and then Key_1.
    for (int t : tones) QTest::keyClick(w, static_cast<Qt::Key>(Qt::Key_0 + (t == 5 ? 0 : t)));
  }

  void TearDown() override {
    window_.reset();
    qputenv("XDG_CONFIG_HOME", config_);
  }

  QByteArray config_ = qgetenv("XDG_CONFIG_HOME");
  QTemporaryDir data_;
  QString list_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(PracticeTest, StoredRowsAreTheAnswersShown) {
  PracticeWindow* w = Open(Drill::HearAndPick);
  ASSERT_NE(w, nullptr) << "no item was asked";
  // All eight words of the list are taken as items.
  EXPECT_EQ(w->itemCount(), static_cast<int>(kWordTones.size()));
  constexpr int kAnswers = 20;
  for (int n = 0; n < kAnswers; ++n) {
    ASSERT_NE(w->current(), nullptr);
    const practice::DrillItem item = *w->current();
    ASSERT_TRUE(kWordTones.count(item.text)) << item.text;
    ASSERT_EQ(item.item.tones, kWordTones.at(item.text)) << item.text;
    // Every third answer is wrong in its last syllable.
    std::vector<int> answer = item.item.tones;
    // Mapping t to t % 4 + 1 turns 4 into 1 and each other tone into the next one, so the answer
    // is always wrong. Over n = 0..19 this happens for n = 0, 3, …, 18, which is 7 wrong and 13
    // right. That gives the "13 of 20" the title and summary expect.
    if (n % 3 == 0) answer.back() = answer.back() % 4 + 1;
    Type(w, answer);
    ASSERT_TRUE(w->answered());
    EXPECT_EQ(w->shown().back().right, n % 3 != 0);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("verdict"))->text().startsWith("Right"), n % 3 != 0);
    // Alternating Space and Return checks that both keys move on to the next item.
    QTest::keyClick(w, n % 2 ? Qt::Key_Space : Qt::Key_Return);
  }
  // Answers reach the store after a delay, so the count is polled.
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->storedCount() == kAnswers; }, 20000)) << w->storedCount();
  EXPECT_TRUE(w->windowTitle().contains("13 of 20 right")) << w->windowTitle().toStdString();

  // DefaultPath falls under the XDG_DATA_HOME set in SetUp. Rows are compared with the shown
  // answers by position, so both must keep answer order.
  const auto rows = tonestaff::progress::Store::OpenReadOnly(tonestaff::progress::Store::DefaultPath()).All();
  ASSERT_EQ(rows.size(), w->shown().size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& shown = w->shown()[i];
    EXPECT_EQ(rows[i].drill, "hear");
    EXPECT_EQ(rows[i].item, shown.item);
    EXPECT_EQ(rows[i].expected, shown.expected);
    EXPECT_EQ(rows[i].answered, shown.answered);
    EXPECT_EQ(rows[i].right, shown.right);
    EXPECT_GE(rows[i].responseMs, 0);
  }

  // The progress view reads the same answers.
  practice::ProgressView view;
  // The summary appears later. On timeout, the status text is printed to say why.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.summary() != nullptr; }, 20000)) << view.statusText().toStdString();
  EXPECT_EQ(view.summary()->answers.total, kAnswers);
  EXPECT_EQ(view.summary()->answers.right, 13);
  // Its CSV export is what the command line prints from the same store.
  const QString csv = data_.path() + "/progress.csv";
  // An empty returned string means the export succeeded.
  ASSERT_EQ(view.exportCsv(csv), QString());
  QProcess cli;
  // The command line inherits this process's environment, so it reads the same temporary store.
  cli.start(QStringLiteral(CLI_PATH), {QStringLiteral("progress"), QStringLiteral("--csv")});
  ASSERT_TRUE(cli.waitForFinished(20000));
  QFile exported(csv);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  const QByteArray printed = cli.readAllStandardOutput();
  // The summary row of all answers: 13 right of 20.
  EXPECT_TRUE(printed.contains("answers,all,,13,20,"));
  EXPECT_EQ(exported.readAll(), printed);
}

TEST_F(PracticeTest, KeysTypeEraseAndWaitForTheWholeAnswer) {
  PracticeWindow* w = Open(Drill::HearAndPick);
  ASSERT_NE(w, nullptr);
  const std::vector<int> tones = w->current()->item.tones;
  ASSERT_EQ(tones.size(), 2u);
  // Key 0 is recorded as tone 5.
  QTest::keyClick(w, Qt::Key_0);  // neutral
  EXPECT_EQ(w->typed(), std::vector<int>{5});
  QTest::keyClick(w, Qt::Key_Backspace);
  EXPECT_TRUE(w->typed().empty());
  QTest::keyClick(w, Qt::Key_Return);  // no answer yet: the item stays
  QTest::keyClick(w, Qt::Key_9);       // not a tone
  EXPECT_TRUE(w->typed().empty());
  EXPECT_FALSE(w->answered());
  // The item is only answered once it has as many tones as it has syllables, here two.
  QTest::keyClick(w, static_cast<Qt::Key>(Qt::Key_0 + tones[0]));
  EXPECT_FALSE(w->answered());
  QTest::keyClick(w, static_cast<Qt::Key>(Qt::Key_0 + tones[1]));
  EXPECT_TRUE(w->answered());
  EXPECT_TRUE(w->shown().back().right);
  // Typing after the answer changes nothing.
  QTest::keyClick(w, Qt::Key_1);
  EXPECT_EQ(w->typed(), tones);
}

TEST_F(PracticeTest, TonePairDrillAsksOnlyThatPair) {
  // Pair 14 (first tone 1, second tone 4): 天氣 and 音樂 in the list.
  PracticeWindow* w = Open(Drill::TonePairs, 3);
  ASSERT_NE(w, nullptr);
  // Only two words in the list have these tones, so only two items are asked.
  EXPECT_EQ(w->itemCount(), 2);
  // Six rounds from two items means items repeat, and every item asked must have the tones 1 and
  // 4.
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(w->current()->item.tones, (std::vector<int>{1, 4}));
    Type(w, {1, 4});
    QTest::keyClick(w, Qt::Key_Return);
  }
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->storedCount() == 6; }, 20000));
  // Every stored row must be tagged with this drill.
  for (const auto& row : tonestaff::progress::Store::OpenReadOnly(tonestaff::progress::Store::DefaultPath()).All()) {
    EXPECT_EQ(row.drill, "pairs");
  }
}

TEST_F(PracticeTest, AMissedItemComesBackSoon) {
  PracticeWindow* w = Open(Drill::HearAndPick);
  ASSERT_NE(w, nullptr);
  const std::string missed = w->current()->item.key;
  std::vector<int> wrong = w->current()->item.tones;
  // The missed word's first tone is moved to another tone by the same t % 4 + 1 rule.
  wrong[0] = wrong[0] % 4 + 1;
  Type(w, wrong);
  QTest::keyClick(w, Qt::Key_Return);
  int after = 0;
  // The following items are answered right until the missed key is asked again, giving up after
  // six. The count `after` is the number of items asked in between.
  for (; after < 6 && w->current()->item.key != missed; ++after) {
    Type(w, w->current()->item.tones);
    QTest::keyClick(w, Qt::Key_Return);
  }
  EXPECT_LE(after, 4) << "the missed word did not come back";
}

TEST_F(PracticeTest, ReopenedTheDrillGoesOnWhereItStopped) {
  PracticeWindow* w = Open(Drill::HearAndPick);
  ASSERT_NE(w, nullptr);
  for (int n = 0; n < 7; ++n) {
    std::vector<int> answer = w->current()->item.tones;
    // Odd rounds are wrong, so three of the seven answers are misses.
    if (n % 2) answer[0] = answer[0] % 4 + 1;
    Type(w, answer);
    QTest::keyClick(w, Qt::Key_Return);
  }
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->storedCount() == 7; }, 20000));
  // The key of the item due next, which the reopened drill must ask first.
  const std::string next = w->current()->item.key;
  // A new window (a new program run) replays the stored answers.
  w = Open(Drill::HearAndPick);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->current()->item.key, next);
}

TEST_F(PracticeTest, ItemsComeFromTheHistoryAndTheLineShown) {
  window_ = std::make_unique<MainWindow>();
  // Each line is entered in the main edit. The last one, 老師, stays as the line shown, and both go
  // into the history.
  for (const char* line : {"銀行", "老師"}) {
    window_->form().Edit1->setText(QString::fromUtf8(line));
    QTest::keyClick(window_->form().Edit1, Qt::Key_Return);
  }
  window_->findChild<QAction*>(QStringLiteral("actionHearAndPick"))->trigger();
  auto* w = window_->findChild<PracticeWindow*>();
  ASSERT_NE(w, nullptr);
  // ShownLine must yield only the last line; History must yield both lines.
  const struct {
    ItemSource source;
    std::set<std::string> keys;
  } cases[] = {
      {ItemSource::ShownLine, {"老師"}},
      {ItemSource::History, {"銀行", "老師"}},
  };
  for (const auto& c : cases) {
    // Restarts the same PracticeWindow with no pair and no file, reading items from the source
    // given.
    w->start(Drill::HearAndPick, c.source);
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->current() != nullptr; }, 20000));
    std::set<std::string> asked;
    // Four answers from at most two items; the test expects the asked set to cover every key.
    for (int n = 0; n < 4; ++n) {
      asked.insert(w->current()->item.key);
      Type(w, w->current()->item.tones);
      QTest::keyClick(w, Qt::Key_Return);
    }
    EXPECT_EQ(w->itemCount(), static_cast<int>(c.keys.size()));
    EXPECT_EQ(asked, c.keys);
  }
}

TEST_F(PracticeTest, FourTonesDrillAsksSingleSyllables) {
  PracticeWindow* w = Open(Drill::FourTones);
  ASSERT_NE(w, nullptr);
  // The item count is expected to be a multiple of four.
  EXPECT_EQ(w->itemCount() % 4, 0);
  for (int n = 0; n < 5; ++n) {
    const auto& item = w->current()->item;
    ASSERT_EQ(item.tones.size(), 1u);
    // The key names the syllable and its tone: "ma3".
    EXPECT_EQ(item.key.back() - '0', item.tones[0]);
    Type(w, item.tones);
    QTest::keyClick(w, Qt::Key_Return);
  }
}

TEST_F(PracticeTest, ANewerStoreIsReportedLeftAloneAndTheDrillGoesOn) {
  const auto path = tonestaff::progress::Store::DefaultPath();
  { tonestaff::progress::Store::Open(path); }
  // Marked as written by a later version.
  ASSERT_EQ(std::system(("sqlite3 '" + path.string() + "' 'PRAGMA user_version=99'").c_str()), 0);
  // Keeps the store's bytes so that, after the window closes, they can be checked unchanged.
  QFile f(QString::fromStdString(path.string()));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();

  PracticeWindow* w = Open(Drill::HearAndPick);
  ASSERT_NE(w, nullptr);
  // The drill is expected to report that progress is not kept, rather than refuse to start.
  EXPECT_TRUE(w->statusText().startsWith("Progress is not kept")) << w->statusText().toStdString();
  Type(w, w->current()->item.tones);
  EXPECT_TRUE(w->answered());
  QTest::keyClick(w, Qt::Key_Return);
  // Return still moves on, so the drill goes on without a store.
  EXPECT_FALSE(w->answered());
  // Destroying the window comes first, so anything it wrote would be on disk before the bytes are
  // compared.
  window_.reset();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST(PracticeSound, SlowerKeepsThePitch) {
  // A 200 Hz tone said 1.6 times slower is 1.6 times longer and still 200 Hz.
  tonestaff::sound::Sound s;
  s.sampleRate = 16000;
  // One second of a 200 Hz sine at 16 kHz, with amplitude 8000.
  for (int i = 0; i < 16000; ++i) s.samples.push_back(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 200 * i / 16000.0)));
  const auto slow = practice::Slower(s, 1.6);
  // The slowed sound should have 1.6 times the samples, give or take 0.05.
  EXPECT_NEAR(static_cast<double>(slow.samples.size()) / s.samples.size(), 1.6, 0.05);
  // Count rising zero crossings in the steady middle.
  int crossings = 0;
  // Only the middle half is measured, which keeps the start and end of the sound out of the count.
  const std::size_t from = slow.samples.size() / 4, to = 3 * slow.samples.size() / 4;
  for (std::size_t i = from + 1; i < to; ++i) crossings += slow.samples[i - 1] < 0 && slow.samples[i] >= 0;
  // Rising crossings per second, one per cycle. For example, about 25600 samples have a
  // 12800-sample middle, which is 0.8 s; about 160 crossings over that span gives 200 Hz.
  const double hz = crossings / (static_cast<double>(to - from) / slow.sampleRate);
  EXPECT_NEAR(hz, 200, 6);
}

TEST(ProgressViewPicture, ConfusionCellsShadeByShare) {
  tonestaff::progress::SummaryBuilder b;
  // Four answers all expect tone 2. Three are answered 3 and wrong; the fourth is answered 2 and
  // right.
  for (int i = 0; i < 4; ++i) b.Add({0, "hear", "x", {2}, {i < 3 ? 3 : 2}, i == 3, 100});
  const auto summary = b.Finish();
  const QImage img = practice::ProgressView::ConfusionPicture(summary);
  // Row of tone 2: the 2>3 cell (3 of 4) is deeper red than the 2>2 cell is green-shaded white.
  constexpr int kCell = 56, kHead = 72;
  // Samples the pixel 6 px inside the cell whose column is the answered tone and whose row is the
  // expected tone, past the 72 px header. For example, centre(2, 3) reads x = 72 + 2·56 + 6 = 190
  // and y = 72 + 56 + 6 = 134.
  auto centre = [&](int e, int a) { return img.pixel(kHead + (a - 1) * kCell + 6, kHead + (e - 1) * kCell + 6); };
  EXPECT_GT(qRed(centre(2, 3)), qGreen(centre(2, 3)) + 60);
  // The mask drops the alpha byte before comparing with white.
  EXPECT_EQ(centre(1, 1) & 0xFFFFFF, 0xFFFFFFu);  // no answers: white
  EXPECT_GT(qGreen(centre(2, 2)), qRed(centre(2, 2)));
}

}  // namespace

namespace {

// Run by ctest with PULSE_SERVER pointing nowhere: no sound device at all.
TEST(PracticeWithoutSound, SaysSoInTheStatusLineAndGoesOn) {
  // Without that server setting a sound device may exist, so the test is skipped rather than
  // failed.
  if (!qEnvironmentVariable("PULSE_SERVER").contains(QLatin1String("no-such-server"))) {
    GTEST_SKIP() << "needs PULSE_SERVER=unix:.../no-such-server";
  }
  QTemporaryDir data;
  qputenv("XDG_DATA_HOME", data.path().toUtf8());
  qputenv("TONESTAFF_VOICES_DIR", (data.path() + "/no-voices").toUtf8());
  MainWindow window;
  // No start call follows, so triggering the action alone must give the window an item.
  window.findChild<QAction*>(QStringLiteral("actionFourTones"))->trigger();
  auto* w = window.findChild<PracticeWindow*>();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->statusText().startsWith("No sound device"); }, 20000))
      << w->statusText().toStdString();
  // Items in this drill have one syllable, so one key answers.
  const std::vector<int> tones = w->current()->item.tones;
  QTest::keyClick(w, static_cast<Qt::Key>(Qt::Key_0 + tones[0]));
  EXPECT_TRUE(w->answered());
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_FALSE(w->answered());
  // The answer counts as shown even with no sound device.
  EXPECT_EQ(w->shown().size(), 1u);

  // Say it without a microphone: told so, nothing stored, the word stays.
  QFile list(data.path() + "/words.txt");
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("銀行\n老師\n");
  list.close();
  // The same window is restarted on a two-word list for the drill that listens.
  w->start(Drill::SayIt, ItemSource::TextFile, {}, list.fileName());
  ASSERT_TRUE(QTest::qWaitFor([w] { return w->current() != nullptr; }, 20000));
  const std::string first = w->current()->item.key;
  // F6 is the key this drill takes for saying the word.
  QTest::keyClick(w, Qt::Key_F6);
  EXPECT_TRUE(w->statusText().startsWith("No microphone")) << w->statusText().toStdString();
  EXPECT_TRUE(w->shown().empty());
  // Return with no answer must leave the same word in place.
  QTest::keyClick(w, Qt::Key_Return);
  EXPECT_EQ(w->current()->item.key, first);
  EXPECT_FALSE(w->answered());
}

}  // namespace
