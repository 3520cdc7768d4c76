// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/record_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QAudioFormat>
#include <QAudioSource>
#include <QIODevice>
#include <QTimer>

#include "engine/listening/pitch.h"
#include "engine/listening/recording_analysis.h"
#include "engine/listening/voice_file.h"

// The worker passes its samples to the engine's pitch tracker without resampling, so both must use
// the same rate.
static_assert(kRecordRate == tonestaff::kPitchRate, "the recording is tracked as it is");

// Learning happens only for a judged recording (not a calibration) with a voice file named. Any
// exception from LearnFromRecording becomes learnError, so the verdicts still reach the window.
RecordResult AnalyseRecording(std::vector<float> samples, const RecordRequest& request) {
  RecordResult r;
  r.calibrating = request.calibrating;
  tonestaff::RecordingAnalysis analysis =
      tonestaff::AnalyseRecording(samples, request.expected, request.range, request.calibrating);
  if (!request.calibrating && !request.learnInto.empty()) {
    try {
      r.learned = tonestaff::LearnFromRecording(request.learnInto, analysis);
    } catch (const std::exception& e) {
      r.learnError = QString::fromStdString(e.what());
    }
  }
  r.problem = analysis.problem;
  r.heard = std::move(analysis.heard);
  r.calibration = std::move(analysis.calibration);
  r.calibrated = analysis.calibrated;
  // The samples are moved into the result only after analysis and learning are done with them.
  r.samples = std::move(samples);
  return r;
}

// A second start while a source exists is ignored. Otherwise the meter and pause state is reset,
// and room is reserved for 4 s (64000 samples).
void RecordWorker::start(const QAudioDevice& device, const RecordRequest& request) {
  if (source_) return;
  request_ = request;
  samples_.clear();
  samples_.reserve(kRecordRate * 4);
  lastVoiceMs_ = -1;
  floorDb_ = 0;
  peakDb_ = -100;
  QAudioFormat format;
  format.setSampleRate(kRecordRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  source_ = new QAudioSource(device, format, this);
  // The buffer size is in bytes: 1600 samples of 2 bytes each make 100 ms at 16 kHz.
  source_->setBufferSize(kRecordRate / 10 * 2);  // 100 ms: the meter moves smoothly
  io_ = source_->start();
  // A failed open still goes through finish, so finished() is emitted with the error and whatever
  // was recorded (nothing).
  if (!io_ || source_->error() != QAudio::NoError) {
    finish(tr("The input could not be opened"));
    return;
  }
  connect(io_, &QIODevice::readyRead, this, &RecordWorker::readAvailable);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &RecordWorker::check);
  timer_->start(50);
  clock_.start();
}

void RecordWorker::stop() {
  if (source_) finish();
}

void RecordWorker::readAvailable() {
  if (!io_) return;
  const QByteArray bytes = io_->readAll();
  const std::size_t n = static_cast<std::size_t>(bytes.size()) / 2;
  const std::size_t before = samples_.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::int16_t s;
    std::memcpy(&s, bytes.constData() + 2 * i, 2);
    samples_.push_back(s / 32768.0f);
  }
  // Levels of 10 ms blocks: the meter shows the loudest, and the room's own
  // level (the floor) is followed slowly so that a voice stands out from it.
  constexpr std::size_t block = kRecordRate / 100;
  // Only 10 ms blocks (160 samples) that start at or after the samples already held are measured.
  // For example, with 500 samples held, the first block measured starts at 640.
  for (std::size_t at = before - before % block; at + block <= samples_.size(); at += block) {
    if (at < before) continue;
    double sum = 0;
    for (std::size_t i = at; i < at + block; ++i) sum += double(samples_[i]) * samples_[i];
    // This is mean power in dB full scale. The 1e-12 keeps silence finite, at -120 dB.
    const double db = 10 * std::log10(sum / block + 1e-12);
    peakDb_ = std::max(peakDb_, db);
    // The first block sets the floor. After that the floor rises at most 0.02 dB per block (2 dB a
    // second) but falls at once to any quieter block.
    floorDb_ = at == 0 ? db : std::min(floorDb_ + 0.02, db);
    if (db > kVoiceDb && db > floorDb_ + 12) lastVoiceMs_ = clock_.elapsed();
  }
  // The recording is capped at 160000 samples (10 s). finishing_ stops the final read inside
  // finish from finishing again.
  if (!finishing_ && static_cast<qint64>(samples_.size()) >= qint64(kRecordRate) * kLongestMs / 1000) finish();
}

void RecordWorker::check() {
  if (!source_) return;
  // Whatever has arrived counts before the pause is measured, even when
  // this thread was kept waiting.
  readAvailable();
  if (!source_) return;
  emit level(peakDb_);
  peakDb_ = -100;
  const qint64 now = clock_.elapsed();
  if (source_->error() != QAudio::NoError && source_->error() != QAudio::UnderrunError) {
    finish(tr("The input stopped"));
  } else if ((lastVoiceMs_ >= 0 && now - lastVoiceMs_ > kSilenceMs) || now > kLongestMs) {
    finish();
  }
}

void RecordWorker::finish(const QString& error) {
  // The flag guards against re-entry while finish drains the input.
  if (finishing_) return;
  finishing_ = true;
  if (timer_) {
    timer_->stop();
    timer_->deleteLater();
    timer_ = nullptr;
  }
  // The stop time is taken before the last read and teardown, so it marks where the recording
  // ended.
  const auto stoppedAt = std::chrono::steady_clock::now();
  if (source_) {
    if (io_) readAvailable();
    source_->stop();
    source_->deleteLater();
    source_ = nullptr;
    io_ = nullptr;
  }
  // The buffer is moved out so that the next start begins empty.
  std::vector<float> samples = std::move(samples_);
  samples_.clear();
  finishing_ = false;
  judge(std::move(samples), request_, stoppedAt, error);
}

void RecordWorker::judge(std::vector<float> samples, const RecordRequest& request,
                         std::chrono::steady_clock::time_point stoppedAt, const QString& error) {
  RecordResult result = AnalyseRecording(std::move(samples), request);
  result.error = error;
  result.stoppedAt = stoppedAt;
  emit finished(result);
}
