// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/record_feature.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>

#include <QAction>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>

#include "sound/sound_file.h"
#include "engine/text/atomic_file.h"
#include "engine/text/cp950.h"
#include "engine/listening/voice_file.h"
#include "mcmain/feature_host.h"
#include "mcmain/learner.h"
#include "engine/reading/spoken.h"
#include "engine/display/staff.h"
#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/worker_thread.h"

namespace {

// The contour spans the staff but for a margin on each side; its levels
// lie on the staff's lines.
constexpr int kContourLeft = 6, kContourRight = 74;
// The contour is drawn green when the syllable was judged right and red when it was wrong.
const QColor kRight(0, 160, 0);
const QColor kWrong(220, 0, 0);

// The time fraction is mapped linearly onto 6 to 74, so fraction 0.5 gives x = 6 + 0.5 × 68 = 40.
// The y comes from ContourY and is clamped to 1..78, so an out-of-range pitch still lands inside
// the picture.
QPointF StaffPoint(double fraction, double level) {
  const double x = kContourLeft + fraction * (kContourRight - kContourLeft);
  const double y = tonestaff::ContourY(level);
  return {x, std::clamp(y, 1.0, 78.0)};
}

// The voice file's range; nothing, with the reason in `problem`, when it
// cannot be read.
std::optional<tonestaff::SpeakerRange> LoadVoice(const QString& path, QString* problem) {
  // Gives nothing in two ways: an exception puts its text in `problem`, while an empty read leaves
  // `problem` empty. RenderJudgedPicture reports the empty case as "no such file".
  try {
    const auto file = tonestaff::ReadVoiceFile(path.toStdString());
    if (!file) return std::nullopt;
    // The calibration, drawn towards the range learned over recordings.
    return tonestaff::RangeToUse(*file);
  } catch (const std::exception& e) {
    *problem = QString::fromStdString(e.what());
    return std::nullopt;
  }
}

}  // namespace

// The learner's contour over the slot's picture; the notes stay visible
// under a line two pixels wide.
QImage DrawHeardContour(const QImage& staff, const tonestaff::HeardSyllable& h) {
  // The drawing is done on an RGB32 copy, so the caller's staff is left untouched. With fewer than
  // two points or no positive duration, the copy comes back bare.
  QImage img = staff.convertToFormat(QImage::Format_RGB32);
  if (h.contour.size() < 2 || h.endS <= h.startS) return img;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(h.right ? kRight : kWrong, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Each point's x comes from its time since startS over the span. With startS 1.0 and endS 1.4, a
  // point at 1.1 is at fraction 0.25, which gives x = 23. A jump of more than 0.035 s between
  // points closes off the piece so far, and pieces of a single point are never drawn.
  const double span = h.endS - h.startS;
  QPolygonF line;
  for (std::size_t i = 0; i < h.contour.size(); ++i) {
    const auto& pt = h.contour[i];
    // A gap in the voice breaks the line.
    if (i > 0 && pt.timeS - h.contour[i - 1].timeS > 0.035) {
      if (line.size() > 1) p.drawPolyline(line);
      line.clear();
    }
    line << StaffPoint(std::clamp((pt.timeS - h.startS) / span, 0.0, 1.0), pt.level);
  }
  if (line.size() > 1) p.drawPolyline(line);
  return img;
}

// A verdict in the learner's language: what was heard and what to change.
// A right tone gets no complaint.
QString VerdictText(const tonestaff::HeardSyllable& h) {
  // The checks run in order: no voice, then right (expected 0 reads as neutral), then the fixes.
  // Bit i of `fixes` selects fixText[i], so the texts must stay in bit order. For example, fixes
  // 0b101 gives "start higher and rise from the start".
  if (!h.voiced) return RecordFeature::tr("no voice heard");
  if (h.right) return h.expected == 0 ? RecordFeature::tr("neutral tone") : RecordFeature::tr("tone %1").arg(h.expected);
  const QString fixText[tonestaff::kToneFixCount] = {
      RecordFeature::tr("start higher"),   RecordFeature::tr("start lower"),    RecordFeature::tr("rise from the start"),
      RecordFeature::tr("rise more"),      RecordFeature::tr("fall further"),   RecordFeature::tr("fall from the top"),
      RecordFeature::tr("stay level"),     RecordFeature::tr("go lower"),       RecordFeature::tr("dip, then rise"),
      RecordFeature::tr("make it shorter"), RecordFeature::tr("say it lower"),  RecordFeature::tr("say it higher"),
      RecordFeature::tr("say the syllable")};
  QStringList fixes;
  for (int i = 0; i < tonestaff::kToneFixCount; ++i)
    if (h.fixes & (1u << i)) fixes << fixText[i];
  const QString heard = h.heard == 0 ? RecordFeature::tr("heard no tone") : RecordFeature::tr("heard tone %1").arg(h.heard);
  return fixes.isEmpty() ? heard : RecordFeature::tr("%1: %2").arg(heard, fixes.join(RecordFeature::tr(" and ")));
}

namespace {

QString CalibrationRefusal(const tonestaff::CalibrationCheck& check) {
  using R = tonestaff::CalibrationCheck::Refusal;
  QStringList heard;
  // A heard tone of 0 shows as "?". kSyllables and kNone fall through to the general failure
  // message.
  for (int t : check.heard) heard << (t == 0 ? QStringLiteral("?") : QString::number(t));
  switch (check.refusal) {
    case R::kNoVoice: return RecordFeature::tr("no voice heard: check the microphone");
    case R::kTooLong: return RecordFeature::tr("Calibration refused: the recording holds far more than four syllables");
    case R::kShapes:
      return RecordFeature::tr("Calibration refused: heard tones %1; say 媽 麻 馬 罵 again, each tone clearly")
          .arg(heard.join(QLatin1Char(' ')));
    case R::kNarrow:
      return RecordFeature::tr("Calibration refused: the range is too narrow; say 媽 麻 馬 罵 again, from high to low");
    case R::kSyllables:
    case R::kNone: break;
  }
  return RecordFeature::tr("Calibration failed: say 媽 麻 馬 罵 with a short pause after each");
}

}  // namespace

QString RecordFeature::VoiceFile() {
  // voice.json lives in the application's writable data folder.
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/voice.json");
}

RecordFeature::RecordFeature(FeatureHost& host) : QObject(&host), host_(host) {
  // The two types are registered so they can travel through queued signals to and from the worker.
  qRegisterMetaType<RecordRequest>();
  qRegisterMetaType<RecordResult>();
  // The host reads voice_ through these lambdas. The file path is empty when the host keeps no
  // state, and a learned voice file replaces voice_.
  host_.provideLearnersVoice({.range = [this] { return voice_; },
                              .file = [this] { return host_.keepsState() ? VoiceFile().toStdString() : std::string(); },
                              .learned = [this](const tonestaff::VoiceFile& file) { voice_ = tonestaff::RangeToUse(file); }});
  // The voice file is read only when the host keeps state. A read error is shown for 8 s, while a
  // missing file quietly leaves voice_ empty.
  if (host_.keepsState()) {
    QString problem;
    voice_ = LoadVoice(VoiceFile(), &problem);
    if (!problem.isEmpty()) host_.showStatus(tr("Voice file: %1").arg(problem), 8000);
  }

  // The worker's signals are connected before StartWorkerThread, so none can be missed.
  worker_ = new RecordWorker;
  connect(this, &RecordFeature::startWorker, worker_, &RecordWorker::start);
  connect(this, &RecordFeature::stopWorker, worker_, &RecordWorker::stop);
  connect(worker_, &RecordWorker::level, this, &RecordFeature::onLevel);
  connect(worker_, &RecordWorker::finished, this, &RecordFeature::finishRecording);
  thread_ = StartWorkerThread(this, worker_, QStringLiteral("recording"));

  QMenu* sound = host_.soundMenu();
  sound->addSeparator();
  recordAction_ = sound->addAction(tr("&Record and judge"), this, &RecordFeature::toggle);
  recordAction_->setObjectName(QStringLiteral("actionRecord"));
  recordAction_->setShortcut(Qt::Key_F6);
  // ApplicationShortcut lets F6 start or stop a recording from any window of the application.
  recordAction_->setShortcutContext(Qt::ApplicationShortcut);
  QAction* calibrate = sound->addAction(tr("&Calibrate my voice (媽 麻 馬 罵)"), this, &RecordFeature::calibrate);
  calibrate->setObjectName(QStringLiteral("actionCalibrate"));
  calibrate->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  playMineAction_ = sound->addAction(tr("Play &mine"), this, &RecordFeature::playMine);
  playMineAction_->setObjectName(QStringLiteral("actionPlayMine"));
  playMineAction_->setShortcut(Qt::Key_F7);
  playMineAction_->setEnabled(false);
  // The model is the line said by the window's own voice, to compare with mine.
  QAction* model = sound->addAction(tr("Play m&odel"), this, [this] {
    // A false return from playModelVoice is taken to mean this build has no model voice.
    if (!host_.playModelVoice()) host_.showStatus(tr("No model voice in this build"));
  });
  model->setObjectName(QStringLiteral("actionPlayModel"));
  model->setShortcut(Qt::Key_F8);

  recordButton_ = new QPushButton(tr("● Record"));
  recordButton_->setObjectName(QStringLiteral("recordButton"));
  recordButton_->setFlat(true);
  // NoFocus means a click on the button leaves the keyboard focus where it was.
  recordButton_->setFocusPolicy(Qt::NoFocus);
  recordButton_->setToolTip(tr("Say the line shown (F6); it stops by itself after a pause"));
  connect(recordButton_, &QPushButton::clicked, this, &RecordFeature::toggle);
  meter_ = new QProgressBar;
  meter_->setObjectName(QStringLiteral("levelMeter"));
  // onLevel adds 60 and clamps, so -18 dB shows as 42, and anything under -60 dB shows as empty.
  meter_->setRange(0, 60);  // dB above -60 dB full scale
  meter_->setTextVisible(false);
  meter_->setFixedWidth(80);
  meter_->setMaximumHeight(12);
  meter_->hide();
  host_.addStatusWidget(meter_);
  host_.addStatusWidget(recordButton_);
}

// The worker thread is stopped in the destructor, before the members the worker's signals reach
// are gone.
RecordFeature::~RecordFeature() { StopWorkerThread(thread_); }

void RecordFeature::toggle() { begin(false); }

void RecordFeature::calibrate() { begin(true); }

void RecordFeature::begin(bool calibrating) {
  // A second press while recording only asks the worker to stop; the result then comes back
  // through finishRecording.
  if (recording_) {
    emit stopWorker();
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    host_.showStatus(tr("No input device: connect a microphone to record"));
    return;
  }
  // The four syllables are shown like any typed line, so each step has its staff.
  if (calibrating) host_.enterLine(QStringLiteral("媽麻馬罵"));
  const RecordRequest request = requestForShownLine(calibrating);
  if (request.expected.empty()) {
    host_.showStatus(tr("Type a line first, then say it"));
    return;
  }
  setRecording(true);
  host_.showStatus(calibrating ? tr("Say 媽 麻 馬 罵 (mā má mǎ mà) with a short pause after each")
                                 : tr("Recording: say the line; it stops after a pause"));
  emit startWorker(device, request);
}

void RecordFeature::judgeOnWorker(std::vector<float> samples) {
  // The stop time is taken here, before queuing, so lastVerdictMs_ covers the whole analysis. The
  // functor runs on the worker's thread with a request built for judging, never for calibrating.
  const auto stoppedAt = std::chrono::steady_clock::now();
  RecordWorker* worker = worker_;
  QMetaObject::invokeMethod(worker, [worker, samples = std::move(samples), request = requestForShownLine(false),
                                     stoppedAt]() mutable { worker->judge(std::move(samples), request, stoppedAt); });
}

void RecordFeature::setRecording(bool on) {
  recording_ = on;
  recordButton_->setText(on ? tr("■ Stop") : tr("● Record"));
  // The meter goes back to 0 on every change, so a new recording never starts from the last level.
  meter_->setValue(0);
  meter_->setVisible(on);
}

void RecordFeature::onLevel(double db) { meter_->setValue(std::clamp(static_cast<int>(db + 60), 0, 60)); }

void RecordFeature::finishRecording(const RecordResult& result) {
  setRecording(false);
  // An error only fills the status line: judged() is not emitted, and lastVerdictMs_ keeps its old
  // value.
  if (!result.error.isEmpty()) {
    host_.showStatus(result.error);
    return;
  }
  // When no voice is heard, judged() is still emitted and the timing recorded, but no contours are
  // drawn.
  if (result.problem == tonestaff::RecordingProblem::kNoVoice) {
    host_.showStatus(tr("no voice heard: check the microphone"));
    lastVerdictMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           result.stoppedAt).count();
    emit judged();
    return;
  }
  // The next recording is judged with the range this one taught.
  if (result.learned) host_.voiceLearned(*result.learned);
  showResult(result);
  // A successful calibration replaces voice_ and is saved only when state is kept. A failure gives
  // the reason of the refusal.
  if (result.calibrating) {
    if (result.calibrated) {
      voice_ = result.calibrated;
      const QString low = QString::number(std::lround(voice_->lowHz)), high = QString::number(std::lround(voice_->highHz));
      if (!host_.keepsState()) {
        host_.showStatus(tr("Your voice: %1 to %2 Hz").arg(low, high));
      } else {
        try {
          tonestaff::WriteVoiceFile(VoiceFile().toStdString(), *voice_);
          host_.showStatus(tr("Your voice: %1 to %2 Hz, saved").arg(low, high));
        } catch (const std::exception& e) {
          host_.showStatus(tr("Your voice: %1 to %2 Hz; it could not be saved: %3")
                               .arg(low, high, QString::fromStdString(e.what())));
        }
      }
    } else {
      host_.showStatus(CalibrationRefusal(result.calibration));
    }
  }
  // The time is measured from the recording's stop to this point, so it spans both the analysis
  // and the drawing.
  lastVerdictMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                         result.stoppedAt).count();
  emit judged();
}

void RecordFeature::showResult(const RecordResult& result) {
  const tonestaff::LineSession& session = host_.session();
  // The clean staffs are kept, so that another try on the same page draws
  // over the notes alone.
  if (!drawn_ || session.Text() != drawnLine_ || session.Page() != drawnPage_) {
    for (int k = 0; k < tonestaff::kSlotCount; ++k) staffs_[k] = host_.staffPicture(k);
  }
  drawn_ = true;
  drawnLine_ = session.Text();
  drawnPage_ = session.Page();
  verdicts_ = result.heard;
  lastRecording_ = result.samples;
  playMineAction_->setEnabled(!lastRecording_.empty());
  QStringList parts;
  int right = 0;
  for (std::size_t i = 0; i < verdicts_.size(); ++i) {
    const bool known = i < expected_.syllables.size();
    // A verdict goes to its expected syllable's slot when one is known, and to slot i otherwise.
    // The loop stops at the first slot beyond the six.
    const int k = known ? expected_.syllables[i].slot : static_cast<int>(i);
    if (k >= tonestaff::kSlotCount) break;
    const QString verdict = VerdictText(verdicts_[i]);
    host_.setStaffPicture(k, DrawHeardContour(staffs_[k], verdicts_[i]), verdict);
    const std::string& ch = known ? expected_.syllables[i].ch : host_.display().Slots()[k].ch;
    parts << QString::fromStdString(tonestaff::Cp950ToUtf8(ch)) + QLatin1Char(' ') + verdict;
    right += verdicts_[i].right;
  }
  // A calibration gets no summary here, because finishRecording reports on the calibration itself.
  if (!result.calibrating) {
    const QString tooLong = result.problem == tonestaff::RecordingProblem::kTooLong
                                ? tr("(far more voice than the line needs) ")
                                : QString();
    // For example, "2 of 3 right: 媽 tone 1 · …", with a note in front when there was far more
    // voice than the line needs.
    QString summary = tooLong + tr("%1 of %2 right: %3").arg(right).arg(verdicts_.size()).arg(parts.join(QStringLiteral(" · ")));
    if (!result.learnError.isEmpty()) summary += QStringLiteral(" · ") + tr("Voice file not updated: %1").arg(result.learnError);
    host_.showStatus(summary);
  }
}

void RecordFeature::playMine() {
  if (lastRecording_.empty()) {
    host_.showStatus(tr("Nothing recorded yet"));
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    host_.showStatus(tr("No output device to play on"));
    return;
  }
  // The previous sink is stopped and deleted first, so two playbacks never overlap.
  if (sink_) {
    sink_->stop();
    delete sink_;
    sink_ = nullptr;
  }
  QAudioFormat format;
  format.setSampleRate(kRecordRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  QByteArray bytes(static_cast<qsizetype>(lastRecording_.size() * 2), '\0');
  for (std::size_t i = 0; i < lastRecording_.size(); ++i) {
    // Samples are clamped to ±1 and scaled by 32767, so 0.5 becomes lround(16383.5) = 16384. They
    // are copied in the machine's byte order as mono Int16 at kRecordRate.
    const auto s = static_cast<std::int16_t>(std::lround(std::clamp(lastRecording_[i], -1.0f, 1.0f) * 32767));
    std::memcpy(bytes.data() + 2 * i, &s, 2);
  }
  if (!playBuffer_) playBuffer_ = new QBuffer(this);
  // The single buffer is closed before new data goes in and is then reopened for reading from the
  // start.
  playBuffer_->close();
  playBuffer_->setData(bytes);
  playBuffer_->open(QIODevice::ReadOnly);
  // The sink plays asynchronously; the window goes on.
  sink_ = new QAudioSink(device, format, this);
  sink_->start(playBuffer_);
}

// The host becomes the parent through the constructor, so it owns the feature.
RecordFeature* InstallRecording(FeatureHost& host) { return new RecordFeature(host); }

RecordRequest RecordFeature::requestForShownLine(bool calibrating) {
  // The tones of the whole line, as the strip's spoken tones and the model
  // voice say them, not of the six slots taken alone.
  expected_ = host_.session().PageExpectation();
  RecordRequest request;
  request.calibrating = calibrating;
  request.range = voice_;
  request.learnInto = host_.learnersVoiceFile();
  request.expected = expected_.Tones();
  return request;
}

// Gives 0 on success and 1 on any failure, with the message on standard error; exceptions are
// caught as well.
int RenderJudgedPicture(const JudgedPicture& picture) {
  try {
    const tonestaff::Standard standard = picture.standard;
    // A picture made on the command line reads and writes none of the
    // learner's files: its settings are the call's alone.
    MainWindow window([standard]() -> const tonestaff::Tables& { return tonestaff::EmbeddedTables(standard); },
                      nullptr, WindowOptions{.keepsState = false});
    FeatureHost& host = window.host();
    host.setReadingStandard(standard);
    host.setStripOptions({picture.zhuyin, false});
    const bool s2t = picture.s2t;
    host.setInputFilter([s2t](const QString& typed) { return s2t ? ConvertS2T(typed) : typed; });
    window.show();
    // The queued events are processed after the window is shown and again after the result is
    // drawn, so the grab sees the painted state.
    QCoreApplication::processEvents();
    host.enterLine(picture.text);
    // Pages are counted from 1 here but from 0 in showPage, and a page below 2 keeps the first
    // page.
    if (picture.page > host.session().PageCount()) {
      std::cerr << "tonestaff: the line has " << host.session().PageCount() << " page(s), not " << picture.page << '\n';
      return 1;
    }
    if (picture.page > 1) host.showPage(picture.page - 1, false);
    auto* feature = window.findChild<RecordFeature*>();
    if (!picture.voice.isEmpty()) {
      QString problem;
      const auto voice = LoadVoice(picture.voice, &problem);
      if (!voice) {
        std::cerr << "tonestaff: "
                  << (problem.isEmpty() ? picture.voice.toStdString() + ": no such file" : problem.toStdString()) << '\n';
        return 1;
      }
      feature->setVoice(voice);
    }
    const RecordRequest request = feature->requestForShownLine(false);
    if (request.expected.empty()) {
      std::cerr << "tonestaff: the line has no character with a reading\n";
      return 1;
    }
    // The recording is analysed here, on this thread, rather than on the worker, and is drawn at
    // once.
    feature->showResult(AnalyseRecording(tonestaff::sound::ReadSoundForPitch(picture.wav.toStdString()), request));
    QCoreApplication::processEvents();
    QString error;
    if (!SavePicture(window.grab().toImage(), picture.file, &error)) {
      std::cerr << "tonestaff: " << error.toStdString() << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tonestaff: " << e.what() << '\n';
    return 1;
  }
}
