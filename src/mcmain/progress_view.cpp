// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/progress_view.h"
#include "mcmain/worker_thread.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QValueAxis>

#include "engine/practice/tone_pair.h"
#include "mcmain/learner.h"
#include "progress/summary.h"

namespace practice {

using namespace tonestaff;
using progress::Summary;

namespace {

// Tone 5 reads as "neutral" and tones 1-4 read as "tone N" (3 gives "tone 3"). The text is
// translated in ProgressView's context, so it shares that class's translations.
QString ToneName(int tone) {
  return tone == 5 ? ProgressView::tr("neutral") : ProgressView::tr("tone %1").arg(tone);
}

// A day's key "YYYY-MM-DD" at local noon, for a time axis.
qreal DayAxisMs(const std::string& day) {
  // The day is placed at local noon, not midnight, so each point sits in the middle of its day.
  // The half-day margins that FillByDay adds then bracket it on either side.
  const QDate date = QDate::fromString(QString::fromStdString(day), Qt::ISODate);
  return static_cast<qreal>(QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch());
}

// A tally with no answers shows "-" instead of a percentage. Otherwise the value has one decimal,
// so an Accuracy of 0.875 gives "87.5%".
QString Percent(const progress::Tally& t) {
  return t.total > 0 ? QString::number(100.0 * t.Accuracy(), 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

// Accuracy in percent by day: one line per series, days on a time axis.
void FillByDay(QChart* chart, const std::vector<std::pair<QString, std::vector<QPointF>>>& lines) {
  // The same chart is refilled on every read and on every change of pair, so old series and axes
  // are removed first; otherwise they would stack up.
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) chart->removeAxis(axis);
  auto* x = new QDateTimeAxis;
  x->setFormat(QStringLiteral("MM-dd"));
  auto* y = new QValueAxis;
  y->setRange(0, 100);
  y->setLabelFormat(QStringLiteral("%d%%"));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  // These track the earliest and latest x over all lines. A first of 0 means "not yet set", which
  // works because every day key maps to a time after the epoch.
  qreal first = 0, last = 0;
  for (const auto& [name, points] : lines) {
    auto* series = new QLineSeries;
    series->setName(name);
    series->setPointsVisible(true);
    series->append(QList<QPointF>(points.begin(), points.end()));
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    for (const QPointF& p : points) {
      first = first == 0 ? p.x() : std::min(first, p.x());
      last = std::max(last, p.x());
    }
  }
  // One day alone would give the axis no width.
  constexpr qreal kHalfDay = 12 * 3600 * 1000.0;
  // With a single day at noon t, the axis runs from t-12h to t+12h, one day wide. If no line has
  // any point, first stays 0 and the axis keeps its default range.
  if (first > 0) x->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first - kHalfDay)),
                             QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last + kHalfDay)));
}

// The view is given the chart; callers reach it again through chart() to fill it.
QChartView* NewChartView(const QString& title, QWidget* parent) {
  auto* chart = new QChart;
  chart->setTitle(title);
  chart->legend()->setAlignment(Qt::AlignBottom);
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(560, 320);
  return view;
}

}  // namespace

// Draws a grid with expected tones as rows and answered tones as columns, and each cell's count
// written in it. The image is square, kHead plus kDrillTones cells of 56 pixels plus 8 pixels of
// margin on each side.
QImage ProgressView::ConfusionPicture(const Summary& summary) {
  constexpr int kCell = 56, kHead = 72;
  QImage img(kHead + kDrillTones * kCell + 8, kHead + kDrillTones * kCell + 8, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f;
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRect(kHead, 2, kDrillTones * kCell, 18), Qt::AlignCenter, tr("answered"));
  p.save();
  // The "expected" caption is drawn rotated a quarter turn, so it runs up the left edge beside the
  // row labels.
  p.translate(4, kHead + kDrillTones * kCell / 2);
  p.rotate(-90);
  p.drawText(QRect(-60, 0, 120, 18), Qt::AlignCenter, tr("expected"));
  p.restore();
  for (int t = 1; t <= kDrillTones; ++t) {
    const QString label = t == 5 ? QStringLiteral("5 (˙)") : QString::number(t);
    // Each tone labels both its column along the top and its row down the left, in the same cell
    // positions the counts use below.
    p.drawText(QRect(kHead + (t - 1) * kCell, 22, kCell, kHead - 24), Qt::AlignCenter, label);
    p.drawText(QRect(22, kHead + (t - 1) * kCell, kHead - 24, kCell), Qt::AlignCenter, label);
  }
  for (int e = 1; e <= kDrillTones; ++e) {
    const std::int64_t row = summary.confusions.Total(e);
    for (int a = 1; a <= kDrillTones; ++a) {
      const std::int64_t n = summary.confusions.Count(e, a);
      // The share is taken within the expected row, so each row's shades compare answers to that
      // one tone. A row with no answers gives share 0.
      const double share = row > 0 ? static_cast<double>(n) / static_cast<double>(row) : 0;
      const QRect cell(kHead + (a - 1) * kCell, kHead + (e - 1) * kCell, kCell, kCell);
      // Right answers in green, confusions in red, deeper the larger their share.
      const QColor base = a == e ? QColor(0, 150, 0) : QColor(210, 0, 0);
      // Any cell with answers is tinted at least faintly, with alpha from 40 up to 240. Three of
      // four answers gives 40+150=190. Cells with no answers stay white.
      const int alpha = n > 0 ? 40 + static_cast<int>(200 * share) : 0;
      p.fillRect(cell, QColor(base.red(), base.green(), base.blue(), alpha));
      p.setPen(QColor(180, 180, 180));
      p.drawRect(cell.adjusted(0, 0, -1, -1));
      // Past a 60% share the fill is deep enough that the count is written in white.
      p.setPen(share > 0.6 ? Qt::white : Qt::black);
      p.drawText(cell, Qt::AlignCenter, QString::number(n));
    }
  }
  return img;
}

// An empty database path falls back to Store::DefaultPath().
ProgressView::ProgressView(QWidget* parent, std::filesystem::path database)
    : QWidget(parent, Qt::Window), database_(database.empty() ? progress::Store::DefaultPath() : std::move(database)) {
  // The time to the figures drawn counts the view's own making.
  sinceReload_.start();
  setObjectName(QStringLiteral("progressView"));
  // Closing this window does not quit the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(tr("Progress"));
  // Reads run on worker_ in a thread of their own; read() posts its work to it.
  worker_ = new QObject;
  thread_ = StartWorkerThread(this, worker_, QStringLiteral("progress"));
  // status_ must exist before read(), which sets its text at once.
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("progressStatus"));
  // The answers are read while the view makes its charts.
  read();

  tabs_ = new QTabWidget(this);
  toneChart_ = NewChartView(tr("Accuracy per tone, by day"), this);
  pairChart_ = NewChartView(tr("Accuracy per tone pair"), this);
  auto* pairDay = new QWidget(this);
  pairBox_ = new QComboBox(pairDay);
  pairBox_->setObjectName(QStringLiteral("progressPairBox"));
  for (int p = 0; p < kTonePairs; ++p) pairBox_->addItem(tr("Pair %1").arg(QString::fromStdString(TonePairName(p))));
  pairDayChart_ = NewChartView(tr("Accuracy of a tone pair, by day"), pairDay);
  auto* pairDayLayout = new QVBoxLayout(pairDay);
  pairDayLayout->addWidget(pairBox_, 0, Qt::AlignLeft);
  pairDayLayout->addWidget(pairDayChart_, 1);
  // Choosing another pair redraws only that chart, from the summary_ already read.
  connect(pairBox_, &QComboBox::currentIndexChanged, this, &ProgressView::showPairByDay);
  confusions_ = new QLabel(this);
  confusions_->setObjectName(QStringLiteral("confusionPicture"));
  confusions_->setAlignment(Qt::AlignCenter);
  figures_ = new QTableWidget(this);
  figures_->setObjectName(QStringLiteral("figuresTable"));
  figures_->setColumnCount(3);
  figures_->setHorizontalHeaderLabels({tr("Right"), tr("Of"), tr("Accuracy")});
  figures_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  figures_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  tabs_->addTab(toneChart_, tr("Tones"));
  tabs_->addTab(pairChart_, tr("Tone pairs"));
  tabs_->addTab(pairDay, tr("A pair by day"));
  tabs_->addTab(confusions_, tr("Confusions"));
  tabs_->addTab(figures_, tr("Figures"));

  counts_ = new QLabel(this);
  counts_->setObjectName(QStringLiteral("progressCounts"));
  counts_->setWordWrap(true);
  auto* exportButton = new QPushButton(tr("Export &CSV..."), this);
  exportButton->setObjectName(QStringLiteral("progressExport"));
  connect(exportButton, &QPushButton::clicked, this, &ProgressView::askExport);
  auto* reloadButton = new QPushButton(tr("&Reload"), this);
  connect(reloadButton, &QPushButton::clicked, this, &ProgressView::reload);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(reloadButton);
  buttons->addWidget(exportButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(counts_);
  layout->addWidget(tabs_, 1);
  layout->addLayout(buttons);
}

// The worker thread is stopped here in the destructor body, while the view's widgets still exist.
ProgressView::~ProgressView() {
  StopWorkerThread(thread_);
}

QString ProgressView::statusText() const { return status_->text(); }

void ProgressView::reload() {
  sinceReload_.start();
  read();
}

// Each read is tagged with a new generation, and only the latest one's result is shown. If Reload
// is pressed twice quickly, generations 2 and 3 run; when 2 finishes it no longer matches
// generation_ (3) and is dropped.
void ProgressView::read() {
  status_->setText(tr("Reading your answers..."));
  const quint64 generation = ++generation_;
  // The path is copied, so the worker never reads a member of the view.
  const std::filesystem::path path = database_;
  // A QPointer lets a result that arrives after the view is deleted be dropped.
  QPointer<ProgressView> self(this);
  QMetaObject::invokeMethod(worker_, [self, generation, path] {
    QElapsedTimer timer;
    timer.start();
    std::shared_ptr<const Summary> summary;
    QString problem;
    try {
      // A missing store gives an empty Summary, so a learner with no answers sees zeros instead of
      // an error.
      if (std::filesystem::exists(path)) {
        // Read only: the view never creates, migrates or writes the store.
        summary = std::make_shared<const Summary>(progress::Summarize(progress::Store::OpenReadOnly(path)));
      } else {
        summary = std::make_shared<const Summary>();
      }
    } catch (const std::exception& e) {
      problem = QString::fromStdString(e.what());
    }
    ScriptLog(QStringLiteral("progress"), QStringLiteral("read %1 ms").arg(timer.nsecsElapsed() / 1e6));
    QMetaObject::invokeMethod(
        self.data(),
        [self, generation, summary, problem] {
          // The generation is checked on the view's thread, where generation_ is written, so this
          // comparison does not race with read().
          if (self && generation == self->generation_) self->showSummary(summary, problem);
        },
        Qt::QueuedConnection);
  });
}

// On failure summary_ and the charts keep what the last good read drew. loaded is still emitted,
// with the time taken.
void ProgressView::showSummary(std::shared_ptr<const Summary> summary, const QString& problem) {
  if (!summary) {
    status_->setText(tr("Your progress cannot be read: %1").arg(problem));
    loadMs_ = sinceReload_.nsecsElapsed() / 1e6;
    emit loaded();
    return;
  }
  summary_ = std::move(summary);
  const Summary& s = *summary_;

  counts_->setText(tr("%1 answers, %2 right (%3). Right in a row: %4 now, %5 at best. Days in a row: %6.")
                       .arg(s.answers.total)
                       .arg(s.answers.right)
                       .arg(Percent(s.answers))
                       .arg(s.currentStreak)
                       .arg(s.bestStreak)
                       .arg(s.dayStreak));

  std::vector<std::pair<QString, std::vector<QPointF>>> toneLines;
  // Each tone gets one line, with points only on days that tone was answered. Days without answers
  // are left out instead of being drawn as 0%.
  for (int t = 1; t <= kDrillTones; ++t) {
    std::vector<QPointF> points;
    for (const auto& [day, figures] : s.days) {
      const progress::Tally& tally = figures.tones[static_cast<std::size_t>(t - 1)];
      if (tally.total > 0) points.emplace_back(DayAxisMs(day), 100 * tally.Accuracy());
    }
    toneLines.emplace_back(ToneName(t), std::move(points));
  }
  FillByDay(toneChart_->chart(), toneLines);

  // The pair bar chart is rebuilt from scratch, with one bar per tone pair in index order and
  // names from TonePairName.
  QChart* pairs = pairChart_->chart();
  pairs->removeAllSeries();
  for (QAbstractAxis* axis : pairs->axes()) pairs->removeAxis(axis);
  auto* set = new QBarSet(tr("accuracy"));
  auto* answered = new QBarSet(tr("answers"));
  QStringList names;
  for (int p = 0; p < kTonePairs; ++p) {
    *set << 100 * s.pairs[static_cast<std::size_t>(p)].Accuracy();
    *answered << static_cast<qreal>(s.pairs[static_cast<std::size_t>(p)].total);
    names << QString::fromStdString(TonePairName(p));
  }
  auto* series = new QBarSeries;
  series->append(set);
  pairs->addSeries(series);
  auto* x = new QBarCategoryAxis;
  x->append(names);
  auto* y = new QValueAxis;
  y->setRange(0, 100);
  y->setLabelFormat(QStringLiteral("%d%%"));
  pairs->addAxis(x, Qt::AlignBottom);
  pairs->addAxis(y, Qt::AlignLeft);
  series->attachAxis(x);
  series->attachAxis(y);
  delete answered;
  pairs->legend()->hide();
  // The pair-by-day tab is refilled from the new summary for whichever pair is chosen now.
  showPairByDay();

  confusions_->setPixmap(QPixmap::fromImage(ConfusionPicture(s)));

  // The figures as rows: all answers, each tone, each pair with answers.
  figures_->setRowCount(0);
  // Rows are appended in call order, with the name in the vertical header and right, total and
  // percentage in the three columns.
  auto addRow = [this](const QString& name, const progress::Tally& t) {
    const int row = figures_->rowCount();
    figures_->insertRow(row);
    figures_->setVerticalHeaderItem(row, new QTableWidgetItem(name));
    figures_->setItem(row, 0, new QTableWidgetItem(QString::number(t.right)));
    figures_->setItem(row, 1, new QTableWidgetItem(QString::number(t.total)));
    figures_->setItem(row, 2, new QTableWidgetItem(Percent(t)));
  };
  addRow(tr("All answers"), s.answers);
  for (int t = 1; t <= kDrillTones; ++t) addRow(ToneName(t), s.tones[static_cast<std::size_t>(t - 1)]);
  // Pairs with no answers get no row, unlike tones, which always get one.
  for (int p = 0; p < kTonePairs; ++p) {
    if (s.pairs[static_cast<std::size_t>(p)].total > 0) {
      addRow(tr("pair %1").arg(QString::fromStdString(TonePairName(p))), s.pairs[static_cast<std::size_t>(p)]);
    }
  }
  // The status names the store file once there are answers, and otherwise points the learner to
  // the Practice menu.
  status_->setText(s.answers.total > 0 ? tr("From %1").arg(QString::fromStdString(database_.string()))
                                       : tr("No answers yet: practise from the Practice menu."));
  // Drawn now, not at the next idle moment, so the time counts the drawing.
  if (isVisible()) repaint();
  // The time is measured from the start of the last reload, or from construction for the first
  // read, to the figures drawn.
  loadMs_ = sinceReload_.nsecsElapsed() / 1e6;
  // The figures shown, for scripts that check them against the command line.
  const QString p = QStringLiteral("progress");
  // These lines write out the figures as shown, one per fact, so scripts can match them.
  ScriptLog(p, QStringLiteral("answers %1 %2").arg(s.answers.right).arg(s.answers.total));
  for (int t = 1; t <= kDrillTones; ++t) {
    const progress::Tally& tally = s.tones[static_cast<std::size_t>(t - 1)];
    ScriptLog(p, QStringLiteral("tone %1 %2 %3").arg(t).arg(tally.right).arg(tally.total));
  }
  // Only non-zero cells are logged, and that includes the diagonal, where the expected tone was
  // answered.
  for (int e = 1; e <= kDrillTones; ++e) {
    for (int a = 1; a <= kDrillTones; ++a) {
      if (const std::int64_t n = s.confusions.Count(e, a); n > 0) {
        ScriptLog(p, QStringLiteral("confusion %1>%2 %3").arg(e).arg(a).arg(n));
      }
    }
  }
  ScriptLog(p, QStringLiteral("streak %1 %2 %3").arg(s.currentStreak).arg(s.bestStreak).arg(s.dayStreak));
  ScriptLog(p, QStringLiteral("drawn %1 ms").arg(loadMs_));
  emit loaded();
}

// This does nothing before the first successful read. An index of -1 from an empty box is clamped
// to pair 0.
void ProgressView::showPairByDay() {
  if (!summary_) return;
  const int pair = pairBox_->currentIndex();
  std::vector<QPointF> points;
  for (const auto& [day, figures] : summary_->days) {
    const progress::Tally& tally = figures.pairs[static_cast<std::size_t>(std::max(0, pair))];
    if (tally.total > 0) points.emplace_back(DayAxisMs(day), 100 * tally.Accuracy());
  }
  FillByDay(pairDayChart_->chart(), {{pairBox_->currentText(), std::move(points)}});
}

// Returns an empty string on success, and otherwise the error text. QSaveFile only replaces the
// target on commit(), so a short write is cancelled and any existing file is left as it was.
QString ProgressView::exportCsv(const QString& path) const {
  if (!summary_) return tr("Nothing read yet");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  const std::string csv = progress::SummaryCsv(*summary_);
  if (file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size())) {
    file.cancelWriting();
    return file.errorString();
  }
  if (!file.commit()) return file.errorString();
  return {};
}

void ProgressView::askExport() {
  const QString path = QFileDialog::getSaveFileName(this, tr("Export progress"), QStringLiteral("progress.csv"),
                                                    tr("CSV files (*.csv)"));
  // An empty path means the dialog was cancelled, so nothing is written or reported.
  if (path.isEmpty()) return;
  const QString error = exportCsv(path);
  status_->setText(error.isEmpty() ? tr("Written to %1").arg(path) : tr("Not written: %1").arg(error));
}

void ShowProgressView(QWidget* parent) {
  // One view at a time; opened again, it reads the answers given since.
  static QPointer<ProgressView> view;
  if (!view) {
    view = new ProgressView(parent);
  } else {
    view->reload();
  }
  // The view is shown, raised and activated on both paths, so a reopened view comes to the front.
  view->show();
  view->raise();
  view->activateWindow();
}

}  // namespace practice
