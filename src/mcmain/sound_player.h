// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sound: a click on a character, its pinyin or its staff says
// that syllable with the tone it has in its line; F5 says the line shown;
// Alt+1..6 one slot. The Sound menu chooses speech or hum and the voice:
// low, high or a range given in Hz.
// Synthesis runs on a worker thread; a thin bar under the slot marks the
// syllable that sounds.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

#include "engine/reading/line_session.h"
#include "sound/sound.h"

class FeatureHost;
class QAction;
class QAudioSink;
class QFrame;
class QIODevice;
class QThread;
class QTimer;

struct SoundRequest {
  std::vector<tonestaff::sound::Syllable> syllables;
  std::vector<int> slotOf;  // the slot of each syllable
  tonestaff::sound::Source source = tonestaff::sound::Source::Speech;
  tonestaff::sound::VoiceRange range;
  quint64 id = 0;
};

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  explicit SoundPlayer(FeatureHost& host);
  ~SoundPlayer() override;

  // Says `count` slots from `first` (0-based) of the line shown.
  void playSlots(int first, int count);
  void playLine() { playSlots(0, 6); }
  void stop();

  // The pitch range voices are put in; remembered for the next start.
  tonestaff::sound::VoiceRange voiceRange() const { return range_; }
  void setVoiceRange(tonestaff::sound::VoiceRange range);

  // The slot whose syllable sounds now, -1 when none.
  int sounding() const { return sounding_; }
  // Milliseconds from the last request to its first sample handed to the
  // sound device; -1 before that.
  double lastLatencyMs() const { return latencyMs_; }

 signals:
  void requestSynthesis(const SoundRequest& request);
  // A syllable started to sound (slot), or the sound ended (-1).
  void soundingChanged(int slot);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onSynthesized(const SoundRequest& request, const tonestaff::sound::Sound& sound, const QString& error);
  void updateMark();
  void askVoiceRange();
  void showVoiceRange(tonestaff::sound::VoiceRange range);  // in the menu, not saved
  void loadSettings();
  void saveSettings();

  FeatureHost& host_;
  QThread* thread_ = nullptr;
  QAudioSink* sink_ = nullptr;
  QIODevice* source_ = nullptr;
  QTimer* markTimer_ = nullptr;
  QPointer<QFrame> mark_;  // a child of the client area
  QAction* hum_ = nullptr;
  QAction* lowVoice_ = nullptr;
  QAction* highVoice_ = nullptr;
  QAction* givenVoice_ = nullptr;  // a range given in Hz
  tonestaff::sound::VoiceRange range_ = tonestaff::sound::kLowVoice;
  quint64 nextId_ = 0;
  quint64 playingId_ = 0;
  QElapsedTimer sinceRequest_;
  double latencyMs_ = -1;
  int sounding_ = -1;
  int sampleRate_ = 22050;
  std::vector<tonestaff::sound::SyllableSpan> spans_;
  std::vector<int> spanSlots_;
};

// A sound as a sink takes it: mono 16-bit at its rate, and its samples with
// a tail of silence (the sink falls idle once it has taken the last sample,
// while the device still holds some: the tail lets the sound end whole).
QAudioFormat SinkFormat(const tonestaff::sound::Sound& sound);
QByteArray SinkPcm(const tonestaff::sound::Sound& sound);

// The syllables of slots [first, first + count) of the page shown, each with
// the tone it is said with in the whole line, and the slot of each. Said on
// their own, the chosen syllables end a phrase (their contours).
SoundRequest SlotSyllables(const tonestaff::LineSession& session, int first, int count);

// Adds the sound to the window: the Sound menu, keys and clicks, and the
// model voice the recording offers.
SoundPlayer* InstallSound(FeatureHost& host);
