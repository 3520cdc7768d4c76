// SPDX-License-Identifier: GPL-3.0-or-later
// The window's status line: a message too long for the room left of the
// permanent widgets ("● Record") ends in "…", and the whole text is the
// line's tooltip. Messages come and go through QStatusBar as before.
#pragma once

#include <QStatusBar>

class StatusLine : public QStatusBar {
  Q_OBJECT

 public:
  explicit StatusLine(QWidget* parent = nullptr);

  // The message as drawn: elided where it does not fit.
  QString shownText() const;
  // Where the message is drawn: from the left edge to just before the first
  // visible permanent widget.
  QRect messageRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateToolTip();
};
