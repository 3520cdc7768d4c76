// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/main_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "mcmain/sound_player.h"
#include "mcmain/learner.h"
#include "mcmain/practice_window.h"
#include "mcmain/record_feature.h"
#include "mcmain/worksheet_menu.h"

MainWindow::MainWindow(TForm1::TableSource tables, QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("五線譜，學聲調"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/tonestaff.png")));

  form_ = new TForm1(std::move(tables), this);
  setCentralWidget(form_);

  fileMenu_ = menuBar()->addMenu(tr("&File"));
  fileMenu_->setObjectName(QStringLiteral("fileMenu"));
  viewMenu_ = menuBar()->addMenu(tr("&View"));
  viewMenu_->setObjectName(QStringLiteral("viewMenu"));
  soundMenu_ = menuBar()->addMenu(tr("&Sound"));
  soundMenu_->setObjectName(QStringLiteral("soundMenu"));
  helpMenu_ = menuBar()->addMenu(tr("&Help"));
  helpMenu_->setObjectName(QStringLiteral("helpMenu"));

  // Features add their items above Quit.
  QAction* quit = fileMenu_->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setObjectName(QStringLiteral("actionQuit"));
  quit->setShortcut(QKeySequence::Quit);
  quit->setShortcutContext(Qt::ApplicationShortcut);

  statusBar()->setSizeGripEnabled(false);
  statusBar()->setObjectName(QStringLiteral("statusLine"));

  // Feature installs go here, one call each.
  InstallSound(*this);
  InstallLearner(*this);
  InstallRecording(*this);
  InstallWorksheetMenu(*this);
  practice::InstallPractice(*this);

  // The client area keeps its size; the window is exactly the bars around it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
}

void MainWindow::showStatus(const QString& text, int timeoutMs) { statusBar()->showMessage(text, timeoutMs); }
