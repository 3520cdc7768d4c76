// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/sound_player.h"

#include <QAction>
#include <QActionGroup>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFrame>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "engine/reading/spoken.h"
#include "mcmain/feature_host.h"
#include "mcmain/voice_range_dialog.h"
#include "mcmain/worker_thread.h"

// Declaring both types as metatypes lets them be carried by value in queued connections between
// the window's thread and the sound thread. The qRegisterMetaType calls in the constructor
// complete this.
Q_DECLARE_METATYPE(SoundRequest)
Q_DECLARE_METATYPE(tonestaff::sound::Sound)

namespace {

using namespace tonestaff;


// The samples of one sound, handed to the sink as it asks; notes when the
// first ones leave.
class PcmSource : public QIODevice {
 public:
  // The samples are moved in rather than copied. The device opens itself read-only at once, so a
  // sink can start reading from it without anyone calling open().
  PcmSource(QByteArray pcm, std::function<void()> onFirstRead, QObject* parent)
      : QIODevice(parent), pcm_(std::move(pcm)), onFirstRead_(std::move(onFirstRead)) {
    open(QIODevice::ReadOnly);
  }
  // Unread samples plus whatever QIODevice still buffers. For example, 44100 bytes read up to
  // 10000 leaves 34100 bytes plus the buffer.
  qint64 bytesAvailable() const override { return pcm_.size() - pos_ + QIODevice::bytesAvailable(); }
  // Sequential: the sink only reads forward, and no seeking is offered.
  bool isSequential() const override { return true; }

 protected:
  // The callback fires on the first read only and is then cleared, so later reads skip it. At the
  // end, 0 is returned, which the sink takes as no more data and falls idle.
  qint64 readData(char* data, qint64 max) override {
    if (onFirstRead_) {
      onFirstRead_();
      onFirstRead_ = nullptr;
    }
    const qint64 n = std::min(max, pcm_.size() - pos_);
    if (n <= 0) return 0;
    std::memcpy(data, pcm_.constData() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
  }
  // Writing is refused; the device is open read-only.
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray pcm_;
  qint64 pos_ = 0;
  std::function<void()> onFirstRead_;
};

}  // namespace

// Spoken syllables are made for the whole line, so each keeps the tone it has in context. Only the
// slots of the page shown are then picked out, offset by PageStart. The range is clamped to 0 and
// PageLength. For example, first 4 and count 6 on a page of 6 give slots 4 and 5. A count of 0, or
// a first at or past the page end, gives an empty request.
SoundRequest SlotSyllables(const LineSession& session, int first, int count) {
  SoundRequest request;
  const std::vector<ReadingResult> line = session.Readings(false);
  const std::vector<sound::Syllable> all = sound::SpokenSyllables(line);
  const std::size_t offset = session.PageStart();
  std::vector<int> tones;
  for (int k = std::max(0, first); k < std::min(first + count, session.PageLength()); ++k) {
    request.syllables.push_back(all[offset + static_cast<std::size_t>(k)]);
    request.slotOf.push_back(k);
    tones.push_back(request.syllables.back().tone);
  }
  // Said on their own, the chosen syllables end a phrase.
  for (std::size_t i = 0; i < tones.size(); ++i) request.syllables[i].contour = SpokenContour(tones, i);
  return request;
}

// The host is the parent, so it owns and deletes the player.
SoundPlayer::SoundPlayer(FeatureHost& host) : QObject(&host), host_(host) {
  qRegisterMetaType<SoundRequest>();
  qRegisterMetaType<tonestaff::sound::Sound>();

  // Synthesis on its own thread; results come back queued to this object.
  auto* worker = new QObject;
  // With the worker as context on another thread, this runs queued on the sound thread. An
  // exception from Synthesize becomes error text instead of leaving the thread.
  connect(this, &SoundPlayer::requestSynthesis, worker, [this](const SoundRequest& request) {
    tonestaff::sound::Sound sound;
    QString error;
    try {
      sound = tonestaff::sound::Synthesize(request.syllables, request.source, request.range);
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    // The result is posted back to this object, so onSynthesized runs on the window's thread.
    // Request, sound and error travel as copies.
    QMetaObject::invokeMethod(this, [this, request, sound, error] { onSynthesized(request, sound, error); },
                              Qt::QueuedConnection);
  });
  // espeak-ng loads its voice once; do it as the thread starts rather than
  // on the first click.
  QMetaObject::invokeMethod(worker, [] {
    try {
      tonestaff::sound::Synthesize({}, tonestaff::sound::Source::Speech, tonestaff::sound::kLowVoice);
    } catch (const std::exception&) {
      // Reported when a sound is asked for.
    }
  });
  // This comes after the connection and the warm-up so both are in place when the thread runs. The
  // destructor stops the thread.
  thread_ = StartWorkerThread(this, worker, QStringLiteral("sound"));

  // The bar is a child of the overlay and takes no mouse events, so clicks on the slots beneath it
  // still arrive.
  mark_ = new QFrame(host_.overlayParent());
  mark_->setObjectName(QStringLiteral("soundMark"));
  mark_->setAutoFillBackground(true);
  QPalette palette = mark_->palette();
  palette.setColor(QPalette::Window, QColor(0x1f, 0x6f, 0xd0));
  mark_->setPalette(palette);
  mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark_->hide();
  // Every 15 ms the playback position is polled to move the mark.
  markTimer_ = new QTimer(this);
  markTimer_->setInterval(15);
  connect(markTimer_, &QTimer::timeout, this, &SoundPlayer::updateMark);

  host_.watchSlots(this);
  host_.provideModelVoice([this] { playLine(); });

  QMenu* menu = host_.soundMenu();
  QAction* line = menu->addAction(tr("Play &line"), this, &SoundPlayer::playLine);
  line->setObjectName(QStringLiteral("actionPlayLine"));
  line->setShortcut(Qt::Key_F5);
  line->setShortcutContext(Qt::WindowShortcut);
  QMenu* slotMenu = menu->addMenu(tr("Play &slot"));
  // One item per slot. Qt::Key_1 + k gives Alt+1 for slot 0, Alt+2 for slot 1, and so on.
  for (int k = 0; k < tonestaff::kSlotCount; ++k) {
    QAction* a = slotMenu->addAction(tr("Slot %1").arg(k + 1), this, [this, k] { playSlots(k, 1); });
    a->setObjectName(QStringLiteral("actionPlaySlot%1").arg(k + 1));
    a->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + k)));
  }
  QAction* stopAction = menu->addAction(tr("S&top"), this, &SoundPlayer::stop);
  stopAction->setObjectName(QStringLiteral("actionStop"));
  stopAction->setShortcut(QKeySequence(tr("Shift+F5")));
  menu->addSeparator();
  // The groups make speech and hum exclusive, and the three voice items exclusive.
  auto* sourceGroup = new QActionGroup(this);
  QAction* speech = menu->addAction(tr("S&peech"));
  hum_ = menu->addAction(tr("&Hum"));
  auto* voiceGroup = new QActionGroup(this);
  menu->addSeparator();
  lowVoice_ = menu->addAction(tr("L&ow voice (100-220 Hz)"));
  highVoice_ = menu->addAction(tr("H&igh voice (140-300 Hz)"));
  givenVoice_ = menu->addAction(QString());
  speech->setObjectName(QStringLiteral("actionSpeech"));
  hum_->setObjectName(QStringLiteral("actionHum"));
  lowVoice_->setObjectName(QStringLiteral("actionLowVoice"));
  highVoice_->setObjectName(QStringLiteral("actionHighVoice"));
  givenVoice_->setObjectName(QStringLiteral("actionVoiceRange"));
  speech->setShortcut(QKeySequence(tr("Ctrl+Shift+S")));
  hum_->setShortcut(QKeySequence(tr("Ctrl+Shift+H")));
  lowVoice_->setShortcut(QKeySequence(tr("Ctrl+Shift+O")));
  highVoice_->setShortcut(QKeySequence(tr("Ctrl+Shift+I")));
  for (QAction* a : {speech, hum_}) {
    a->setCheckable(true);
    sourceGroup->addAction(a);
  }
  for (QAction* a : {lowVoice_, highVoice_, givenVoice_}) {
    a->setCheckable(true);
    voiceGroup->addAction(a);
  }
  // Loading needs the actions to exist and be checkable. Speech is not stored: it is checked
  // exactly when hum is not.
  loadSettings();
  speech->setChecked(!hum_->isChecked());
  // Choosing either source saves both the source and the voice.
  connect(sourceGroup, &QActionGroup::triggered, this, &SoundPlayer::saveSettings);
  connect(lowVoice_, &QAction::triggered, this, [this] { setVoiceRange(tonestaff::sound::kLowVoice); });
  connect(highVoice_, &QAction::triggered, this, [this] { setVoiceRange(tonestaff::sound::kHighVoice); });
  connect(givenVoice_, &QAction::triggered, this, &SoundPlayer::askVoiceRange);
}

// Used by the two fixed voice items and by the dialog: the menu shows the range first, then it is
// saved.
void SoundPlayer::setVoiceRange(tonestaff::sound::VoiceRange range) {
  showVoiceRange(range);
  saveSettings();
}

// The formatted text decides the check mark: "low" and "high" mark the presets. Any other range
// checks the given-voice item, which then names its bounds in Hz.
void SoundPlayer::showVoiceRange(tonestaff::sound::VoiceRange range) {
  range_ = range;
  const std::string text = tonestaff::sound::FormatVoiceRange(range);
  lowVoice_->setChecked(text == "low");
  highVoice_->setChecked(text == "high");
  const bool given = !lowVoice_->isChecked() && !highVoice_->isChecked();
  givenVoice_->setChecked(given);
  // The item names the range it holds once one is given.
  givenVoice_->setText(given ? tr("Voice &range (%1-%2 Hz)...").arg(range.low).arg(range.high)
                             : tr("Voice &range..."));
}

// Triggering the given-voice item has already moved the group's check onto it. Applying the old
// range_ on cancel, or when the dialog's range is invalid, puts the check back and saves it
// unchanged.
void SoundPlayer::askVoiceRange() {
  VoiceRangeDialog dialog(range_, host_.dialogParent());
  const auto chosen = dialog.exec() == QDialog::Accepted ? dialog.range() : std::nullopt;
  // Cancelled, the check mark goes back where it was.
  setVoiceRange(chosen.value_or(range_));
}

// StopWorkerThread waits until the worker is deleted, so no synthesis still uses this. The sink is
// disconnected before it stops, so its StoppedState no longer reaches updateMark.
SoundPlayer::~SoundPlayer() {
  StopWorkerThread(thread_);
  // The window around is going away: no more marks.
  if (sink_) {
    sink_->disconnect(this);
    sink_->stop();
  }
}

// Without kept state, the voice is low and hum stays unchecked. A missing or unparsable stored
// voice also falls back to low.
void SoundPlayer::loadSettings() {
  if (!host_.keepsState()) {
    showVoiceRange(tonestaff::sound::kLowVoice);
    return;
  }
  QSettings settings;
  hum_->setChecked(settings.value(QStringLiteral("sound/source")).toString() == QLatin1String("hum"));
  const std::string voice = settings.value(QStringLiteral("sound/voice")).toString().toStdString();
  showVoiceRange(tonestaff::sound::ParseVoiceRange(voice).value_or(tonestaff::sound::kLowVoice));
}

// Nothing is written when the host keeps no state.
void SoundPlayer::saveSettings() {
  if (!host_.keepsState()) return;
  QSettings settings;
  settings.setValue(QStringLiteral("sound/source"), hum_->isChecked() ? "hum" : "speech");
  settings.setValue(QStringLiteral("sound/voice"), QString::fromStdString(tonestaff::sound::FormatVoiceRange(range_)));
  host_.saveSettings(settings);
}

// Each request restarts the latency clock and clears the last latency. If the line cannot be read,
// the message shows for 5 seconds and nothing is asked. An empty selection leaves any sound that
// plays alone.
void SoundPlayer::playSlots(int first, int count) {
  sinceRequest_.start();
  latencyMs_ = -1;
  SoundRequest request;
  try {
    request = SlotSyllables(host_.session(), first, count);
  } catch (const std::exception& e) {
    host_.showStatus(tr("Cannot read the line: %1").arg(QString::fromStdString(e.what())), 5000);
    return;
  }
  if (request.syllables.empty()) return;
  request.source = hum_->isChecked() ? tonestaff::sound::Source::Hum : tonestaff::sound::Source::Speech;
  request.range = range_;
  // Ids only grow; only the newest one will be played.
  request.id = ++nextId_;
  emit requestSynthesis(request);
}

// Clearing playingId_ makes updateMark hide the bar, even when there is no sink to report a state
// change.
void SoundPlayer::stop() {
  playingId_ = 0;
  if (sink_) sink_->stop();
  markTimer_->stop();
  updateMark();
}

void SoundPlayer::onSynthesized(const SoundRequest& request, const tonestaff::sound::Sound& sound,
                                const QString& error) {
  // For example, a click on slot 1 (id 1) and then on slot 2 (id 2) before 1 is ready: result 1 is
  // dropped.
  if (request.id != nextId_) return;  // a newer request is on its way
  if (!error.isEmpty()) {
    host_.showStatus(tr("No sound: %1").arg(error), 5000);
    return;
  }
  // The default output is looked up for each sound, so a change of device applies to the next one.
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    host_.showStatus(tr("No audio device: the sound cannot be played."), 5000);
    return;
  }
  const QAudioFormat format = SinkFormat(sound);
  // A new sink for every sound: restarting one that was stopped while it
  // played leaves it silent now and then.
  if (sink_) {
    sink_->disconnect(this);
    sink_->stop();
    sink_->deleteLater();
    sink_ = nullptr;
  }
  {
    // The handler runs twice at the end: Idle stops the sink, which then reports StoppedState.
    // Both passes only reset playingId_, the timer and the mark. An underrun is not reported,
    // since the sink falls idle after the last sample.
    sink_ = new QAudioSink(device, format, this);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
      if (state == QAudio::IdleState || state == QAudio::StoppedState) {
        if (state == QAudio::IdleState) sink_->stop();
        if (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError) {
          host_.showStatus(tr("The sound device failed."), 5000);
        }
        playingId_ = 0;
        markTimer_->stop();
        updateMark();
      }
    });
  }
  // The samples go with their sink.
  source_ = new PcmSource(SinkPcm(sound), [this] { latencyMs_ = sinceRequest_.nsecsElapsed() / 1e6; }, sink_);
  spans_ = sound.spans;
  // spanSlots_[i] is the slot of the syllable whose samples span i covers.
  spanSlots_ = request.slotOf;
  sampleRate_ = sound.sampleRate;
  playingId_ = request.id;
  sink_->start(source_);
  // An open failure is known as soon as start returns; the sound is then dropped.
  if (sink_->error() == QAudio::OpenError) {
    host_.showStatus(tr("No audio device: the sound cannot be played."), 5000);
    playingId_ = 0;
    return;
  }
  markTimer_->start();
  updateMark();
}

// The sample sounding now is the sink's processed time in samples, less the samples still
// buffered, at 2 bytes each. For example, at 22050 Hz with 1000000 µs processed, the count is
// 22050. An 8192-byte buffer with 4096 bytes free holds 2048 samples, so the position is 20002.
// The slot is taken from the span holding that position.
void SoundPlayer::updateMark() {
  int slot = -1;
  if (playingId_ != 0 && sink_) {
    // What has been handed to the device, less what it still holds.
    const qint64 buffered = static_cast<qint64>(sink_->bufferSize() - sink_->bytesFree()) / 2;
    const qint64 at = sink_->processedUSecs() * sampleRate_ / 1000000 - std::max<qint64>(0, buffered);
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      if (at >= static_cast<qint64>(spans_[i].start) && at < static_cast<qint64>(spans_[i].end)) slot = spanSlots_[i];
    }
    // Between syllables the mark stays on the last one.
    if (slot < 0 && sounding_ >= 0) slot = sounding_;
  }
  // The bar is moved and the signal sent only when the slot changes. Nothing happens once the
  // client area has deleted the bar.
  if (slot == sounding_ || !mark_) return;
  sounding_ = slot;
  if (slot >= 0) {
    // Under the slot's staff, in the gap above the separator: outside every picture.
    const QRect staff = host_.staffGeometry(slot);
    // The bar sits 4 px in from each side, 4 px below the staff's bottom row, and is 3 px tall.
    // For example, a staff at (10,20) sized 100×80 has bottom 99, giving (14,103) sized 92×3.
    mark_->setGeometry(staff.left() + 4, staff.bottom() + 4, staff.width() - 8, 3);
    mark_->raise();
    mark_->show();
  } else {
    mark_->hide();
  }
  emit soundingChanged(slot);
}

// A left press on a watched object plays the slot under it; the host returns -1 where there is
// none. The event is passed on, not eaten.
bool SoundPlayer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const int slot = host_.slotAt(watched, mouse->position().toPoint());
      if (slot >= 0) playSlots(slot, 1);
    }
  }
  return QObject::eventFilter(watched, event);
}

QAudioFormat SinkFormat(const tonestaff::sound::Sound& sound) {
  QAudioFormat format;
  format.setSampleRate(sound.sampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  return format;
}

// A quarter second of zero samples is appended. At 22050 Hz that is 5512 samples, or 11024 bytes.
QByteArray SinkPcm(const tonestaff::sound::Sound& sound) {
  QByteArray pcm(reinterpret_cast<const char*>(sound.samples.data()),
                 static_cast<qsizetype>(sound.samples.size() * sizeof(std::int16_t)));
  pcm.append(QByteArray(static_cast<qsizetype>(sound.sampleRate / 4) * 2, '\0'));
  return pcm;
}

SoundPlayer* InstallSound(FeatureHost& host) { return new SoundPlayer(host); }
