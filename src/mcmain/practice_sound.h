// SPDX-License-Identifier: GPL-3.0-or-later
// The drills' sound: an item's native recording, or the synthetic voice where
// there is none, read or made on a worker thread and played through the
// default output. The next item is prepared while the learner answers, so it
// sounds as soon as it is asked for.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mcmain/practice_items.h"
#include "sound/sound.h"

class QAudioSink;
class QBuffer;
class QThread;

namespace practice {

// The same sound said `factor` times slower at the same pitch: overlapping
// windows of it laid down further apart, each shifted to fit the one before
// (WSOLA).
tonestaff::sound::Sound Slower(const tonestaff::sound::Sound& sound, double factor);

class DrillSound : public QObject {
  Q_OBJECT

 public:
  static constexpr double kSlowFactor = 1.6;

  explicit DrillSound(QObject* parent = nullptr);
  ~DrillSound() override;

  void setVoiceRange(tonestaff::sound::VoiceRange range) { range_ = range; }
  // Reads or makes the item's sound ahead of play().
  void prepare(const DrillItem& item);
  // Plays the item (slower: kSlowFactor times slower).
  void play(const DrillItem& item, bool slower = false);
  // Plays the items one after another (a syllable in its four tones).
  void playAll(const std::vector<DrillItem>& items, bool slower = false);
  void stop();

  // Milliseconds from the last play() to its first sample taken by the
  // device; -1 before that.
  double lastLatencyMs() const { return latencyMs_; }

 signals:
  // The sound started: natively or by the synthetic voice.
  void started(bool native);
  // The item cannot be heard (no device, a file unreadable); the drill goes on.
  void problem(const QString& text);

 private:
  struct Made;
  void request(const std::vector<DrillItem>& items, bool slower);
  void onMade(const std::shared_ptr<const Made>& made);
  void start(const Made& made);

  QThread* thread_ = nullptr;
  QObject* worker_ = nullptr;  // lives on thread_
  QAudioSink* sink_ = nullptr;
  QBuffer* buffer_ = nullptr;
  tonestaff::sound::VoiceRange range_ = tonestaff::sound::kLowVoice;
  std::map<std::pair<std::string, bool>, std::shared_ptr<const Made>> cache_;  // by key and slowness
  std::pair<std::string, bool> wanted_;                 // what play() waits for
  bool waiting_ = false;
  QElapsedTimer sincePlay_;
  double latencyMs_ = -1;
};

}  // namespace practice
