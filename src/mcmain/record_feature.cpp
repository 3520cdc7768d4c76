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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>

#include "audio/wav.h"
#include "engine/cp950.h"
#include "engine/spoken.h"
#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/sound_player.h"

namespace {

// The staff picture's geometry: the five lines are Chao's levels, 5 at the
// top line (y 21) down to 1 at the bottom line (y 61).
constexpr int kTopLineY = 21;
constexpr int kLineGap = 10;
constexpr int kContourLeft = 6, kContourRight = 74;
const QColor kRight(0, 160, 0);
const QColor kWrong(220, 0, 0);

QPointF StaffPoint(double fraction, double level) {
  const double x = kContourLeft + fraction * (kContourRight - kContourLeft);
  const double y = kTopLineY + (5 - level) * kLineGap;
  return {x, std::clamp(y, 1.0, 78.0)};
}

// The learner's contour over the slot's picture; the notes stay visible
// under a line two pixels wide.
QImage DrawContour(const QImage& staff, const tonestaff::HeardSyllable& h) {
  QImage img = staff.convertToFormat(QImage::Format_RGB32);
  if (h.contour.size() < 2 || h.endS <= h.startS) return img;
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(h.right ? kRight : kWrong, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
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

std::optional<tonestaff::VoiceRange> LoadVoice(const QString& path, QString* problem) {
  QFile f(path);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    *problem = f.errorString();
    return std::nullopt;
  }
  try {
    // The calibration, drawn towards the range learned over recordings.
    return tonestaff::RangeToUse(tonestaff::VoiceFileFromJson(f.readAll().toStdString()));
  } catch (const std::exception& e) {
    *problem = QString::fromStdString(e.what());
    return std::nullopt;
  }
}

// A verdict in the learner's language: what was heard and what to change.
// A right tone gets no complaint.
QString VerdictText(const tonestaff::HeardSyllable& h) {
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

QString CalibrationRefusal(const tonestaff::CalibrationCheck& check) {
  using R = tonestaff::CalibrationCheck::Refusal;
  QStringList heard;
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
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/voice.json");
}

RecordFeature::RecordFeature(MainWindow& window) : QObject(&window), window_(window) {
  qRegisterMetaType<RecordRequest>();
  qRegisterMetaType<RecordResult>();
  QString problem;
  voice_ = LoadVoice(VoiceFile(), &problem);
  if (!problem.isEmpty()) window_.showStatus(tr("Voice file %1: %2").arg(VoiceFile(), problem), 8000);

  thread_ = new QThread(this);
  thread_->setObjectName(QStringLiteral("recording"));
  worker_ = new RecordWorker;
  worker_->moveToThread(thread_);
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(this, &RecordFeature::startWorker, worker_, &RecordWorker::start);
  connect(this, &RecordFeature::stopWorker, worker_, &RecordWorker::stop);
  connect(worker_, &RecordWorker::level, this, &RecordFeature::onLevel);
  connect(worker_, &RecordWorker::finished, this, &RecordFeature::onFinished);
  thread_->start();

  QMenu* sound = window_.soundMenu();
  sound->addSeparator();
  recordAction_ = sound->addAction(tr("&Record and judge"), this, &RecordFeature::toggle);
  recordAction_->setObjectName(QStringLiteral("actionRecord"));
  recordAction_->setShortcut(Qt::Key_F6);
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
    if (auto* player = window_.findChild<SoundPlayer*>()) {
      player->playLine();
    } else {
      window_.showStatus(tr("No model voice in this build"));
    }
  });
  model->setObjectName(QStringLiteral("actionPlayModel"));
  model->setShortcut(Qt::Key_F8);

  recordButton_ = new QPushButton(tr("● Record"));
  recordButton_->setObjectName(QStringLiteral("recordButton"));
  recordButton_->setFlat(true);
  recordButton_->setFocusPolicy(Qt::NoFocus);
  recordButton_->setToolTip(tr("Say the line shown (F6); it stops by itself after a pause"));
  connect(recordButton_, &QPushButton::clicked, this, &RecordFeature::toggle);
  meter_ = new QProgressBar;
  meter_->setObjectName(QStringLiteral("levelMeter"));
  meter_->setRange(0, 60);  // dB above -60 dB full scale
  meter_->setTextVisible(false);
  meter_->setFixedWidth(80);
  meter_->setMaximumHeight(12);
  meter_->hide();
  window_.statusBar()->addPermanentWidget(meter_);
  window_.statusBar()->addPermanentWidget(recordButton_);
}

RecordFeature::~RecordFeature() {
  thread_->quit();
  thread_->wait();
}

void RecordFeature::toggle() { begin(false); }

void RecordFeature::calibrate() { begin(true); }

void RecordFeature::begin(bool calibrating) {
  if (recording_) {
    emit stopWorker();
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    window_.showStatus(tr("No input device: connect a microphone to record"));
    return;
  }
  TForm1& form = window_.form();
  if (calibrating) {
    // The four syllables are shown like any typed line, so each step has its staff.
    form.Edit1->setText(QStringLiteral("媽麻馬罵"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(form.Edit1, &enter);
  }
  const RecordRequest request = requestForShownLine(calibrating);
  if (request.expected.empty()) {
    window_.showStatus(tr("Type a line first, then say it"));
    return;
  }
  setRecording(true);
  window_.showStatus(calibrating ? tr("Say 媽 麻 馬 罵 (mā má mǎ mà) with a short pause after each")
                                 : tr("Recording: say the line; it stops after a pause"));
  emit startWorker(device, request);
}

void RecordFeature::setRecording(bool on) {
  recording_ = on;
  recordButton_->setText(on ? tr("■ Stop") : tr("● Record"));
  meter_->setValue(0);
  meter_->setVisible(on);
}

void RecordFeature::onLevel(double db) { meter_->setValue(std::clamp(static_cast<int>(db + 60), 0, 60)); }

void RecordFeature::onFinished(const RecordResult& result) {
  setRecording(false);
  if (!result.error.isEmpty()) {
    window_.showStatus(result.error);
    return;
  }
  if (result.problem == tonestaff::RecordingProblem::kNoVoice) {
    window_.showStatus(tr("no voice heard: check the microphone"));
    lastVerdictMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           result.stoppedAt).count();
    emit judged();
    return;
  }
  showResult(result);
  if (result.calibrating) {
    if (result.calibrated) {
      voice_ = result.calibrated;
      const QString path = VoiceFile();
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
          f.write(QByteArray::fromStdString(tonestaff::VoiceRangeToJson(*voice_))) > 0) {
        window_.showStatus(tr("Your voice: %1 to %2 Hz, saved")
                               .arg(std::lround(voice_->lowHz))
                               .arg(std::lround(voice_->highHz)));
      } else {
        window_.showStatus(tr("Your voice: %1 to %2 Hz; it could not be saved to %3")
                               .arg(std::lround(voice_->lowHz))
                               .arg(std::lround(voice_->highHz))
                               .arg(path));
      }
    } else {
      window_.showStatus(CalibrationRefusal(result.calibration));
    }
  }
  lastVerdictMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                         result.stoppedAt).count();
  emit judged();
}

void RecordFeature::showResult(const RecordResult& result) {
  TForm1& form = window_.form();
  // The clean staffs are kept, so that another try on the same line draws
  // over the notes alone.
  if (!drawn_ || form.InputText() != drawnLine_) {
    for (int k = 0; k < tonestaff::kSlotCount; ++k) staffs_[k] = form.Img[k]->picture();
  }
  drawn_ = true;
  drawnLine_ = form.InputText();
  verdicts_ = result.heard;
  lastRecording_ = result.samples;
  playMineAction_->setEnabled(!lastRecording_.empty());
  QStringList parts;
  int right = 0;
  for (std::size_t i = 0; i < verdicts_.size(); ++i) {
    const int k = i < slotOfSyllable_.size() ? slotOfSyllable_[i] : static_cast<int>(i);
    if (k >= tonestaff::kSlotCount) break;
    ImageBox* slot = form.Img[k];
    slot->setPicture(DrawContour(staffs_[k], verdicts_[i]));
    const QString verdict = VerdictText(verdicts_[i]);
    slot->setToolTip(verdict);
    const auto& ch = form.Display().Slots()[k].ch;
    parts << QString::fromStdString(tonestaff::Cp950ToUtf8(ch)) + QLatin1Char(' ') + verdict;
    right += verdicts_[i].right;
  }
  if (!result.calibrating) {
    const QString tooLong = result.problem == tonestaff::RecordingProblem::kTooLong
                                ? tr("(far more voice than the line needs) ")
                                : QString();
    window_.showStatus(tooLong + tr("%1 of %2 right: %3").arg(right).arg(verdicts_.size()).arg(parts.join(QStringLiteral(" · "))));
  }
}

void RecordFeature::playMine() {
  if (lastRecording_.empty()) {
    window_.showStatus(tr("Nothing recorded yet"));
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    window_.showStatus(tr("No output device to play on"));
    return;
  }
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
    const auto s = static_cast<std::int16_t>(std::lround(std::clamp(lastRecording_[i], -1.0f, 1.0f) * 32767));
    std::memcpy(bytes.data() + 2 * i, &s, 2);
  }
  if (!playBuffer_) playBuffer_ = new QBuffer(this);
  playBuffer_->close();
  playBuffer_->setData(bytes);
  playBuffer_->open(QIODevice::ReadOnly);
  // The sink plays asynchronously; the window goes on.
  sink_ = new QAudioSink(device, format, this);
  sink_->start(playBuffer_);
}

RecordFeature* InstallRecording(MainWindow& window) { return new RecordFeature(window); }

RecordRequest RecordFeature::requestForShownLine(bool calibrating) {
  std::vector<tonestaff::ReadingResult> readings;
  for (const auto& s : window_.form().Display().Slots()) readings.push_back({s.ch, s.pinyin, s.tone});
  const std::vector<int> spoken = tonestaff::SpokenTones(readings);
  RecordRequest request;
  request.calibrating = calibrating;
  request.range = voice_;
  slotOfSyllable_.clear();
  for (std::size_t k = 0; k < spoken.size(); ++k) {
    if (spoken[k] < 0) continue;
    request.expected.push_back(spoken[k]);
    slotOfSyllable_.push_back(static_cast<int>(k));
  }
  return request;
}

int RenderJudgedPicture(const QString& file, const QString& wav, const QString& voice, const QString& text) {
  try {
    MainWindow window;
    window.show();
    QCoreApplication::processEvents();
    window.form().Edit1->setText(text);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(window.form().Edit1, &enter);
    auto* feature = window.findChild<RecordFeature*>();
    if (!voice.isEmpty()) {
      QString problem;
      feature->voice_ = LoadVoice(voice, &problem);
      if (!feature->voice_) {
        std::cerr << "tonestaff: " << voice.toStdString() << ": "
                  << (problem.isEmpty() ? std::string("no such file") : problem.toStdString()) << '\n';
        return 1;
      }
    }
    const RecordRequest request = feature->requestForShownLine(false);
    if (request.expected.empty()) {
      std::cerr << "tonestaff: the line has no character with a reading\n";
      return 1;
    }
    feature->showResult(AnalyseRecording(tonestaff::ReadSoundForPitch(wav.toStdString()), request));
    QCoreApplication::processEvents();
    if (!window.grab().toImage().save(file)) {
      std::cerr << "tonestaff: cannot write " << file.toStdString() << '\n';
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tonestaff: " << e.what() << '\n';
    return 1;
  }
}
