// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/qt_canvas.h"

#include <QLabel>
#include <QPainter>

#include "engine/text/cp950.h"
#include "engine/display/staff.h"
#include "mcmain/image_box.h"
#include "mcmain/slot_drawing.h"

namespace {

// Turns the engine's edge rectangle into Qt's corner-and-size form by taking width as right minus
// left and height as bottom minus top. For example, left 10, top 5, right 30, bottom 25 gives a 20
// by 20 QRect at (10, 5).
QRect ToQRect(tonestaff::Rect r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

QString FromUtf8(std::string_view utf8) {
  // The length is passed with the pointer because a string_view need not end in a null byte.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QtCanvas::QtCanvas(ImageBox& strip, const std::array<ImageBox*, tonestaff::kSlotCount>& slotPictures,
                   const std::array<ImageBox*, tonestaff::kTonePictureCount>& tonePictures,
                   QLabel& caption, const QFont& pinyinFont, const QColor& textColor)
    : strip_(strip),
      slots_(slotPictures),
      tonePictures_(tonePictures),
      caption_(caption),
      font_(pinyinFont),
      textColor_(textColor) {}

void QtCanvas::FillStrip(tonestaff::Rect r) {
  // Each strip method opens its own painter on the strip's pixels and ends it before calling
  // changed(), so the box hears of a change only once the painting is finished.
  QPainter painter(&strip_.pixels());
  slot_drawing::FillWhite(painter, ToQRect(r));
  painter.end();
  strip_.changed();
}

void QtCanvas::DrawStripText(tonestaff::Point at, tonestaff::Rect clip, std::string_view utf8) {
  QPainter painter(&strip_.pixels());
  slot_drawing::OpaqueText(painter, font_, textColor_, QPoint(at.x, at.y), ToQRect(clip), FromUtf8(utf8));
  painter.end();
  strip_.changed();
}

int QtCanvas::StripTextWidth(std::string_view utf8) { return slot_drawing::TextWidth(font_, FromUtf8(utf8)); }

int QtCanvas::StripInkTop(std::string_view utf8) { return slot_drawing::InkTop(font_, FromUtf8(utf8)); }

void QtCanvas::DrawFittedText(tonestaff::Rect box, std::string_view utf8) {
  QPainter painter(&strip_.pixels());
  // The Zhuyin face is fitted starting from the pinyin font's pixel size. A font sized in points
  // reports a pixel size of -1, and then 23 is used instead.
  slot_drawing::FittedText(painter, zhuyinFont_, font_.pixelSize() > 0 ? font_.pixelSize() : 23, textColor_,
                           ToQRect(box), FromUtf8(utf8));
  painter.end();
  strip_.changed();
}

void QtCanvas::SetPenWidth(int width) { penWidth_ = width; }

void QtCanvas::MoveTo(tonestaff::Point p) { penPos_ = QPoint(p.x, p.y); }

// Strokes from the position left by the last MoveTo or LineTo, then keeps the end point, so
// successive calls draw one connected line.
void QtCanvas::LineTo(tonestaff::Point p) {
  const QPoint to(p.x, p.y);
  QPainter painter(&strip_.pixels());
  slot_drawing::StrokeLine(painter, penWidth_, penPos_, to);
  painter.end();
  penPos_ = to;
  strip_.changed();
}

void QtCanvas::CopySlotPicture(int slot, int picture) {
  // Out-of-range slots are ignored. Pictures from kTonePictureCount up to kStaffPictureCount are
  // drawn fresh, and only the range below that is copied from the tone picture boxes. Any other
  // number is ignored.
  if (slot < 0 || slot >= tonestaff::kSlotCount) return;
  // The spoken shapes have no hidden control of their own: they are drawn
  // from the staff's geometry.
  if (picture >= tonestaff::kTonePictureCount && picture < tonestaff::kStaffPictureCount) {
    slots_[static_cast<std::size_t>(slot)]->setPicture(slot_drawing::StaffImage(picture));
    return;
  }
  if (picture < 0 || picture >= tonestaff::kTonePictureCount) return;
  slots_[static_cast<std::size_t>(slot)]->setPicture(
      tonePictures_[static_cast<std::size_t>(picture)]->picture());
}

void QtCanvas::SetCaption(std::string_view big5) {
  caption_.setText(QString::fromStdString(tonestaff::Cp950ToUtf8(big5)));
}
