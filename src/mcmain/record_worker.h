// SPDX-License-Identifier: GPL-3.0-or-later
// Recording and judging off the GUI thread: the worker owns the audio
// source in its own thread, stops by itself after a pause that follows the
// voice, and hands back the samples with the verdicts.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>

#include "engine/listening/judge.h"

class QAudioSource;
class QIODevice;
class QTimer;

inline constexpr int kRecordRate = 16000;  // mono, 16-bit

struct RecordRequest {
  std::vector<int> expected;  // spoken tones, one per syllable to say
  std::optional<tonestaff::SpeakerRange> range;
  bool calibrating = false;   // the syllables are 媽 麻 馬 罵 and the range is to be found
  std::string learnInto;      // the voice file a judged recording's range is learned into; empty: none
};

struct RecordResult {
  std::vector<float> samples;  // at kRecordRate
  std::vector<tonestaff::HeardSyllable> heard;
  std::optional<tonestaff::SpeakerRange> calibrated;  // when calibrating and it worked
  tonestaff::CalibrationCheck calibration;           // when calibrating: what was heard
  tonestaff::RecordingProblem problem = tonestaff::RecordingProblem::kNone;
  bool calibrating = false;
  QString error;  // the input failed
  std::optional<tonestaff::VoiceFile> learned;  // the voice file as this recording left it, when learned from
  QString learnError;                          // the voice file could not be updated
  std::chrono::steady_clock::time_point stoppedAt = std::chrono::steady_clock::now();
};

// Tracks and judges a recording (the engine's AnalyseRecording) into the
// result the window shows, and learns its range into request.learnInto
// (LearnFromRecording). Runs on the recording's worker thread.
RecordResult AnalyseRecording(std::vector<float> samples, const RecordRequest& request);

class RecordWorker : public QObject {
  Q_OBJECT

 public:
  // A voice is heard when a 10 ms block is this loud (dB full scale) and
  // clearly above the room's own level.
  static constexpr double kVoiceDb = -45;
  static constexpr int kSilenceMs = 700;
  static constexpr int kLongestMs = 10000;

 public slots:
  void start(const QAudioDevice& device, const RecordRequest& request);
  void stop();
  // A recording that stopped at `stoppedAt`: judged against `request` and
  // sent with finished(). Where the input's own recording ends, and where a
  // benchmark hands over its buffer.
  void judge(std::vector<float> samples, const RecordRequest& request,
             std::chrono::steady_clock::time_point stoppedAt, const QString& error = {});

 signals:
  void level(double db);  // about every 50 ms while recording
  void finished(const RecordResult& result);

 private:
  void readAvailable();
  void check();
  void finish(const QString& error = {});

  QAudioSource* source_ = nullptr;
  QIODevice* io_ = nullptr;
  QTimer* timer_ = nullptr;
  RecordRequest request_;
  std::vector<float> samples_;
  QElapsedTimer clock_;
  qint64 lastVoiceMs_ = -1;
  double floorDb_ = 0;
  double peakDb_ = -100;
  bool finishing_ = false;
};

Q_DECLARE_METATYPE(RecordRequest)
Q_DECLARE_METATYPE(RecordResult)
