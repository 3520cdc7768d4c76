// SPDX-License-Identifier: GPL-3.0-or-later
// The application's main window: a menu bar above the fixed client area
// (TForm1, unchanged) and a status line below it. Each feature adds its menu
// items, keys and status widgets from its own source file through one
// Install call in main_window.cpp.
#pragma once

#include <QMainWindow>

#include "mcmain/mcmain.h"

class QMenu;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(TForm1::TableSource tables = {}, QWidget* parent = nullptr);

  // The client area: the window's layout, pixel for pixel.
  TForm1& form() { return *form_; }

  QMenu* fileMenu() const { return fileMenu_; }
  QMenu* viewMenu() const { return viewMenu_; }
  QMenu* soundMenu() const { return soundMenu_; }
  QMenu* helpMenu() const { return helpMenu_; }

  // A message in the status line; it stays until the next one when timeoutMs is 0.
  void showStatus(const QString& text, int timeoutMs = 0);

 private:
  TForm1* form_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* soundMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
};
