// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/status_line.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOption>

// The tooltip is recomputed each time a message is shown or cleared.
StatusLine::StatusLine(QWidget* parent) : QStatusBar(parent) {
  connect(this, &QStatusBar::messageChanged, this, &StatusLine::updateToolTip);
}

// The right edge starts 12 px inside the bar and moves to 2 px before the leftmost visible direct
// child. For example, at width 800 with a widget at x=700, the rect runs from 6 to 698, 692 wide.
// max(0) keeps it from going negative.
QRect StatusLine::messageRect() const {
  // As QStatusBar places its message; while a message shows, the widgets
  // still visible are the permanent ones.
  const int left = 6;
  int right = width() - 12;
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w->isVisible() && !w->isWindow()) right = std::min(right, w->x() - 2);
  }
  return QRect(left, 0, std::max(0, right - left), height());
}

QString StatusLine::shownText() const {
  return fontMetrics().elidedText(currentMessage(), Qt::ElideRight, messageRect().width());
}

void StatusLine::updateToolTip() {
  const QString text = currentMessage();
  // The full message becomes the tooltip only when it is cut short.
  setToolTip(!text.isEmpty() && shownText() != text ? text : QString());
}

void StatusLine::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  // A new width changes where the message is cut.
  updateToolTip();
}

void StatusLine::paintEvent(QPaintEvent* event) {
  // Without a message, QStatusBar draws its normal widgets itself.
  if (currentMessage().isEmpty()) {
    QStatusBar::paintEvent(event);
    return;
  }
  // QStatusBar's own drawing, but with the message elided.
  QPainter p(this);
  QStyleOption opt;
  opt.initFrom(this);
  style()->drawPrimitive(QStyle::PE_PanelStatusBar, &opt, &p, this);
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible() || w->isWindow()) continue;
    // Each frame reaches 2 px past the widget on each side and 1 px above and below. It is drawn
    // only where it meets the area being repainted.
    const QRect frame = w->geometry().adjusted(-2, -1, 2, 1);
    if (!event->rect().intersects(frame)) continue;
    QStyleOption item;
    item.rect = frame;
    item.palette = palette();
    item.state = QStyle::State_None;
    style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &item, &p, w);
  }
  p.setPen(palette().windowText().color());
  p.drawText(messageRect(), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
