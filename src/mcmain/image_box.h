// SPDX-License-Identifier: GPL-3.0-or-later
// An image control: shows a picture at its top-left corner and keeps its own
// pixels, which the program draws into or replaces.
#pragma once

#include <QImage>
#include <QWidget>

class ImageBox : public QWidget {
 public:
  // The picture starts white, of the widget's size.
  ImageBox(QWidget* parent, const QSize& size);

  const QImage& picture() const { return picture_; }
  void setPicture(const QImage& picture);
  // Direct access for drawing; call changed() when done.
  QImage& pixels() { return picture_; }
  void changed() { update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};
