// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/practice_sound.h"
#include "mcmain/worker_thread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "mcmain/sound_player.h"
#include "sound/native_sound.h"

namespace practice {

using tonestaff::sound::Sound;

Sound Slower(const Sound& sound, double factor) {
  Sound out;
  out.sampleRate = sound.sampleRate;
  const auto& x = sound.samples;
  const int frame = std::max(32, sound.sampleRate * 40 / 1000);  // 40 ms windows
  const int hop = frame / 2;                                     // laid down every 20 ms
  const int search = sound.sampleRate * 8 / 1000;                // each may move 8 ms to fit
  const double step = hop / std::max(1.0, factor);               // taken every 20 / factor ms
  if (x.size() < static_cast<std::size_t>(frame) || factor <= 1) {
    out.samples = x;
    return out;
  }
  std::vector<double> window(static_cast<std::size_t>(frame));
  for (int i = 0; i < frame; ++i) window[static_cast<std::size_t>(i)] = 0.5 - 0.5 * std::cos(2 * M_PI * i / frame);
  const std::size_t frames = static_cast<std::size_t>((static_cast<double>(x.size()) - frame) / step) + 1;
  std::vector<double> y(frames * static_cast<std::size_t>(hop) + static_cast<std::size_t>(frame), 0.0);
  long prev = 0;  // where the last window was taken from
  for (std::size_t k = 0; k < frames; ++k) {
    const long nominal = std::lround(static_cast<double>(k) * step);
    long best = nominal;
    if (k > 0) {
      // The natural continuation of the last window is prev + hop: pick the
      // shift whose start looks most like it.
      const long natural = prev + hop;
      double bestScore = -1e300;
      for (long d = -search; d <= search; ++d) {
        const long at = nominal + d;
        if (at < 0 || at + frame > static_cast<long>(x.size()) || natural + hop > static_cast<long>(x.size())) continue;
        double score = 0;
        for (int i = 0; i < hop; i += 2) score += static_cast<double>(x[static_cast<std::size_t>(at + i)]) * x[static_cast<std::size_t>(natural + i)];
        if (score > bestScore) {
          bestScore = score;
          best = at;
        }
      }
    }
    best = std::clamp<long>(best, 0, static_cast<long>(x.size()) - frame);
    prev = best;
    const std::size_t outAt = k * static_cast<std::size_t>(hop);
    for (int i = 0; i < frame; ++i) {
      y[outAt + static_cast<std::size_t>(i)] += window[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(best + i)];
    }
  }
  out.samples.reserve(y.size());
  for (double v : y) out.samples.push_back(static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)));
  return out;
}

namespace {

// The samples of one sound; notes when the device takes the first of them.
class FirstReadBuffer : public QBuffer {
 public:
  FirstReadBuffer(std::function<void()> onFirstRead, QObject* parent)
      : QBuffer(parent), onFirstRead_(std::move(onFirstRead)) {}

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (onFirstRead_) std::exchange(onFirstRead_, nullptr)();
    return QBuffer::readData(data, max);
  }

 private:
  std::function<void()> onFirstRead_;
};

}  // namespace

struct DrillSound::Made {
  std::string key;
  bool slower = false;
  Sound sound;
  bool native = false;
  QString error;
};

DrillSound::DrillSound(QObject* parent) : QObject(parent) {
  worker_ = new QObject;
  thread_ = StartWorkerThread(this, worker_, QStringLiteral("drill sound"));
}

DrillSound::~DrillSound() {
  StopWorkerThread(thread_);
  if (sink_) {
    sink_->disconnect(this);
    sink_->stop();
  }
}

namespace {

// The cache key of items said one after another.
std::string KeyOf(const std::vector<DrillItem>& items) {
  std::string key;
  for (const DrillItem& d : items) key += (key.empty() ? "" : "+") + d.item.key;
  return key;
}

}  // namespace

void DrillSound::prepare(const DrillItem& item) {
  if (!cache_.count({item.item.key, false})) request({item}, false);
}

void DrillSound::play(const DrillItem& item, bool slower) { playAll({item}, slower); }

void DrillSound::playAll(const std::vector<DrillItem>& items, bool slower) {
  sincePlay_.start();
  latencyMs_ = -1;
  wanted_ = {KeyOf(items), slower};
  const auto found = cache_.find(wanted_);
  if (found != cache_.end()) {
    waiting_ = false;
    start(*found->second);
    return;
  }
  waiting_ = true;
  request(items, slower);
}

void DrillSound::stop() {
  waiting_ = false;
  if (sink_) sink_->stop();
}

void DrillSound::request(const std::vector<DrillItem>& items, bool slower) {
  QPointer<DrillSound> self(this);
  const tonestaff::sound::VoiceRange range = range_;
  QMetaObject::invokeMethod(worker_, [self, items, slower, range] {
    auto made = std::make_shared<Made>();
    made->key = KeyOf(items);
    made->slower = slower;
    made->native = true;
    try {
      for (const DrillItem& item : items) {
        Sound one;
        bool native = false;
        if (!item.nativeFile.empty()) {
          try {
            one = tonestaff::sound::ReadSound(item.nativeFile);
            native = true;
          } catch (const std::exception&) {
            // An unreadable recording: the synthetic voice says it.
          }
        }
        if (!native) one = tonestaff::sound::Synthesize(item.say, tonestaff::sound::Source::Speech, range);
        made->native = made->native && native;
        // A set is said one item after another, 0.4 s apart, at the first
        // one's rate (a set's recordings share theirs; an item at another
        // rate is left out rather than played at the wrong pitch).
        if (made->sound.samples.empty()) {
          made->sound = std::move(one);
        } else if (one.sampleRate == made->sound.sampleRate) {
          made->sound.samples.resize(made->sound.samples.size() + static_cast<std::size_t>(one.sampleRate * 2 / 5), 0);
          made->sound.samples.insert(made->sound.samples.end(), one.samples.begin(), one.samples.end());
        }
      }
      if (slower) made->sound = Slower(made->sound, kSlowFactor);
    } catch (const std::exception& e) {
      made->error = QString::fromStdString(e.what());
    }
    QMetaObject::invokeMethod(
        self.data(), [self, made] { if (self) self->onMade(made); }, Qt::QueuedConnection);
  });
}

void DrillSound::onMade(const std::shared_ptr<const Made>& made) {
  // A few sounds are kept: the item asked, its slow form and the next one.
  if (cache_.size() > 8) cache_.clear();
  if (made->error.isEmpty()) cache_[{made->key, made->slower}] = made;
  if (!waiting_ || wanted_ != std::pair{made->key, made->slower}) return;
  waiting_ = false;
  if (!made->error.isEmpty()) {
    emit problem(tr("No sound: %1").arg(made->error));
    return;
  }
  start(*made);
}

void DrillSound::start(const Made& made) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    emit problem(tr("No sound device: the item cannot be heard; answer or go on."));
    return;
  }
  // A new sink for every sound: a stopped one restarted now and then stays silent.
  if (sink_) {
    sink_->disconnect(this);
    sink_->stop();
    sink_->deleteLater();
  }
  sink_ = new QAudioSink(device, SinkFormat(made.sound), this);
  const bool native = made.native;
  QPointer<DrillSound> self(this);
  // The sound starts when the device takes its first samples; that may be
  // on the audio thread, so the news comes back queued.
  buffer_ = new FirstReadBuffer(
      [self, clock = sincePlay_, native] {
        const double ms = clock.nsecsElapsed() / 1e6;
        QMetaObject::invokeMethod(
            self.data(),
            [self, ms, native] {
              if (!self) return;
              self->latencyMs_ = ms;
              emit self->started(native);
            },
            Qt::QueuedConnection);
      },
      sink_);
  buffer_->setData(SinkPcm(made.sound));
  buffer_->open(QIODevice::ReadOnly);
  QAudioSink* sink = sink_;
  connect(sink_, &QAudioSink::stateChanged, this, [sink](QAudio::State state) {
    if (state == QAudio::IdleState) sink->stop();
  });
  sink_->start(buffer_);
  if (sink_->error() == QAudio::OpenError) {
    emit problem(tr("No sound device: the item cannot be heard; answer or go on."));
  }
}

}  // namespace practice
