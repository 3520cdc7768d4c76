// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/practice_window.h"
#include "mcmain/worker_thread.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <future>
#include <mutex>
#include <random>

#include "engine/text/cp950.h"
#include "engine/practice/native_voices.h"
#include "engine/practice/scheduler.h"
#include "engine/practice/tone_pair.h"
#include "mcmain/learner.h"
#include "mcmain/feature_host.h"
#include "mcmain/practice_sound.h"
#include "mcmain/progress_view.h"
#include "mcmain/record_feature.h"
#include "mcmain/record_worker.h"
#include "mcmain/slot_drawing.h"
#include "progress/store.h"

namespace practice {

using namespace tonestaff;

namespace {

// The native recordings, read once for the whole program (nothing when
// none are installed).
std::shared_ptr<const NativeVoices> SharedVoices() {
  // The lock is held for the whole load, so a second thread that asks while the indexes are being
  // read waits and then shares the same object rather than reading them again.
  static std::mutex mutex;
  static std::shared_ptr<const NativeVoices> voices;
  std::lock_guard lock(mutex);
  // Only the first call searches and loads. When no directory is found or Load throws, an empty
  // NativeVoices is still stored below, so later calls never look again.
  if (!voices) {
    auto loaded = std::make_shared<NativeVoices>();
    if (const auto dir = NativeVoices::FindDirectory()) {
      try {
        *loaded = NativeVoices::Load(*dir);
      } catch (const std::exception&) {
        // Unreadable indexes: the synthetic voice says everything.
      }
    }
    voices = std::move(loaded);
  }
  return voices;
}

// The titles follow the enum's order. The constructor fills drillBox_ in that order, and
// restartFromControls casts the chosen row back to a Drill.
QString DrillTitle(Drill drill) {
  switch (drill) {
    case Drill::HearAndPick: return PracticeWindow::tr("Hear and pick");
    case Drill::TonePairs: return PracticeWindow::tr("Tone pairs");
    case Drill::FourTones: return PracticeWindow::tr("Same syllable, four tones");
    case Drill::SayIt: return PracticeWindow::tr("Say it");
  }
  return {};
}

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A staff picture of a spoken tone (0 neutral: the empty staff).
QImage StaffOf(int drillTone) {
  // The spoken tone is clamped to 0..4, so any tone picks one of the five pictures, tone0 to
  // tone4.
  const int tone = FromDrillTone(drillTone);
  return QImage(QStringLiteral(":/pictures/tone%1.bmp").arg(std::clamp(tone, 0, 4)));
}

}  // namespace

// The syllables of the item asked: the character (hidden in the hearing
// drills until answered), its reading and staff, and the tone typed, green
// when right and red when wrong.
class DrillStrip : public QWidget {
 public:
  // Each syllable gets one cell of this width. The strip is never narrower than four cells (416
  // px), so a one-syllable item sits centred in the same space as a four-syllable one.
  static constexpr int kCell = 104;
  static constexpr int kHeight = 200;

  explicit DrillStrip(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("drillStrip"));
    setMinimumSize(4 * kCell, kHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

  // The item is copied, not pointed to, because start() clears items_ while a strip may still be
  // painting the last item. Contours, when given, replace the staff pictures one syllable at a
  // time.
  void display(const DrillItem* item, const std::vector<int>& typed, bool revealed, bool readingShown,
            std::vector<QImage> contours = {}) {
    item_ = item ? std::optional<DrillItem>(*item) : std::nullopt;
    typed_ = typed;
    revealed_ = revealed;
    readingShown_ = readingShown;
    contours_ = std::move(contours);
    const int cells = item_ ? static_cast<int>(item_->item.tones.size()) : 0;
    // The width grows past four cells only for longer items: a five-syllable phrase needs 520 px.
    setMinimumWidth(std::max(4, cells) * kCell);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (!item_) return;
    const auto& tones = item_->item.tones;
    const int cells = static_cast<int>(tones.size());
    // The cells are centred. When the window is narrower than the cells, left goes negative and
    // the outer cells are clipped.
    const int left = (width() - cells * kCell) / 2;
    // The characters of the word, one per cell; a syllable item shows its letters.
    QStringList chars;
    const QString text = QString::fromStdString(item_->text);
    // The text is spread one character per cell only when its length matches the syllable count:
    // 你好 (2 characters, 2 tones) fills two cells. The syllable item "ma" (2 letters, 1 tone) puts
    // all of its letters in the first cell.
    if (text.size() == cells) {
      for (QChar c : text) chars << QString(c);
    } else {
      for (int i = 0; i < cells; ++i) chars << (i == 0 ? text : QString());
    }
    QFont big = font();
    big.setPixelSize(30);
    QFont small = font();
    small.setPixelSize(16);
    QFont digit = font();
    digit.setPixelSize(22);
    digit.setBold(true);
    // readingShown_ lets the Say it drill show the word and reading before any answer. The hearing
    // drills show them only once revealed.
    const bool showReading = revealed_ || readingShown_;
    for (int i = 0; i < cells; ++i) {
      const QRect cell(left + i * kCell, 0, kCell, kHeight);
      p.setFont(big);
      p.setPen(Qt::black);
      p.drawText(QRect(cell.left(), 4, kCell, 36), Qt::AlignCenter, showReading ? chars[i] : QStringLiteral("?"));
      p.setFont(small);
      if (showReading && static_cast<std::size_t>(i) < item_->pinyin.size()) {
        p.drawText(QRect(cell.left(), 40, kCell, 20), Qt::AlignCenter,
                   QString::fromStdString(item_->pinyin[static_cast<std::size_t>(i)]));
      }
      const QPoint staffAt(cell.left() + (kCell - 80) / 2, 62);
      if (static_cast<std::size_t>(i) < contours_.size() && !contours_[static_cast<std::size_t>(i)].isNull()) {
        slot_drawing::StaffPicture(p, staffAt, contours_[static_cast<std::size_t>(i)]);
      } else {
        // Until the item is revealed, every staff is drawn as tone 0, so the picture does not give
        // the answer away.
        slot_drawing::StaffPicture(p, staffAt, StaffOf(showReading ? tones[static_cast<std::size_t>(i)] : 0));
      }
      // Typed tones are drawn in the black pen set above until revealed, then coloured. Slots not
      // yet typed show a grey underscore.
      if (static_cast<std::size_t>(i) < typed_.size()) {
        const int t = typed_[static_cast<std::size_t>(i)];
        const bool right = t == tones[static_cast<std::size_t>(i)];
        QString mark = QString::number(t);
        if (revealed_) {
          // A wrong tone also names the expected one: typing 2 where 3 was expected shows "2 ✗ →
          // 3".
          mark += right ? QStringLiteral(" ✓") : QStringLiteral(" ✗ → %1").arg(tones[static_cast<std::size_t>(i)]);
          p.setPen(right ? QColor(0, 150, 0) : QColor(210, 0, 0));
        }
        p.setFont(digit);
        p.drawText(QRect(cell.left(), 150, kCell, 40), Qt::AlignCenter, mark);
      } else {
        p.setPen(QColor(170, 170, 170));
        p.setFont(digit);
        p.drawText(QRect(cell.left(), 150, kCell, 40), Qt::AlignCenter, QStringLiteral("_"));
      }
    }
  }

 private:
  std::optional<DrillItem> item_;
  std::vector<int> typed_;
  bool revealed_ = false;
  bool readingShown_ = false;
  std::vector<QImage> contours_;
};

// The items and scheduler made on the worker, handed to the window thread. session ties them to
// the start() call that asked, so that a newer start() can discard them.
struct PracticeWindow::Loaded {
  quint64 session = 0;
  std::vector<DrillItem> items;
  std::unique_ptr<Scheduler> scheduler;
  QString storeProblem;  // the store could not be opened: answers are not kept
  bool storeOpen = false;
  // The number of stored answers that were replayed into the scheduler.
  std::int64_t replayed = 0;
};

// The worker: reads items, owns the store, writes answers in order.
class PracticeBackend : public QObject {
 public:
  // Everything load() needs, copied by value into the posted lambda. tables points into the host's
  // tables, which must outlive the load.
  struct Request {
    quint64 session = 0;
    Drill drill = Drill::HearAndPick;
    ItemSource source = ItemSource::CommonWords;
    std::optional<int> pair;
    QString text;  // the learner's own list
    const Tables* tables = nullptr;
    // The scheduler's seed: random unless TONESTAFF_PRACTICE_SEED fixes it, which gives a
    // repeatable order.
    std::uint64_t seed = 0;
  };

  // This runs on the backend's thread. Opening the store runs on a second thread at the same time
  // as the items are made.
  std::shared_ptr<PracticeWindow::Loaded> load(const Request& request) {
    auto loaded = std::make_shared<PracticeWindow::Loaded>();
    loaded->session = request.session;
    // The store is opened (its whole file checked) and its history read
    // while the items are made: neither needs the other, and each takes a
    // while.
    QElapsedTimer timer;
    timer.start();
    // The future is always waited for before load() returns. store_ is therefore never touched by
    // two threads at once, even though the lambda writes it from another thread.
    std::future<AnswerHistory> history = std::async(std::launch::async, [this, timer] {
      // The store is opened only once per backend. If Open throws, store_ stays null, the
      // exception reaches history.get(), and the next load tries again.
      if (!store_) store_ = std::make_unique<progress::Store>(progress::Store::Open(progress::Store::DefaultPath()));
      // Every earlier answer, in any drill, places its item in its box and
      // shapes the confusions: a word known by ear in one drill is known in
      // the others, and the tones confused anywhere come first everywhere.
      AnswerHistory h = store_->History();
      ScriptLog(QStringLiteral("practice"), QStringLiteral("history %1 ms").arg(timer.nsecsElapsed() / 1e6));
      return h;
    });
    const std::shared_ptr<const NativeVoices> voices = SharedVoices();
    const std::string text = request.text.toStdString();
    // The default case covers TextFile, History and ShownLine, which all come as text that start()
    // has already gathered.
    switch (request.source) {
      case ItemSource::CommonWords: loaded->items = CommonWordItems(*voices, *request.tables); break;
      case ItemSource::Syllables: loaded->items = SyllableItems(*voices); break;
      default: loaded->items = TextItems(text, *request.tables, *voices); break;
    }
    // Tone pairs keeps only the two-syllable items of whichever source was chosen.
    if (request.drill == Drill::TonePairs) loaded->items = TonePairItems(loaded->items, request.pair);
    ScriptLog(QStringLiteral("practice"), QStringLiteral("items %1 ms").arg(timer.nsecsElapsed() / 1e6));
    AnswerHistory answers;
    // When the store could not be opened, answers stays empty: the scheduler starts with no
    // history, and storeOpen stays false so judge() writes nothing.
    try {
      answers = history.get();
      loaded->storeOpen = true;
    } catch (const std::exception& e) {
      loaded->storeProblem = QString::fromStdString(e.what());
    }
    loaded->replayed = answers.AnswerCount();
    // SchedulerItems keeps the items' order. The scheduler's picks can therefore be used as
    // indexes into items_, as current_ is.
    loaded->scheduler = std::make_unique<Scheduler>(SchedulerItems(loaded->items), request.seed, answers);
    return loaded;
  }

  // Stores one answer; the row id, or nothing with the reason.
  std::optional<std::int64_t> add(const progress::Answer& answer, QString* problem) {
    // With no open store, this gives nothing and leaves problem as it was. judge() only calls it
    // when the store opened.
    if (!store_) return std::nullopt;
    try {
      return store_->Add(answer);
    } catch (const std::exception& e) {
      *problem = QString::fromStdString(e.what());
      return std::nullopt;
    }
  }

 private:
  std::unique_ptr<progress::Store> store_;
};

PracticeWindow::PracticeWindow(PracticeHost host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(std::move(host)) {
  setObjectName(QStringLiteral("practiceWindow"));
  // Closing this window does not count towards quitting the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  // load() and add() are both posted to the backend with invokeMethod. They run one after another
  // on its thread, so answers are written in the order they were given.
  backend_ = new PracticeBackend;
  thread_ = StartWorkerThread(this, backend_, QStringLiteral("practice"));
  sound_ = new DrillSound(this);
  if (host_.voice) {
    // The model voice sits in the learner's range when one was calibrated.
    if (const auto v = host_.voice()) sound_->setVoiceRange({v->lowHz, v->highHz});
  }
  connect(sound_, &DrillSound::problem, this, &PracticeWindow::showStatus);
  // The response clock restarts when the sound actually starts, so time waiting for the device is
  // not counted. It restarts only before anything is typed, so a replay does not reset it.
  connect(sound_, &DrillSound::started, this, [this](bool native) {
    if (!answered_ && typed_.empty()) askedAt_.start();
    ScriptLog(QStringLiteral("practice"), QStringLiteral("sound %1 ms").arg(sound_->lastLatencyMs()));
    showStatus(native ? tr("Native recording") : tr("Synthetic voice (no native recording)"));
  });

  drillBox_ = new QComboBox(this);
  drillBox_->setObjectName(QStringLiteral("drillBox"));
  // The row order must match the Drill enum. The rows of sourceBox_ below must likewise match
  // ItemSource, because restartFromControls casts the row indexes back.
  for (Drill d : {Drill::HearAndPick, Drill::TonePairs, Drill::FourTones, Drill::SayIt}) drillBox_->addItem(DrillTitle(d));
  sourceBox_ = new QComboBox(this);
  sourceBox_->setObjectName(QStringLiteral("sourceBox"));
  sourceBox_->addItem(tr("Common words (native recordings)"));
  sourceBox_->addItem(tr("Syllables"));
  sourceBox_->addItem(tr("My list: a text file..."));
  sourceBox_->addItem(tr("My list: the history"));
  sourceBox_->addItem(tr("My list: the line shown"));
  pairBox_ = new QComboBox(this);
  pairBox_->setObjectName(QStringLiteral("pairBox"));
  // Row 0 means any pair, and row p + 1 is pair p; start() and restartFromControls keep this
  // offset.
  pairBox_->addItem(tr("All pairs, mixed"));
  for (int p = 0; p < kTonePairs; ++p) {
    pairBox_->addItem(tr("Pair %1").arg(QString::fromStdString(TonePairName(p))));
  }
  // The keys belong to the drill: the controls take the mouse only.
  for (QWidget* w : std::initializer_list<QWidget*>{drillBox_, sourceBox_, pairBox_}) w->setFocusPolicy(Qt::NoFocus);
  // activated is emitted only when the user picks a row, not when start() calls setCurrentIndex.
  // Setting the boxes therefore does not restart the drill again.
  connect(drillBox_, &QComboBox::activated, this, &PracticeWindow::restartFromControls);
  connect(sourceBox_, &QComboBox::activated, this, &PracticeWindow::restartFromControls);
  connect(pairBox_, &QComboBox::activated, this, &PracticeWindow::restartFromControls);

  strip_ = new DrillStrip(this);
  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("hint"));
  hint_->setWordWrap(true);
  verdict_ = new QLabel(this);
  verdict_->setObjectName(QStringLiteral("verdict"));
  QFont vf = verdict_->font();
  vf.setPixelSize(18);
  verdict_->setFont(vf);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("practiceStatus"));
  recordButton_ = new QPushButton(tr("● Record (F6)"), this);
  recordButton_->setObjectName(QStringLiteral("practiceRecord"));
  recordButton_->setFocusPolicy(Qt::NoFocus);
  connect(recordButton_, &QPushButton::clicked, this, &PracticeWindow::record);

  auto* controls = new QHBoxLayout;
  controls->addWidget(drillBox_);
  controls->addWidget(sourceBox_);
  controls->addWidget(pairBox_);
  controls->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(strip_, 1);
  auto* below = new QHBoxLayout;
  below->addWidget(verdict_, 1);
  below->addWidget(recordButton_);
  layout->addLayout(below);
  layout->addWidget(hint_);
  layout->addWidget(status_);
  setFocusPolicy(Qt::StrongFocus);
}

// The practice worker stops first. The recording thread exists only once record() has been used.
PracticeWindow::~PracticeWindow() {
  // Answers queued for the store are written before the worker ends.
  StopWorkerThread(thread_);
  if (recordThread_) {
    StopWorkerThread(recordThread_);
  }
}

// current_ is an index into items_, valid until start() clears both.
const DrillItem* PracticeWindow::current() const { return current_ ? &items_[*current_] : nullptr; }

QString PracticeWindow::statusText() const { return status_->text(); }

void PracticeWindow::showStatus(const QString& text) {
  // That answers are not kept stays in view whatever else is said.
  status_->setText(storeNote_.isEmpty() ? text : storeNote_ + QStringLiteral("  ") + text);
  ScriptLog(QStringLiteral("practice status"), text);
}

// since is the clock started by the menu action. Without one, the time is measured from now.
void PracticeWindow::start(Drill drill, ItemSource source, std::optional<int> pair, const QString& file,
                           QElapsedTimer since) {
  drill_ = drill;
  source_ = source;
  pair_ = pair;
  file_ = file;
  drillBox_->setCurrentIndex(static_cast<int>(drill));
  sourceBox_->setCurrentIndex(static_cast<int>(source));
  pairBox_->setCurrentIndex(pair ? *pair + 1 : 0);
  // Only Tone pairs uses a pair. Four tones always uses syllables, so its source box is hidden.
  pairBox_->setVisible(drill == Drill::TonePairs);
  sourceBox_->setVisible(drill != Drill::FourTones);
  recordButton_->setVisible(drill == Drill::SayIt);
  storeNote_.clear();
  sinceStart_ = since;
  if (!sinceStart_.isValid()) sinceStart_.start();
  // A copy is kept, so paintEvent can log the first paint and askNext the first item, each against
  // the same start.
  sinceShown_ = sinceStart_;
  // Everything from the previous session is dropped before the new one is asked for. Any key
  // pressed meanwhile finds no current item and does nothing.
  sound_->stop();
  items_.clear();
  scheduler_.reset();
  current_.reset();
  typed_.clear();
  answered_ = false;
  shown_.clear();
  right_ = 0;
  stored_ = 0;
  strip_->display(nullptr, {}, false, false);
  verdict_->clear();
  updateTitle();
  updateHint();
  showStatus(tr("Reading the items..."));

  PracticeBackend::Request request;
  // Bumping the session makes any load still in flight stale. onLoaded drops results whose session
  // differs.
  request.session = ++session_;
  request.drill = drill;
  request.source = drill == Drill::FourTones ? ItemSource::Syllables : source;
  request.pair = pair;
  request.tables = &host_.tables();
  const QByteArray seed = qgetenv("TONESTAFF_PRACTICE_SEED");
  // A value that is not a number makes toULongLong give 0, which is still a fixed seed.
  request.seed = seed.isEmpty() ? std::random_device{}() : seed.toULongLong();
  // The file is read here, on the window thread. If it cannot be opened, nothing is posted and the
  // window stays empty with the error shown, but session_ has already moved on, so an earlier load
  // is ignored too.
  if (request.source == ItemSource::TextFile) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
      showStatus(tr("Cannot read %1: %2").arg(file, f.errorString()));
      return;
    }
    request.text = QString::fromUtf8(f.readAll());
  } else if (request.source == ItemSource::History) {
    request.text = host_.history ? host_.history().join(QLatin1Char('\n')) : QString();
  } else if (request.source == ItemSource::ShownLine) {
    request.text = host_.shownLine ? host_.shownLine() : QString();
  }
  QPointer<PracticeWindow> self(this);
  PracticeBackend* backend = backend_;
  // The request is copied into the lambda. self guards the reply in case the window is gone before
  // the load finishes.
  QMetaObject::invokeMethod(backend_, [self, backend, request] {
    std::shared_ptr<Loaded> loaded = backend->load(request);
    QMetaObject::invokeMethod(
        self.data(), [self, loaded] { if (self) self->onLoaded(loaded); }, Qt::QueuedConnection);
  });
}

void PracticeWindow::restartFromControls() {
  const auto drill = static_cast<Drill>(drillBox_->currentIndex());
  const auto source = static_cast<ItemSource>(sourceBox_->currentIndex());
  const int pairRow = pairBox_->currentIndex();
  const std::optional<int> pair = pairRow > 0 ? std::optional<int>(pairRow - 1) : std::nullopt;
  QString file = file_;
  // The file dialog opens when the source changes to a text file, or when the text-file row is
  // chosen again to pick another file. Changing only the drill or pair keeps file_. Four tones
  // ignores the source, so no file is asked for.
  if (source == ItemSource::TextFile && drill != Drill::FourTones &&
      (source_ != ItemSource::TextFile || sender() == sourceBox_)) {
    file = QFileDialog::getOpenFileName(this, tr("Words to practise"), QString(), tr("Text files (*.txt);;All files (*)"));
    // On cancel, the source box goes back to the running source and the session goes on unchanged.
    if (file.isEmpty()) {
      sourceBox_->setCurrentIndex(static_cast<int>(source_));
      return;
    }
  }
  start(drill, source, pair, file);
  setFocus();
}

void PracticeWindow::onLoaded(const std::shared_ptr<Loaded>& loaded) {
  // A load from an earlier start() call arrives after a newer one has begun, so it is dropped.
  if (loaded->session != session_) return;
  items_ = std::move(loaded->items);
  scheduler_ = std::move(loaded->scheduler);
  storeOpen_ = loaded->storeOpen;
  // The common words come only from native recordings, so an empty list there means none are
  // installed.
  if (items_.empty()) {
    showStatus(source_ == ItemSource::CommonWords && drill_ != Drill::FourTones
                   ? tr("No native recordings are installed: choose the syllables or your own list.")
                   : tr("No items to practise here: choose another list."));
    return;
  }
  askNext();
  // The note is set after the first item is asked. showStatus({}) then shows the note alone, and
  // later statuses keep it in front.
  if (!storeOpen_) {
    storeNote_ = tr("Progress is not kept: %1").arg(loaded->storeProblem);
    showStatus({});
  }
}

void PracticeWindow::askNext() {
  if (!scheduler_) return;
  // Next gives an index into items_, or nothing when the scheduler has no item to ask; the strip
  // then keeps whatever it showed.
  current_ = scheduler_->Next();
  typed_.clear();
  answered_ = false;
  verdict_->clear();
  if (!current_) return;
  const DrillItem& item = items_[*current_];
  strip_->display(&item, typed_, false, drill_ == Drill::SayIt);
  askedAt_.start();
  ScriptLog(QStringLiteral("practice"), QStringLiteral("asked %1 %2")
                                            .arg(QString::fromStdString(item.item.key),
                                                 QString::fromStdString(FormatTones(item.item.tones))));
  // sinceStart_ times only the first item after opening, then is invalidated so later items are
  // not logged.
  if (sinceStart_.isValid()) {
    ScriptLog(QStringLiteral("practice"), QStringLiteral("opened %1 ms").arg(sinceStart_.nsecsElapsed() / 1e6));
    sinceStart_.invalidate();
  }
  // Say it does not play the model by itself: the learner reads the word and presses R for the
  // model.
  if (drill_ != Drill::SayIt) sound_->play(item);
  updateHint();
  emit itemAsked();
}

void PracticeWindow::typeTone(int tone) {
  const DrillItem* item = current();
  if (!item || answered_ || drill_ == Drill::SayIt) return;
  typed_.push_back(tone);
  // One tone is taken per syllable, and the item is judged when the count is reached. For 你好 (said
  // 2 3), typing 2 then 3 is right. Typing 3 3, the tables' tones, is wrong.
  if (typed_.size() < item->item.tones.size()) {
    strip_->display(item, typed_, false, false);
    return;
  }
  judge(typed_, typed_ == item->item.tones, static_cast<int>(askedAt_.elapsed()));
}

void PracticeWindow::judge(std::vector<int> answered, bool right, int responseMs) {
  // Only reached with a current item: typeTone and finishRecording both check for one.
  const DrillItem& item = items_[*current_];
  answered_ = true;
  scheduler_->Record(item.item.key, item.item.tones, answered, right);
  ShownAnswer shown{item.item.key, item.item.tones, answered, right};
  ScriptLog(QStringLiteral("practice"), QStringLiteral("answer %1 %2 %3 %4")
                                            .arg(QString::fromStdString(item.item.key),
                                                 QString::fromStdString(FormatTones(item.item.tones)),
                                                 QString::fromStdString(FormatTones(answered)),
                                                 right ? QStringLiteral("right") : QStringLiteral("wrong")));
  shown_.push_back(shown);
  if (right) ++right_;
  // In Say it, the strip keeps the heard contours that finishRecording has just drawn.
  if (drill_ != Drill::SayIt) strip_->display(&item, typed_, true, true);
  verdict_->setText(right ? tr("Right") : tr("Not quite: %1").arg(QString::fromStdString(FormatTones(item.item.tones))));
  QPalette p = verdict_->palette();
  p.setColor(QPalette::WindowText, right ? QColor(0, 150, 0) : QColor(210, 0, 0));
  verdict_->setPalette(p);
  updateTitle();
  updateHint();

  progress::Answer answer;
  answer.timeMs = NowMs();
  answer.drill = StoredDrillName(drill_);
  answer.item = item.item.key;
  answer.expected = item.item.tones;
  answer.answered = std::move(answered);
  answer.right = right;
  answer.responseMs = responseMs;
  // The answer is copied into the backend's queue. The store's reply comes back queued, and
  // answerStored fires only once the row is written.
  if (storeOpen_) {
    QPointer<PracticeWindow> self(this);
    PracticeBackend* backend = backend_;
    QMetaObject::invokeMethod(backend_, [self, backend, answer] {
      QString problem;
      const bool ok = backend->add(answer, &problem).has_value();
      QMetaObject::invokeMethod(
          self.data(),
          [self, ok, problem] {
            if (!self) return;
            if (ok) {
              ++self->stored_;
              ScriptLog(QStringLiteral("practice"), QStringLiteral("stored %1").arg(self->stored_));
              emit self->answerStored();
            } else {
              self->showStatus(tr("This answer was not kept: %1").arg(problem));
            }
          },
          Qt::QueuedConnection);
    });
  }
  // The next item's sound is made while the learner looks at this one.
  if (const auto next = scheduler_->Next(); next && drill_ != Drill::SayIt) sound_->prepare(items_[*next]);
  emit answerShown();
}

void PracticeWindow::record() {
  const DrillItem* item = current();
  if (!item || drill_ != Drill::SayIt) return;
  // A second press while recording asks the worker to stop. The result still comes through
  // finishRecording.
  if (recording_) {
    if (recorder_) QMetaObject::invokeMethod(recorder_, "stop");
    return;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioInput();
  if (device.isNull()) {
    showStatus(tr("No microphone: the word cannot be recorded."));
    return;
  }
  // The recorder and its thread are made once, on the first recording, and kept until the window
  // is destroyed.
  if (!recordThread_) {
    // Registering the types lets RecordWorker::finished carry them across threads to
    // finishRecording.
    qRegisterMetaType<RecordRequest>();
    qRegisterMetaType<RecordResult>();
    auto* worker = new RecordWorker;
    connect(worker, &RecordWorker::finished, this, &PracticeWindow::finishRecording);
    recorder_ = worker;
    recordThread_ = StartWorkerThread(this, worker, QStringLiteral("practice recording"));
  }
  const RecordRequest request = recordingRequest();
  recording_ = true;
  recordButton_->setText(tr("■ Stop (F6)"));
  showStatus(tr("Recording: say the word; it stops after a pause"));
  // The response time of a spoken answer counts from the press of Record.
  askedAt_.start();
  auto* worker = static_cast<RecordWorker*>(recorder_);
  QMetaObject::invokeMethod(worker, [worker, device, request] { worker->start(device, request); });
}

RecordRequest PracticeWindow::recordingRequest() const {
  RecordRequest request;
  if (const DrillItem* item = current())
    for (int t : item->item.tones) request.expected.push_back(FromDrillTone(t));
  if (host_.voice) request.range = host_.voice();
  if (host_.voiceFile) request.learnInto = host_.voiceFile();
  return request;
}

void PracticeWindow::finishRecording(const RecordResult& result) {
  recording_ = false;
  recordButton_->setText(tr("● Record (F6)"));
  const DrillItem* item = current();
  if (!item) return;
  if (!result.error.isEmpty()) {
    showStatus(result.error);
    return;
  }
  if (result.learned && host_.voiceLearned) host_.voiceLearned(*result.learned);
  std::vector<QImage> contours;
  std::vector<int> heard;
  // The answer is right only if as many syllables are heard as the item has and each one is right.
  // A two-syllable word heard as one syllable is wrong even when that syllable matches.
  bool right = !result.heard.empty() && result.heard.size() == item->item.tones.size();
  QStringList verdicts;
  for (std::size_t i = 0; i < result.heard.size(); ++i) {
    const HeardSyllable& h = result.heard[i];
    // Each heard contour is drawn over the staff of the tone expected at that place. A syllable
    // heard beyond the item's length gets the tone 0 staff.
    contours.push_back(DrawHeardContour(StaffOf(i < item->item.tones.size() ? item->item.tones[i] : 0), h));
    heard.push_back(ToDrillTone(h.heard));
    right = right && h.right;
    verdicts << VerdictText(h);
  }
  // A retry of the same item replaces the verdict shown but each try is kept.
  typed_ = heard;
  strip_->display(item, {}, false, true, contours);
  QString status = verdicts.join(QStringLiteral("; "));
  if (!result.learnError.isEmpty()) status += QStringLiteral("; ") + tr("Voice file not updated: %1").arg(result.learnError);
  showStatus(status);
  // answered_ is cleared, so judge() records this try as a fresh answer even after an earlier try
  // at the same item.
  answered_ = false;
  judge(heard, right, static_cast<int>(askedAt_.elapsed()));
}

void PracticeWindow::hideEvent(QHideEvent* event) {
  // Closed, the drill falls silent; its session waits for the next opening.
  sound_->stop();
  QWidget::hideEvent(event);
}

// The first paint after start() logs how long the window took to appear, once per start.
void PracticeWindow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (sinceShown_.isValid()) {
    ScriptLog(QStringLiteral("practice"), QStringLiteral("shown %1 ms").arg(sinceShown_.nsecsElapsed() / 1e6));
    sinceShown_.invalidate();
  }
}

void PracticeWindow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_1 && key <= Qt::Key_5) {
    // Keys 1 to 5 give that tone; 0 is taken as 5, the neutral tone.
    typeTone(key - Qt::Key_0);
  } else if (key == Qt::Key_0) {
    typeTone(5);
  } else if (key == Qt::Key_Backspace) {
    // Backspace works only before the item is judged; after that the typed tones stay as answered.
    if (!answered_ && !typed_.empty()) {
      typed_.pop_back();
      strip_->display(current(), typed_, false, drill_ == Drill::SayIt);
    }
  } else if (key == Qt::Key_R) {
    // A replay is taken from the cache when the item was played before, and it restarts the
    // latency clock.
    if (const DrillItem* item = current()) sound_->play(*item);
  } else if (key == Qt::Key_S) {
    if (const DrillItem* item = current()) sound_->play(*item, true);
  } else if (key == Qt::Key_A && drill_ == Drill::FourTones) {
    // The whole set side by side: the syllable in tones 1 to 4.
    if (const DrillItem* item = current()) {
      // The set is every item with the same letters. Sorting by tone orders it 1 to 4, so playAll
      // caches it under a key such as "ma1+ma2+ma3+ma4".
      std::vector<DrillItem> set;
      for (const DrillItem& d : items_) {
        if (d.text == item->text) set.push_back(d);
      }
      std::sort(set.begin(), set.end(), [](const DrillItem& a, const DrillItem& b) { return a.item.tones < b.item.tones; });
      sound_->playAll(set);
    }
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    // Moving on is possible only after an answer, so a stray Space cannot skip an item.
    if (answered_) askNext();
  } else if (key == Qt::Key_F6) {
    record();
  } else if (key == Qt::Key_Escape) {
    // Closing hides the window, and hideEvent stops the sound.
    close();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void PracticeWindow::updateTitle() {
  const QString drill = DrillTitle(drill_);
  // Example: after five answers, three of them right, the title reads "Tone pairs - 3 of 5 right".
  setWindowTitle(shown_.empty() ? drill
                                : tr("%1 - %2 of %3 right").arg(drill).arg(right_).arg(static_cast<int>(shown_.size())));
}

void PracticeWindow::updateHint() {
  if (drill_ == Drill::SayIt) {
    hint_->setText(answered_ ? tr("F6 tries again; R plays the model, S slower; Enter or Space: next word.")
                             : tr("F6 records you saying the word; R plays the model, S slower."));
  } else if (answered_) {
    hint_->setText(drill_ == Drill::FourTones
                       ? tr("Enter or Space: next. R replays, S replays slower, A plays the syllable in all four tones.")
                       : tr("Enter or Space: next. R replays, S replays slower."));
  } else {
    hint_->setText(tr("Type the tones: 1-4, 5 or 0 for neutral, one per syllable; Backspace takes one back. "
                      "R replays, S replays slower."));
  }
}

void InstallPractice(FeatureHost& feature) {
  // The one place that knows the window: what a drill needs of it, through the host.
  PracticeHost host;
  // Each host callback captures the FeatureHost pointer, so the feature must outlive every
  // practice window.
  FeatureHost* shared = &feature;
  host.tables = [shared]() -> const Tables& { return shared->tables(); };
  // The shown line is held as CP950 and is converted to UTF-8 for the text items.
  host.shownLine = [shared] { return QString::fromStdString(Cp950ToUtf8(shared->session().Text())); };
  host.history = [shared] { return shared->history(); };
  host.voice = [shared] { return shared->learnersVoice(); };
  host.voiceFile = [shared] { return shared->learnersVoiceFile(); };
  host.voiceLearned = [shared](const VoiceFile& file) { shared->voiceLearned(file); };

  QMenu* menu = feature.addMenu(PracticeWindow::tr("&Practice"));
  menu->setObjectName(QStringLiteral("practiceMenu"));
  QWidget* main = feature.dialogParent();
  // The window is created once and reused by every entry. The QPointer turns null if it is
  // deleted, and the next entry then creates a new one.
  auto practice = std::make_shared<QPointer<PracticeWindow>>();
  auto open = [main, host, practice](Drill drill, ItemSource source) {
    QElapsedTimer clock;
    clock.start();
    if (!*practice) *practice = new PracticeWindow(host, main);
    PracticeWindow* w = *practice;
    w->show();
    w->raise();
    w->activateWindow();
    // The window is shown before start() so that the menu's clock measures the whole time until
    // the first item.
    w->start(drill, source, {}, {}, clock);
  };
  struct Entry {
    const char* name;
    QString text;
    QKeySequence key;
    Drill drill;
    ItemSource source;
  };
  const Entry entries[] = {
      {"actionHearAndPick", PracticeWindow::tr("&Hear and pick"), QKeySequence(Qt::Key_F9), Drill::HearAndPick,
       ItemSource::CommonWords},
      {"actionTonePairs", PracticeWindow::tr("&Tone pairs"), QKeySequence(Qt::SHIFT | Qt::Key_F9), Drill::TonePairs,
       ItemSource::CommonWords},
      {"actionFourTones", PracticeWindow::tr("&Same syllable, four tones"), QKeySequence(Qt::CTRL | Qt::Key_F9),
       Drill::FourTones, ItemSource::Syllables},
      {"actionSayIt", PracticeWindow::tr("Sa&y it"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F9), Drill::SayIt,
       ItemSource::CommonWords},
  };
  for (const Entry& e : entries) {
    QAction* a = menu->addAction(e.text, main, [open, e] { open(e.drill, e.source); });
    a->setObjectName(QString::fromLatin1(e.name));
    a->setShortcut(e.key);
  }
  menu->addSeparator();
  QAction* progress = menu->addAction(PracticeWindow::tr("&Progress..."), main, [main] { ShowProgressView(main); });
  progress->setObjectName(QStringLiteral("actionProgress"));
  // F10 opens the progress view alongside the drills' F9 shortcuts.
  progress->setShortcut(Qt::Key_F10);
}

}  // namespace practice
