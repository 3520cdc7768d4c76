// SPDX-License-Identifier: GPL-3.0-or-later
// From a recording stopping to its verdict drawn on the staffs: the buffer is
// handed to the window's recording worker on its own thread, as the input's
// stop hands it over, judged there (with the voice file learned into), and the window
// draws the verdicts and repaints. Min, median and max of N runs.
//   verdict_latency [N] [LEAD_S] [FILE.wav TEXT]
// The take is the speech of FILE.wav (without one: the line 我家有四口人 said
// by the window's own voice) after LEAD_S seconds of room noise (default
// 0.5: the learner's breath before speaking) and before the 0.7 s pause that
// stops a recording.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "audio/wav.h"
#include "engine/listening/pitch.h"
#include "engine/listening/voice_file.h"
#include "mcmain/main_window.h"
#include "mcmain/record_feature.h"
#include "mcmain/sound_player.h"
#include "sound/sound.h"

namespace {

// The shown line said by the model voice.
std::vector<float> ModelVoice(MainWindow& window) {
  const SoundRequest said = SlotSyllables(window.session(), 0, 6);
  const tonestaff::sound::Sound sound =
      tonestaff::sound::Synthesize(said.syllables, tonestaff::sound::Source::Speech, tonestaff::sound::kLowVoice);
  std::vector<float> pcm(sound.samples.begin(), sound.samples.end());
  for (float& v : pcm) v /= 32768.0f;
  return tonestaff::ResampleTo(pcm, sound.sampleRate, kRecordRate);
}

// Speech framed as a microphone takes it: room noise before and after.
std::vector<float> Take(const std::vector<float>& speech, double leadS) {
  std::vector<float> take(static_cast<std::size_t>(leadS * kRecordRate));
  take.insert(take.end(), speech.begin(), speech.end());
  take.resize(take.size() + kRecordRate * 7 / 10);
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.001f);  // -60 dB of room
  for (float& v : take) v += noise(rng);
  return take;
}

}  // namespace

int main(int argc, char** argv) {
  // The learner's files go to a directory of the run's own.
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tonestaff"));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  const double leadS = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 0.5;
  const QString text = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("我家有四口人");

  // A calibrated voice, so that every verdict also updates the voice file.
  tonestaff::WriteVoiceFile(RecordFeature::VoiceFile().toStdString(), tonestaff::SpeakerRange{90, 180});
  MainWindow window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  window.form().Edit1->setText(text);
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  auto* feature = window.findChild<RecordFeature*>();

  std::vector<float> take;
  try {
    take = Take(argc > 4 ? tonestaff::ReadSoundForPitch(argv[3]) : ModelVoice(window), leadS);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QEventLoop wait;
    QObject::connect(feature, &RecordFeature::judged, &wait, &QEventLoop::quit);
    const auto stopped = std::chrono::steady_clock::now();
    feature->judgeOnWorker(take);
    wait.exec();
    window.repaint();  // the verdicts drawn, not only handed to the slots
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count());
    if (feature->verdicts().empty()) {
      std::fprintf(stderr, "no verdict was drawn\n");
      return 1;
    }
    QTest::qWait(20);
  }
  int right = 0;
  for (const auto& h : feature->verdicts()) right += h.right;
  std::sort(ms.begin(), ms.end());
  std::printf("%.1f s recording, %zu syllables (%d heard right): stop to verdict drawn: min %.1f ms, median %.1f ms, "
              "max %.1f ms (%d runs)\n",
              double(take.size()) / kRecordRate, feature->verdicts().size(), right, ms.front(), ms[ms.size() / 2],
              ms.back(), runs);
  const auto voice = tonestaff::ReadVoiceFile(RecordFeature::VoiceFile().toStdString());
  std::printf("voice file: %d recordings learned from\n", voice ? voice->learnedCount : 0);
  return 0;
}
