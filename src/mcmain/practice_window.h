// SPDX-License-Identifier: GPL-3.0-or-later
// The practice drills, in a window of their own beside the main window:
// hear and pick, tone pairs, same syllable four tones, and say it.
//
// Keys: 1-4 type a tone, 5 or 0 the neutral tone, one per syllable;
// Backspace takes one back; R replays, S replays slower; Enter or Space asks
// the next item; F6 records (say it). The answer is judged as soon as every
// syllable has a tone, shown at once with each syllable's staff, stored in the
// progress store and handed to the scheduler, which chooses what comes next.
//
// Items are made on a worker thread while the store is opened and the
// history of its answers read on another; the scheduler starts from that
// history. The window shows at once and asks its first item when they are
// ready. Answers are written on the worker too, each in its own transaction,
// in the order given.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/listening/judge.h"
#include "mcmain/practice_items.h"

class FeatureHost;
class QComboBox;
class QLabel;
class QThread;
class QPushButton;
struct RecordRequest;
struct RecordResult;

namespace tonestaff {
class Scheduler;
class Tables;
}  // namespace tonestaff

namespace practice {

class DrillSound;
class DrillStrip;
class PracticeBackend;

// What the drills take from the main window. InstallPractice fills it in:
// the only place that knows the main window.
struct PracticeHost {
  std::function<const tonestaff::Tables&()> tables;
  std::function<QString()> shownLine;     // the line the window shows, UTF-8
  std::function<QStringList()> history;   // the lines typed before
  std::function<std::optional<tonestaff::SpeakerRange>()> voice;  // the learner's calibrated range
  std::function<std::string()> voiceFile;  // where a judged recording's range is learned into; empty: nowhere
  std::function<void(const tonestaff::VoiceFile&)> voiceLearned;  // a recording was learned from
};

// One answer as the window showed it.
struct ShownAnswer {
  std::string item;
  std::vector<int> expected;  // drill tones
  std::vector<int> answered;
  bool right = false;
};

class PracticeWindow : public QWidget {
  Q_OBJECT

 public:
  explicit PracticeWindow(PracticeHost host, QWidget* parent = nullptr);
  ~PracticeWindow() override;

  // Starts a session: reads the items on the worker and asks the first.
  // `pair` chooses one tone pair (TonePairs; none: mixed); `file` is the
  // text file of ItemSource::TextFile. The time to the first item is
  // counted from `since` (from now when it is not started).
  void start(Drill drill, ItemSource source, std::optional<int> pair = {}, const QString& file = {},
             QElapsedTimer since = {});

  Drill drill() const { return drill_; }
  // The item asked now; nothing while loading or when there are no items.
  const DrillItem* current() const;
  const std::vector<int>& typed() const { return typed_; }
  bool answered() const { return answered_; }
  // This session's answers, as shown.
  const std::vector<ShownAnswer>& shown() const { return shown_; }
  // Answers the store confirmed written this session.
  int storedCount() const { return stored_; }
  QString statusText() const;
  // What a recording of the item asked now is judged with (Say it), and
  // where its range is learned into.
  RecordRequest recordingRequest() const;
  // A finished recording of the item asked: drawn, judged and stored, and
  // the voice file it was learned into handed to the main window.
  void finishRecording(const RecordResult& result);
  DrillSound& sound() { return *sound_; }
  int itemCount() const { return static_cast<int>(items_.size()); }

 signals:
  void itemAsked();
  void answerShown();
  void answerStored();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class PracticeBackend;
  struct Loaded;
  void onLoaded(const std::shared_ptr<Loaded>& loaded);
  void askNext();
  void typeTone(int tone);
  void judge(std::vector<int> answered, bool right, int responseMs);
  void record();
  void restartFromControls();
  void showStatus(const QString& text);
  void updateTitle();
  void updateHint();

  PracticeHost host_;
  QThread* thread_ = nullptr;
  PracticeBackend* backend_ = nullptr;  // lives on thread_
  QThread* recordThread_ = nullptr;
  QObject* recorder_ = nullptr;  // a RecordWorker on recordThread_, made on the first recording
  DrillSound* sound_ = nullptr;
  DrillStrip* strip_ = nullptr;
  QComboBox* drillBox_ = nullptr;
  QComboBox* sourceBox_ = nullptr;
  QComboBox* pairBox_ = nullptr;
  QLabel* hint_ = nullptr;
  QLabel* verdict_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* recordButton_ = nullptr;

  Drill drill_ = Drill::HearAndPick;
  ItemSource source_ = ItemSource::CommonWords;
  std::optional<int> pair_;
  QString file_;
  quint64 session_ = 0;  // loads of an older session are dropped
  std::vector<DrillItem> items_;
  std::unique_ptr<tonestaff::Scheduler> scheduler_;
  std::optional<std::size_t> current_;
  std::vector<int> typed_;
  bool answered_ = false;
  bool recording_ = false;
  QElapsedTimer askedAt_;
  QElapsedTimer sinceStart_;  // from start() to the first item asked
  QElapsedTimer sinceShown_;  // from start() to the window first painted
  std::vector<ShownAnswer> shown_;
  int right_ = 0;
  int stored_ = 0;
  bool storeOpen_ = false;
  QString storeNote_;  // why answers are not kept, when they are not
};

// Adds the Practice menu to the main window: the four drills and the
// progress view. The window is made on first use and lives with the main
// window.
void InstallPractice(FeatureHost& host);

}  // namespace practice
