// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/recording_canvas.h"

#include "engine/text/unicode.h"

namespace tonestaff {

void RecordingCanvas::FillStrip(Rect r) { calls_.push_back({Op::FillStrip, r, {}, {}}); }

void RecordingCanvas::DrawStripText(Point at, Rect clip, std::string_view utf8) {
  // The clip rectangle goes in the rect field and the top-left position in the point field.
  calls_.push_back({Op::DrawStripText, clip, at, std::string(utf8)});
}

// Width counts code points rather than bytes, so with the default advance of 10 "nü" measures 20
// even though its UTF-8 form is three bytes.
int RecordingCanvas::StripTextWidth(std::string_view utf8) {
  int count = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    NextCodePoint(utf8, pos);
    ++count;
  }
  return count * advance_;
}

void RecordingCanvas::SetPenWidth(int width) { calls_.push_back({Op::SetPenWidth, {}, {}, {}, width}); }
void RecordingCanvas::MoveTo(Point p) { calls_.push_back({Op::MoveTo, {}, p, {}}); }
void RecordingCanvas::LineTo(Point p) { calls_.push_back({Op::LineTo, {}, p, {}}); }

// The slot is kept in value and the picture in value2.
void RecordingCanvas::CopySlotPicture(int slot, int picture) {
  calls_.push_back({Op::CopySlotPicture, {}, {}, {}, slot, picture});
}

void RecordingCanvas::SetCaption(std::string_view big5) {
  // The caption keeps its Big5 bytes unconverted.
  calls_.push_back({Op::SetCaption, {}, {}, std::string(big5)});
}

}  // namespace tonestaff
