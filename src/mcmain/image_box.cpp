// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/image_box.h"

#include <QPainter>

// The paint event covers the whole rectangle itself, so Qt is told it need not erase the
// background first.
ImageBox::ImageBox(QWidget* parent, const QSize& size)
    : QWidget(parent), picture_(size, QImage::Format_RGB32) {
  picture_.fill(Qt::white);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageBox::setPicture(const QImage& picture) {
  // Whatever format comes in, the stored picture stays RGB32, like the one the constructor makes.
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  update();
}

void ImageBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Outside the picture the control shows the window's background.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.drawImage(0, 0, picture_);
}
