// SPDX-License-Identifier: GPL-3.0-or-later
// Saying it back: the learner records the line the window shows and each
// slot's staff gets the learner's pitch drawn over its notes, green where the
// tone was right and red where it was not. Also the voice calibration
// (媽 麻 馬 罵) and playing the last recording.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QString>

#include "engine/display.h"
#include "engine/judge.h"
#include "mcmain/record_worker.h"

class MainWindow;
class QAction;
class QAudioSink;
class QBuffer;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

class RecordFeature : public QObject {
  Q_OBJECT

 public:
  explicit RecordFeature(MainWindow& window);
  ~RecordFeature() override;

  bool recording() const { return recording_; }
  // The last verdicts, one per judged slot (empty before any recording).
  const std::vector<tonestaff::HeardSyllable>& verdicts() const { return verdicts_; }
  // Milliseconds from the end of the last recording to its contours drawn.
  qint64 lastVerdictMs() const { return lastVerdictMs_; }
  std::optional<tonestaff::VoiceRange> voice() const { return voice_; }
  // Where the calibrated voice range is kept.
  static QString VoiceFile();

  // Draws a result into the slots, as a finished recording does.
  void showResult(const RecordResult& result);

 public slots:
  void toggle();     // start or stop recording the shown line
  void calibrate();  // show 媽麻馬罵 and record it
  void playMine();

 signals:
  void startWorker(const QAudioDevice& device, const RecordRequest& request);
  void stopWorker();
  void judged();  // the verdicts are drawn

 private:
  friend int RenderJudgedPicture(const QString&, const QString&, const QString&, const QString&);
  // The spoken tones of the slots shown, and which slot each is drawn in.
  RecordRequest requestForShownLine(bool calibrating);
  void begin(bool calibrating);
  void onLevel(double db);
  void onFinished(const RecordResult& result);
  void setRecording(bool on);

  MainWindow& window_;
  QThread* thread_ = nullptr;
  RecordWorker* worker_ = nullptr;
  QAction* recordAction_ = nullptr;
  QAction* playMineAction_ = nullptr;
  QPushButton* recordButton_ = nullptr;
  QProgressBar* meter_ = nullptr;
  QAudioSink* sink_ = nullptr;
  QBuffer* playBuffer_ = nullptr;

  bool recording_ = false;
  qint64 lastVerdictMs_ = -1;
  std::vector<int> slotOfSyllable_;  // the slot each expected syllable is drawn in
  std::array<QImage, tonestaff::kSlotCount> staffs_;  // the slots' pictures before drawing
  bool drawn_ = false;
  std::string drawnLine_;  // the line the contours were drawn on
  std::vector<tonestaff::HeardSyllable> verdicts_;
  std::vector<float> lastRecording_;
  std::optional<tonestaff::VoiceRange> voice_;
};

// A staff picture with the learner's contour of one syllable drawn over
// its notes, green when the tone was right and red when not.
QImage DrawHeardContour(const QImage& staff, const tonestaff::HeardSyllable& heard);

// Saves a picture of the whole window after `text` was entered and the
// recording in `wav` judged against it, with the voice file `voice` when not
// empty. Errors go to standard error; gives 0 when the picture was written.
int RenderJudgedPicture(const QString& file, const QString& wav, const QString& voice, const QString& text);

// Adds recording to the Sound menu (F6), a record button and level meter to
// the status line. The feature lives as long as the window.
RecordFeature* InstallRecording(MainWindow& window);
