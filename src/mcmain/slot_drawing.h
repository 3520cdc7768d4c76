// SPDX-License-Identifier: GPL-3.0-or-later
// How the pieces of a slot are painted with QPainter: the white strip
// background, the syllable, the tone stroke and the staff picture. The
// window's image controls and the pages of a worksheet both paint through
// these, so a slot looks the same on screen, in a PDF and on paper.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace slot_drawing {

void FillWhite(QPainter& painter, const QRect& rect);
// Opaque text: `clip` takes the white background, then the text is drawn
// with its top-left corner at `topLeft`, clipped to `clip`.
void OpaqueText(QPainter& painter, const QFont& font, const QColor& color, const QPoint& topLeft, const QRect& clip,
                const QString& text);
// Text width as the window's images measure it.
int TextWidth(const QFont& font, const QString& text);
// The first row of ink of `text` drawn with its top at y = 0.
int InkTop(const QFont& font, const QString& text);
// Text centred by its ink in `area`, in `face` at the largest size from
// `startSize` down whose ink keeps two pixels of margin on every side.
void FittedText(QPainter& painter, QFont face, int startSize, const QColor& color, const QRect& area,
                const QString& text);
// One segment of a tone stroke: a black pen of `width` pixels, round ends,
// no antialiasing.
void StrokeLine(QPainter& painter, int width, const QPoint& from, const QPoint& to);
// A staff picture with its top-left corner at `topLeft`, pixel for pixel.
void StaffPicture(QPainter& painter, const QPoint& topLeft, const QImage& picture);
// Staff picture `picture` of engine/display/staff.h, black on white.
QImage StaffImage(int picture);

}  // namespace slot_drawing
