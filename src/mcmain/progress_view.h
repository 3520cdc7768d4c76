// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's progress: accuracy per tone and per tone pair over the days
// (charts), the confusion matrix as a picture, counts and streaks, and CSV
// export. The store is read and summed up on a worker thread; the figures are
// the ones `tonestaff-cli progress` prints, from the same summary.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

namespace tonestaff::progress {
struct Summary;
}

class QChartView;
class QComboBox;
class QLabel;
class QTableWidget;
class QTabWidget;
class QThread;

namespace practice {

class ProgressView : public QWidget {
  Q_OBJECT

 public:
  // Reads `database` (the learner's store by default) as soon as it is made.
  explicit ProgressView(QWidget* parent = nullptr, std::filesystem::path database = {});
  ~ProgressView() override;

  // Reads the store again.
  void reload();
  // The figures shown; nothing before the first read is done.
  const tonestaff::progress::Summary* summary() const { return summary_.get(); }
  // Writes the figures as CSV, whole or not at all. Gives the error, or empty.
  QString exportCsv(const QString& path) const;
  // Milliseconds from the last reload() to its figures drawn.
  double lastLoadMs() const { return loadMs_; }
  QString statusText() const;

  // The confusion matrix as a picture: expected tone down, answered tone
  // across, each cell shaded by its share of the row.
  static QImage ConfusionPicture(const tonestaff::progress::Summary& summary);

 signals:
  void loaded();

 private:
  void showSummary(std::shared_ptr<const tonestaff::progress::Summary> summary, const QString& problem);
  void read();  // on the worker; the clock runs from reload() or the view's making
  void showPairByDay();
  void askExport();

  std::filesystem::path database_;
  QThread* thread_ = nullptr;
  QObject* worker_ = nullptr;
  quint64 generation_ = 0;
  std::shared_ptr<const tonestaff::progress::Summary> summary_;
  QTabWidget* tabs_ = nullptr;
  QChartView* toneChart_ = nullptr;
  QChartView* pairChart_ = nullptr;
  QChartView* pairDayChart_ = nullptr;
  QComboBox* pairBox_ = nullptr;
  QLabel* confusions_ = nullptr;
  QLabel* counts_ = nullptr;
  QTableWidget* figures_ = nullptr;
  QLabel* status_ = nullptr;
  QElapsedTimer sinceReload_;
  double loadMs_ = -1;
};

// Opens the progress view of the learner's store beside `parent`.
void ShowProgressView(QWidget* parent);

}  // namespace practice
