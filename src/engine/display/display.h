// SPDX-License-Identifier: GPL-3.0-or-later
// The six slots of the display: each a staff picture chosen by tone and, in
// the pinyin strip above it, the syllable with its tone stroke over the right
// vowel; above them the big caption. The geometry lives here; the window
// provides the pixels through Canvas.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/lookup.h"
#include "engine/display/staff.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"

namespace tonestaff {

inline constexpr int kSlotCount = 6;
inline constexpr int kSlotWidth = 80;

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};
// Left, top inclusive; right, bottom exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The drawing surface of the strip, the slot pictures and the caption.
// Strip coordinates start at the strip's top-left corner.
class Canvas {
 public:
  virtual ~Canvas() = default;
  // Fills a rectangle of the strip with its white background.
  virtual void FillStrip(Rect r) = 0;
  // Draws UTF-8 text in the pinyin font, top-left at `at`, opaque, clipped to `clip`.
  virtual void DrawStripText(Point at, Rect clip, std::string_view utf8) = 0;
  // Width of UTF-8 text in the pinyin font.
  virtual int StripTextWidth(std::string_view utf8) = 0;
  // The first row of ink of UTF-8 text drawn in the pinyin font with its top
  // at y = 0; a large value when the canvas cannot tell.
  virtual int StripInkTop(std::string_view /*utf8*/) { return 1000; }
  // Draws UTF-8 text centred in `box`, in the Zhuyin face, made smaller
  // where needed so that every glyph stays inside the box.
  virtual void DrawFittedText(Rect box, std::string_view utf8) { DrawStripText({box.left, box.top}, box, utf8); }
  virtual void SetPenWidth(int width) = 0;
  virtual void MoveTo(Point p) = 0;
  virtual void LineTo(Point p) = 0;
  // Slot `slot` takes a copy of tone picture `picture` (0..4).
  virtual void CopySlotPicture(int slot, int picture) = 0;
  // The big caption, six Big5 characters.
  virtual void SetCaption(std::string_view big5) = 0;
};

// How the strip writes a reading. The defaults draw pinyin with the stroke
// placed by the fixed vowel priority.
struct StripOptions {
  // Each slot's Zhuyin with its tone mark as a glyph; no stroke.
  bool zhuyin = false;
  // The stroke over the vowel pinyin orthography marks (liú, not líu), a
  // dotless ı under it, and the stroke lifted clear of the dots of ü.
  bool standardMarks = false;
  friend bool operator==(const StripOptions&, const StripOptions&) = default;
};

// One slot's drawing: picture choice and the pinyin with its stroke.
class SlotPainter {
 public:
  explicit SlotPainter(Canvas& canvas) : canvas_(canvas) {}

  // Tone 0..4 selects picture 0..4; any other value keeps the selection.
  void SelectTonePicture(int tone);
  // Slot 0..5 is selected; any other value keeps the selection.
  void SelectSlotPicture(int slot);
  // The selected slot takes a copy of `picture`.
  void SetSlotPicture(int picture);
  // Fill (X, 0)-(X + 100, 100), the syllable at (X + 10, 10), the stroke over
  // the vowel after `prefix`, X = 80 × slot. Other strip options draw the
  // same cell their own way and ignore `prefix`.
  void PaintPinyin(int slot, std::string_view pinyin, int tone, std::string_view prefix);

  void SetOptions(const StripOptions& options) { options_ = options; }
  const StripOptions& Options() const { return options_; }

  int TonePicture() const { return tonePicture_; }  // -1 before the first choice
  int SlotPicture() const { return slotPicture_; }  // -1 before the first choice
  Canvas& canvas() { return canvas_; }

 private:
  void PaintZhuyin(int slot, std::string_view pinyin, int tone);
  void PaintStandardMarks(int slot, std::string_view pinyin, int tone);
  void DrawStroke(int x0, int tone, int lift);

  Canvas& canvas_;
  StripOptions options_;
  int tonePicture_ = -1;
  int slotPicture_ = -1;
};

// What a slot shows now; slots keep it between passes until drawn over.
struct SlotView {
  int picture = kEmptyStaff;
  Big5Text ch{kIdeographicSpace};
  Big5Text pinyin;  // as the tables write it ("v" for ü)
  int tone = -1;
};

// A display pass: fills the slots left to right and sets the caption.
class SlotRuns : public SegmentSink {
 public:
  SlotRuns(const Tables& tables, Canvas& canvas) : tables_(tables), painter_(canvas) {}

  void BeginSlots() override;
  void ShowSingleRun(std::string_view text) override;
  void ShowWordRun(const CizuRow& row) override;
  void FinishSlots() override;
  // BeginSlots, ShowSingleRun(text), FinishSlots.
  void ShowStartupText(std::string_view text);
  // A whole pass over readings found before (a page of a longer line): the
  // first six fill the slots in order, the rest are dropped. `pictures`,
  // when given, holds each reading's staff picture (see engine/display/staff.h) in
  // place of the one its tone selects.
  void ShowReadings(std::span<const ReadingResult> readings, std::span<const int> pictures = {});
  SlotPainter& painter() { return painter_; }

  int SlotCursor() const { return slotCursor_; }
  const Big5Text& CaptionText() const { return captionText_; }
  const ReadingResult& Current() const { return current_; }
  const std::array<SlotView, kSlotCount>& Slots() const { return slots_; }
  const SlotPainter& painter() const { return painter_; }

 private:
  void FillSlot(int picture = -1);

  const Tables& tables_;
  SlotPainter painter_;
  int slotCursor_ = 0;
  Big5Text captionText_;
  ReadingResult current_;
  std::array<SlotView, kSlotCount> slots_{};
};

// The start-up text: 五線譜學聲調.
inline constexpr std::string_view kStartupText =
    "\xA4\xAD\xBD\x75\xC3\xD0\xBE\xC7\xC1\x6E\xBD\xD5";

}  // namespace tonestaff
