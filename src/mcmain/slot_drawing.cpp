// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/slot_drawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "engine/display/staff.h"

namespace slot_drawing {

namespace {

// The window measures on its 96-dpi images; pages measure the same way, so
// a stroke lands over the same letter whatever the device.
const QImage& MeasuringDevice() {
  static const QImage image(1, 1, QImage::Format_RGB32);
  return image;
}

}  // namespace

void FillWhite(QPainter& painter, const QRect& rect) { painter.fillRect(rect, Qt::white); }

void OpaqueText(QPainter& painter, const QFont& font, const QColor& color, const QPoint& topLeft, const QRect& clip,
                const QString& text) {
  painter.save();
  painter.setClipRect(clip, Qt::IntersectClip);
  painter.fillRect(clip, Qt::white);
  painter.setFont(font);
  painter.setPen(color);
  const QFontMetrics metrics(font, const_cast<QImage*>(&MeasuringDevice()));
  painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), text);
  painter.restore();
}

int TextWidth(const QFont& font, const QString& text) {
  return QFontMetrics(font, const_cast<QImage*>(&MeasuringDevice())).horizontalAdvance(text);
}

int InkTop(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font, const_cast<QImage*>(&MeasuringDevice()));
  // tightBoundingRect is relative to the baseline, which lies `ascent` below the top.
  return metrics.ascent() + metrics.tightBoundingRect(text).top();
}

void FittedText(QPainter& painter, QFont face, int startSize, const QColor& color, const QRect& area,
                const QString& text) {
  QRect ink;
  for (int size = startSize; size >= 8; --size) {
    face.setPixelSize(size);
    ink = QFontMetrics(face, const_cast<QImage*>(&MeasuringDevice())).tightBoundingRect(text);
    if (ink.width() <= area.width() - 4 && ink.height() <= area.height() - 4) break;
  }
  // Centre the ink, not the advance box: tone marks sit high and narrow.
  const QPoint origin(area.left() + (area.width() - ink.width()) / 2 - ink.left(),
                      area.top() + (area.height() - ink.height()) / 2 - ink.top());
  painter.save();
  painter.setClipRect(area, Qt::IntersectClip);
  painter.setFont(face);
  painter.setPen(color);
  painter.drawText(origin, text);
  painter.restore();
}

void StrokeLine(QPainter& painter, int width, const QPoint& from, const QPoint& to) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawLine(from, to);
  painter.restore();
}

void StaffPicture(QPainter& painter, const QPoint& topLeft, const QImage& picture) {
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // A PDF would otherwise store the picture as JPEG and blur its lines.
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  painter.drawImage(topLeft, picture);
  painter.restore();
}

QImage StaffImage(int picture) {
  const tonestaff::StaffBitmap ink = tonestaff::DrawStaffPicture(picture);
  QImage image(tonestaff::kStaffSize, tonestaff::kStaffSize, QImage::Format_RGB32);
  for (int y = 0; y < tonestaff::kStaffSize; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < tonestaff::kStaffSize; ++x) row[x] = tonestaff::InkAt(ink, x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
  }
  return image;
}

}  // namespace slot_drawing
