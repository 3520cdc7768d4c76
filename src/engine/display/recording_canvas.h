// SPDX-License-Identifier: GPL-3.0-or-later
// A Canvas that keeps every call instead of drawing: what `tonestaff-cli show`
// and the engine's tests read a display pass from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/display/display.h"

namespace tonestaff {

// A Canvas that records every call, for tests and the command line. Text is
// measured as `advance` pixels per code point.
class RecordingCanvas : public Canvas {
 public:
  enum class Op { FillStrip, DrawStripText, SetPenWidth, MoveTo, LineTo, CopySlotPicture, SetCaption };
  struct Call {
    Op op;
    Rect rect{};
    Point point{};
    std::string text;
    int value = 0;   // pen width, slot
    int value2 = 0;  // picture
  };

  explicit RecordingCanvas(int advance = 10) : advance_(advance) {}

  void FillStrip(Rect r) override;
  void DrawStripText(Point at, Rect clip, std::string_view utf8) override;
  int StripTextWidth(std::string_view utf8) override;
  void SetPenWidth(int width) override;
  void MoveTo(Point p) override;
  void LineTo(Point p) override;
  void CopySlotPicture(int slot, int picture) override;
  void SetCaption(std::string_view big5) override;

  const std::vector<Call>& calls() const { return calls_; }
  void clear() { calls_.clear(); }

 private:
  int advance_;
  std::vector<Call> calls_;
};

}  // namespace tonestaff
