// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/main_window.h"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>

#include "mcmain/feature_host.h"
#include "mcmain/sound_player.h"
#include "mcmain/interface_font.h"
#include "mcmain/learner.h"
#include "mcmain/practice_window.h"
#include "mcmain/record_feature.h"
#include "mcmain/status_line.h"
#include "mcmain/worksheet_menu.h"

MainWindow::MainWindow(TForm1::TableSource tables, QWidget* parent, WindowOptions options) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("五線譜，學聲調"));
  setWindowIcon(QIcon(QStringLiteral(":/icons/tonestaff.png")));

  UseInterfaceFont();
  form_ = new TForm1(std::move(tables), this);
  setCentralWidget(form_);
  // The start-up text is the first line shown; Enter replaces it.
  session_ = std::make_unique<tonestaff::LineSession>(form_->CurrentTables());
  session_->SetLine(tonestaff::kStartupText);
  form_->SetSession(session_.get());

  fileMenu_ = menuBar()->addMenu(tr("&File"));
  fileMenu_->setObjectName(QStringLiteral("fileMenu"));
  viewMenu_ = menuBar()->addMenu(tr("&View"));
  viewMenu_->setObjectName(QStringLiteral("viewMenu"));
  soundMenu_ = menuBar()->addMenu(tr("&Sound"));
  soundMenu_->setObjectName(QStringLiteral("soundMenu"));
  helpMenu_ = menuBar()->addMenu(tr("&Help"));
  helpMenu_->setObjectName(QStringLiteral("helpMenu"));

  // Features add their items above Quit.
  quit_ = fileMenu_->addAction(tr("&Quit"), this, &QWidget::close);
  quit_->setObjectName(QStringLiteral("actionQuit"));
  quit_->setShortcut(QKeySequence::Quit);
  quit_->setShortcutContext(Qt::ApplicationShortcut);

  setStatusBar(new StatusLine(this));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->setObjectName(QStringLiteral("statusLine"));

  // Feature installs go here, one call each; a feature gets the host alone.
  host_ = new FeatureHost(*this, *form_, *session_, options.keepsState);
  InstallSound(*host_);
  InstallLearner(*host_);
  InstallRecording(*host_);
  InstallWorksheetMenu(*host_);
  practice::InstallPractice(*host_);

  // The client area keeps its size; the window is exactly the bars around it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
}

MainWindow::~MainWindow() {
  // The client area outlives this body; Enter must not reach the session then.
  form_->SetSession(nullptr);
}

void MainWindow::showStatus(const QString& text, int timeoutMs) { statusBar()->showMessage(text, timeoutMs); }
