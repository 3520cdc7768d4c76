// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sound through a real sound server: a private PulseAudio whose
// null sink is recorded while the window plays, and Praat tracks the pitch
// of what arrived. Without a server the status line says so.
#include <QAction>
#include <QAudioFormat>
#include <QAudioSource>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QFrame>
#include <QLineEdit>
#include <QMediaDevices>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/sound_player.h"
#include "sound/sound.h"
#include "test_util.h"
#include "window_test_util.h"

namespace tonestaff::testing {
namespace {

// Sound and settings of a fresh user.
void FreshSettings(const char* source, const char* voice) {
  QStandardPaths::setTestModeEnabled(true);
  QSettings settings;
  settings.setValue(QStringLiteral("sound/source"), source);
  settings.setValue(QStringLiteral("sound/voice"), voice);
}

void Enter(TForm1& form, std::string_view utf8) {
  form.Edit1->setText(Q(utf8));
  QTest::keyClick(form.Edit1, Qt::Key_Return);
}

// Records the server's monitor from before the first buffer arrives until stopped.
class Recorder {
 public:
  Recorder() {
    for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
      if (d.id() == "tonestaff_rec") device_ = d;
    }
    format_.setSampleRate(22050);
    format_.setChannelCount(1);
    format_.setSampleFormat(QAudioFormat::Int16);
  }
  bool Start() {
    if (device_.isNull()) return false;
    source_ = std::make_unique<QAudioSource>(device_, format_);
    io_ = source_->start();
    if (!io_) return false;
    QObject::connect(io_, &QIODevice::readyRead, [this] { data_ += io_->readAll(); });
    // The first buffer can take close to two seconds.
    for (int i = 0; i < 100 && data_.isEmpty(); ++i) QTest::qWait(50);
    const bool started = !data_.isEmpty();
    data_.clear();
    return started;
  }
  sound::Sound Stop() {
    data_ += io_->readAll();
    source_->stop();
    sound::Sound s;
    s.samples.resize(static_cast<std::size_t>(data_.size()) / 2);
    std::memcpy(s.samples.data(), data_.constData(), s.samples.size() * 2);
    return s;
  }

 private:
  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSource> source_;
  QIODevice* io_ = nullptr;
  QByteArray data_;
};

// The pitch of the voiced frames, by Praat.
std::vector<double> VoicedPitch(const sound::Sound& s) {
  TempDir dir;
  const std::string wav = (dir.path() / "rec.wav").string();
  sound::WriteWav(wav, s);
  std::string out;
  FILE* p = popen(("praat --run " PITCH_SCRIPT " " + wav + " 60 450").c_str(), "r");
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  std::vector<double> hz;
  std::istringstream in(out);
  for (double t, f; in >> t >> f;) {
    if (f > 0) hz.push_back(f);
  }
  return hz;
}

// Plays with `play`, and returns what the sink received and the slots that
// were marked while it sounded.
sound::Sound PlayAndRecord(MainWindow& window, const std::function<void()>& play, std::vector<int>& marked) {
  Recorder recorder;
  EXPECT_TRUE(recorder.Start()) << "no recording from the private server";
  SoundPlayer* player = window.findChild<SoundPlayer*>();
  const auto connection = QObject::connect(player, &SoundPlayer::soundingChanged, [&](int slot) {
    if (slot >= 0) {
      marked.push_back(slot);
      EXPECT_TRUE(window.form().findChild<QFrame*>(QStringLiteral("soundMark"))->isVisible());
    }
  });
  play();
  for (int i = 0; i < 100 && (marked.empty() || player->sounding() >= 0); ++i) QTest::qWait(50);
  QTest::qWait(300);
  QObject::disconnect(connection);
  return recorder.Stop();
}

double Semitones(double from, double to) { return 12 * std::log2(to / from); }

// The pitch near the start and the end of the voiced part, leaving out the
// glides at its edges (a tenth at each end).
std::pair<double, double> Ends(const std::vector<double>& hz) {
  const std::size_t trim = hz.size() / 10;
  return {(hz[trim] + hz[trim + 1] + hz[trim + 2]) / 3,
          (hz[hz.size() - 1 - trim] + hz[hz.size() - 2 - trim] + hz[hz.size() - 3 - trim]) / 3};
}

std::string Show(const std::vector<double>& hz) {
  std::string s;
  for (double v : hz) s += std::to_string(static_cast<int>(v)) + " ";
  return s;
}

TEST(WindowSound, ClickingAStaffSaysItsSyllableWithTheToneOfTheLine) {
  FreshSettings("speech", "low");
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Enter(window.form(), "你好");  // 你 is said rising before 好
  std::vector<int> marked;
  const sound::Sound heard =
      PlayAndRecord(window, [&] { QTest::mouseClick(window.form().Img[0], Qt::LeftButton); }, marked);
  EXPECT_EQ(marked, std::vector<int>{0});
  const std::vector<double> hz = VoicedPitch(heard);
  ASSERT_GE(hz.size(), 8u);
  const auto [first, last] = Ends(hz);
  EXPECT_GE(Semitones(first, last), 5.0) << Show(hz);
  EXPECT_NEAR(last, sound::kLowVoice.high, 20);
  EXPECT_FALSE(window.form().findChild<QFrame*>(QStringLiteral("soundMark"))->isVisible());
}

TEST(WindowSound, AltKeyHumsOneSlotInTheHighVoiceAndTheLineKeyMarksEverySlot) {
  FreshSettings("hum", "high");
  MainWindow window;
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Enter(window.form(), "不是");  // 不 said bú before a falling tone
  std::vector<int> marked;
  const sound::Sound heard = PlayAndRecord(window, [&] { QTest::keyClick(&window, Qt::Key_1, Qt::AltModifier); }, marked);
  EXPECT_EQ(marked, std::vector<int>{0});
  const std::vector<double> hz = VoicedPitch(heard);
  ASSERT_GE(hz.size(), 8u);
  const auto [first, last] = Ends(hz);
  EXPECT_GE(Semitones(first, last), 5.0) << Show(hz);
  EXPECT_NEAR(last, sound::kHighVoice.high, 25);

  marked.clear();
  PlayAndRecord(window, [&] { QTest::keyClick(&window, Qt::Key_F5); }, marked);
  EXPECT_EQ(marked, (std::vector<int>{0, 1}));
}

// Opens "Voice range..." from the Sound menu, types the range and presses OK
// if it can; cancels otherwise. Returns whether OK could be pressed.
bool GiveVoiceRange(MainWindow& window, int low, int high) {
  bool accepted = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no voice range dialog";
      return;
    }
    dialog->findChild<QSpinBox*>(QStringLiteral("voiceLow"))->setValue(low);
    dialog->findChild<QSpinBox*>(QStringLiteral("voiceHigh"))->setValue(high);
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    accepted = ok->isEnabled();
    if (accepted) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else {
      dialog->reject();
    }
  });
  window.findChild<QAction*>(QStringLiteral("actionVoiceRange"))->trigger();
  return accepted;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

TEST(WindowVoiceRange, AGivenRangeIsShownReachesTheSoundAndOutlivesTheWindow) {
  FreshSettings("hum", "low");
  {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The command line's rules: LOW below HIGH, both within 50..600 Hz.
    for (const auto& [low, high] : {std::pair{260, 120}, {150, 150}, {40, 200}, {100, 700}}) {
      EXPECT_FALSE(GiveVoiceRange(window, low, high)) << low << ":" << high;
      EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("actionLowVoice"))->isChecked());
    }
    EXPECT_TRUE(GiveVoiceRange(window, 120, 260));
  }

  // Started again, the window has the range and says it with it.
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QAction* given = window.findChild<QAction*>(QStringLiteral("actionVoiceRange"));
  EXPECT_TRUE(given->isChecked());
  EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("actionLowVoice"))->isChecked());
  EXPECT_TRUE(given->text().contains(QStringLiteral("120-260"))) << given->text().toStdString();

  SoundPlayer* player = window.findChild<SoundPlayer*>();
  SoundRequest asked;
  QObject::connect(player, &SoundPlayer::requestSynthesis, [&](const SoundRequest& r) { asked = r; });
  Enter(window.form(), "媽罵");
  player->playLine();
  ASSERT_EQ(asked.syllables.size(), 2u);
  EXPECT_EQ(asked.range.low, 120);
  EXPECT_EQ(asked.range.high, 260);
  // What the worker makes of that request: 媽 held at the top of the
  // range, 罵 falling from it to the bottom.
  const std::vector<double> hz = VoicedPitch(sound::Synthesize(asked.syllables, asked.source, asked.range));
  ASSERT_GE(hz.size(), 10u);
  EXPECT_NEAR(Percentile(hz, 0.95), 260, 15) << Show(hz);
  EXPECT_NEAR(Percentile(hz, 0.05), 120, 10) << Show(hz);

  // Back to a named voice.
  window.findChild<QAction*>(QStringLiteral("actionHighVoice"))->trigger();
  EXPECT_FALSE(given->isChecked());
  player->playLine();
  EXPECT_EQ(asked.range.low, sound::kHighVoice.low);
}

TEST(WindowSoundWithoutServer, StatusLineSaysThereIsNoDeviceAndTheWindowGoesOn) {
  FreshSettings("speech", "low");
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Enter(window.form(), "你好");
  QTest::mouseClick(window.form().Img[0], Qt::LeftButton);
  for (int i = 0; i < 100 && window.statusBar()->currentMessage().isEmpty(); ++i) QTest::qWait(50);
  EXPECT_TRUE(window.statusBar()->currentMessage().contains("No audio device")) << window.statusBar()->currentMessage().toStdString();
  Enter(window.form(), "不是");
  EXPECT_EQ(window.form().InputText().size(), 4u);
}

}  // namespace
}  // namespace tonestaff::testing
