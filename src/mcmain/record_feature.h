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

#include "engine/display/display.h"
#include "engine/listening/judge.h"
#include "engine/reading/line_session.h"
#include "engine/reading/tables.h"
#include "mcmain/record_worker.h"

class FeatureHost;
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
  explicit RecordFeature(FeatureHost& host);
  ~RecordFeature() override;

  bool recording() const { return recording_; }
  // The last verdicts, one per judged slot (empty before any recording).
  const std::vector<tonestaff::HeardSyllable>& verdicts() const { return verdicts_; }
  // Milliseconds from the end of the last recording to its contours drawn.
  qint64 lastVerdictMs() const { return lastVerdictMs_; }
  std::optional<tonestaff::SpeakerRange> voice() const { return voice_; }
  // Where the calibrated voice range is kept.
  static QString VoiceFile();
  // The range judging uses, in place of the voice file's.
  void setVoice(std::optional<tonestaff::SpeakerRange> voice) { voice_ = voice; }
  // What the recording of the page shown is judged against, and which slot
  // each syllable is drawn in: the session's PageExpectation.
  RecordRequest requestForShownLine(bool calibrating);

  // Hands samples recorded elsewhere (at kRecordRate) to the recording
  // worker as a stopped recording hands over its own: judged there against
  // the shown line, then drawn (judged()). For benchmarks and thread tests.
  void judgeOnWorker(std::vector<float> samples);

  // Draws a result into the slots, as a finished recording does.
  void showResult(const RecordResult& result);
  // A finished recording: drawn, and a calibration's range kept and saved.
  void finishRecording(const RecordResult& result);

 public slots:
  void toggle();     // start or stop recording the shown line
  void calibrate();  // show 媽麻馬罵 and record it
  void playMine();

 signals:
  void startWorker(const QAudioDevice& device, const RecordRequest& request);
  void stopWorker();
  void judged();  // the verdicts are drawn

 private:
  void begin(bool calibrating);
  void onLevel(double db);
  void setRecording(bool on);

  FeatureHost& host_;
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
  tonestaff::PageExpectation expected_;  // of the last request: slot and character of each syllable
  std::array<QImage, tonestaff::kSlotCount> staffs_;  // the slots' pictures before drawing
  bool drawn_ = false;
  std::string drawnLine_;  // the line the contours were drawn on
  int drawnPage_ = -1;     // and its page
  std::vector<tonestaff::HeardSyllable> verdicts_;
  std::vector<float> lastRecording_;
  std::optional<tonestaff::SpeakerRange> voice_;
};

// A staff picture with the learner's contour of one syllable drawn over
// its notes, green when the tone was right and red when not.
QImage DrawHeardContour(const QImage& staff, const tonestaff::HeardSyllable& heard);

// A verdict in the learner's language: what was heard and what to change;
// a right tone gets no complaint.
QString VerdictText(const tonestaff::HeardSyllable& heard);

// A picture of the whole window after `text` was entered and the recording
// in `wav` judged against page `page` (1-based), with the voice file `voice`
// when not empty.
struct JudgedPicture {
  QString file, wav, voice, text;
  tonestaff::Standard standard = tonestaff::Standard::Taiwan;
  bool zhuyin = false;
  bool s2t = false;
  int page = 1;
};
// Saves the picture without reading or writing any of the learner's files.
// Errors go to standard error; gives 0 when the picture was written.
int RenderJudgedPicture(const JudgedPicture& picture);

// Adds recording to the Sound menu (F6), a record button and level meter to
// the status line. The feature lives as long as the window.
RecordFeature* InstallRecording(FeatureHost& host);
