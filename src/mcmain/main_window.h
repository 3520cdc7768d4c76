// SPDX-License-Identifier: GPL-3.0-or-later
// The application's main window: a menu bar above the fixed client area
// (TForm1, unchanged) and a status line below it. The window owns the shown
// line (a LineSession that Enter fills) and hands every feature only a
// FeatureHost; each feature adds its menu items, keys and status widgets
// from its own source file through one Install call in main_window.cpp.
#pragma once

#include <memory>

#include <QMainWindow>

#include "engine/reading/line_session.h"
#include "mcmain/mcmain.h"

class FeatureHost;
class QAction;
class QMenu;

// How a window is made: `keepsState` false for pictures made on the command
// line, which neither read nor write the learner's files.
struct WindowOptions {
  bool keepsState = true;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(TForm1::TableSource tables = {}, QWidget* parent = nullptr, WindowOptions options = {});
  ~MainWindow() override;

  // The client area: the window's layout, pixel for pixel.
  TForm1& form() { return *form_; }

  QMenu* fileMenu() const { return fileMenu_; }
  QMenu* viewMenu() const { return viewMenu_; }
  QMenu* soundMenu() const { return soundMenu_; }
  QMenu* helpMenu() const { return helpMenu_; }
  QAction* quitAction() const { return quit_; }

  // The shown line and what the features are given.
  tonestaff::LineSession& session() { return *session_; }
  FeatureHost& host() { return *host_; }

  // A message in the status line; it stays until the next one when timeoutMs is 0.
  void showStatus(const QString& text, int timeoutMs = 0);

 private:
  TForm1* form_ = nullptr;
  std::unique_ptr<tonestaff::LineSession> session_;
  FeatureHost* host_ = nullptr;
  QAction* quit_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* soundMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
};
