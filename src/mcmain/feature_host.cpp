// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/feature_host.h"
#include "mcmain/settings.h"

#include "engine/reading/spoken.h"
#include "engine/display/staff.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>

#include "mcmain/image_box.h"
#include "mcmain/main_window.h"

namespace {

constexpr int kFirstSlotLeft = 21;  // the client area's slots start here

}  // namespace

FeatureHost::FeatureHost(MainWindow& window, TForm1& form, tonestaff::LineSession& session, bool keepsState)
    : QObject(&window), window_(window), form_(form), session_(session), keepsState_(keepsState) {
  setObjectName(QStringLiteral("featureHost"));
  connect(&form_, &TForm1::LineEntered, this, &FeatureHost::lineEntered);
}

const tonestaff::SlotRuns& FeatureHost::display() const { return form_.Display(); }

void FeatureHost::enterLine(const QString& text) {
  // As a key press's handler would, an error is shown and the window goes on.
  try {
    form_.EnterLine(text);
  } catch (const std::exception& error) {
    ShowException(error);
  }
}

void FeatureHost::showPage(int page, bool spoken) {
  session_.SetPage(page);
  const auto readings = session_.PageReadings(spoken);
  if (!spoken) {
    form_.Display().ShowReadings(readings);
    return;
  }
  // Spoken shapes (a half third, a neutral tone's short note) are chosen on
  // the whole line, so a page edge keeps them.
  const std::vector<int> pictures = tonestaff::SpokenStaffPictures(tonestaff::SpokenTones(session_.Readings(false)));
  const std::size_t first = std::min(session_.PageStart(), pictures.size());
  const std::size_t count = std::min(readings.size(), pictures.size() - first);
  form_.Display().ShowReadings(readings, std::span<const int>(pictures).subspan(first, count));
}

void FeatureHost::showStartupText() { form_.Display().ShowStartupText(tonestaff::kStartupText); }

void FeatureHost::setTables(TForm1::TableSource tables) {
  form_.SetTableSource(std::move(tables));
  session_.SetTables(form_.CurrentTables());
}

void FeatureHost::setReadingStandard(tonestaff::Standard standard) {
  form_.SetTableSource([standard]() -> const tonestaff::Tables& { return tonestaff::EmbeddedTables(standard); });
  form_.FollowStandard(standard);
  session_.SetTables(form_.CurrentTables());
}

void FeatureHost::setUserWords(std::shared_ptr<const tonestaff::UserWords> words) {
  form_.SetUserWords(std::move(words));
  session_.SetTables(form_.CurrentTables());
}

tonestaff::StripOptions FeatureHost::stripOptions() const { return form_.Display().painter().Options(); }

void FeatureHost::setStripOptions(const tonestaff::StripOptions& options) {
  form_.Display().painter().SetOptions(options);
}

void FeatureHost::setInputFilter(std::function<QString(const QString&)> filter) {
  form_.InputFilter = std::move(filter);
}

const QString& FeatureHost::filteredInput() const { return form_.FilteredInput(); }

QMenu* FeatureHost::fileMenu() const { return window_.fileMenu(); }
QMenu* FeatureHost::viewMenu() const { return window_.viewMenu(); }
QMenu* FeatureHost::soundMenu() const { return window_.soundMenu(); }
QMenu* FeatureHost::helpMenu() const { return window_.helpMenu(); }

QMenu* FeatureHost::addMenu(const QString& title) {
  auto* menu = new QMenu(title, window_.menuBar());
  window_.menuBar()->insertMenu(window_.helpMenu()->menuAction(), menu);
  return menu;
}

QMenuBar* FeatureHost::menuBar() const { return window_.menuBar(); }

QAction* FeatureHost::quitAction() const { return window_.quitAction(); }

void FeatureHost::addStatusWidget(QWidget* widget) { window_.statusBar()->addPermanentWidget(widget); }

void FeatureHost::showStatus(const QString& text, int timeoutMs) { window_.showStatus(text, timeoutMs); }

bool FeatureHost::saveSettings(QSettings& settings) {
  const QString problem = settings::Save(settings);
  if (problem.isEmpty()) return true;
  showStatus(problem, 8000);
  return false;
}

QLineEdit& FeatureHost::inputLine() { return *form_.Edit1; }

QWidget* FeatureHost::dialogParent() { return &window_; }

QImage FeatureHost::staffPicture(int slot) const { return form_.Img.at(static_cast<std::size_t>(slot))->picture(); }

void FeatureHost::setStaffPicture(int slot, const QImage& picture, const QString& toolTip) {
  ImageBox* box = form_.Img.at(static_cast<std::size_t>(slot));
  box->setPicture(picture);
  box->setToolTip(toolTip);
}

QRect FeatureHost::staffGeometry(int slot) const { return form_.Img.at(static_cast<std::size_t>(slot))->geometry(); }

QWidget* FeatureHost::overlayParent() { return &form_; }

void FeatureHost::watchSlots(QObject* filter) {
  form_.lbChinese->installEventFilter(filter);
  form_.imgTst->installEventFilter(filter);
  for (ImageBox* slot : form_.Img) slot->installEventFilter(filter);
}

int FeatureHost::slotAt(QObject* watched, const QPoint& pos) const {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != &form_ && !form_.isAncestorOf(widget))) return -1;
  const int x = widget->mapTo(&form_, pos).x() - kFirstSlotLeft;
  const int slot = x < 0 ? -1 : x / tonestaff::kSlotWidth;
  return slot < tonestaff::kSlotCount ? slot : -1;
}

bool FeatureHost::playModelVoice() {
  if (!modelVoice_) return false;
  modelVoice_();
  return true;
}
