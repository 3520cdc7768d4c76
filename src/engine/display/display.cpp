// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/display.h"

#include <algorithm>

#include "engine/text/cp950.h"
#include "engine/reading/zhuyin.h"

namespace tonestaff {

namespace {

// The pen path of each tone stroke, relative to the left edge x0 of the
// vowel that carries it.
struct Stroke {
  int pointCount;
  Point points[3];
};
constexpr Stroke kStrokes[5] = {
    {0, {}},                                  // tone 0: no stroke
    {2, {{0, 15}, {7, 15}}},                  // tone 1: level bar
    {2, {{2, 16}, {8, 11}}},                  // tone 2: rising
    {3, {{0, 11}, {4, 16}, {9, 11}}},         // tone 3: v shape
    {2, {{1, 10}, {6, 15}}},                  // tone 4: falling
};

// Text and strokes sit 10 pixels into the slot; a slot's fill reaches 20
// pixels into the next slot, which the next slot's own fill covers.
constexpr int kTextInset = 10;
constexpr int kFillWidth = 100;
constexpr int kFillHeight = 100;
constexpr int kStripHeight = 43;

}  // namespace

void SlotPainter::SelectTonePicture(int tone) {
  if (tone >= 0 && tone < kTonePictureCount) tonePicture_ = tone;
}

void SlotPainter::SelectSlotPicture(int slot) {
  if (slot >= 0 && slot < kSlotCount) slotPicture_ = slot;
}

void SlotPainter::SetSlotPicture(int picture) {
  if (slotPicture_ >= 0) canvas_.CopySlotPicture(slotPicture_, picture);
}

void SlotPainter::PaintPinyin(int slot, std::string_view pinyin, int tone, std::string_view prefix) {
  if (options_.zhuyin) return PaintZhuyin(slot, pinyin, tone);
  if (options_.standardMarks) return PaintStandardMarks(slot, pinyin, tone);
  const int x = kSlotWidth * slot;
  const Rect cell{x, 0, x + kFillWidth, kFillHeight};
  canvas_.FillStrip(cell);
  canvas_.DrawStripText({x + kTextInset, kTextInset}, cell, DisplayPinyin(pinyin));
  if (tone < 1 || tone > 4) return;
  // The prefix is measured as drawn, so the mark of "nv" sits over the ü.
  DrawStroke(x + kTextInset + canvas_.StripTextWidth(DisplayPinyin(prefix)), tone, 0);
}

void SlotPainter::DrawStroke(int x0, int tone, int lift) {
  const Stroke& stroke = kStrokes[tone];
  canvas_.MoveTo({x0 + stroke.points[0].x, stroke.points[0].y - lift});
  for (int i = 1; i < stroke.pointCount; ++i) {
    canvas_.LineTo({x0 + stroke.points[i].x, stroke.points[i].y - lift});
  }
}

void SlotPainter::PaintZhuyin(int slot, std::string_view pinyin, int tone) {
  const int x = kSlotWidth * slot;
  canvas_.FillStrip({x, 0, x + kFillWidth, kFillHeight});
  const std::string zhuyin = Zhuyin(pinyin, tone);
  if (!zhuyin.empty()) canvas_.DrawFittedText({x, 0, x + kSlotWidth, kStripHeight}, zhuyin);
}

void SlotPainter::PaintStandardMarks(int slot, std::string_view pinyin, int tone) {
  const int x = kSlotWidth * slot;
  const Rect cell{x, 0, x + kFillWidth, kFillHeight};
  canvas_.FillStrip(cell);
  const std::size_t at = tone >= 1 && tone <= 4 ? OrthographicToneVowel(pinyin) : std::string_view::npos;
  if (at == std::string_view::npos) {
    canvas_.DrawStripText({x + kTextInset, kTextInset}, cell, DisplayPinyin(pinyin));
    return;
  }
  // The vowel under the mark, with the dotless ı for i.
  const std::string vowel = pinyin[at] == 'i' ? "\xC4\xB1" /* ı */ : DisplayPinyin(pinyin.substr(at, 1));
  const std::string before = DisplayPinyin(pinyin.substr(0, at));
  canvas_.DrawStripText({x + kTextInset, kTextInset}, cell, before + vowel + DisplayPinyin(pinyin.substr(at + 1)));
  // The stroke keeps a white row between itself and the ink of its vowel and
  // the letters beside it (the dots of ü and i, the ascender of d).
  const std::string around = (at > 0 ? DisplayPinyin(pinyin.substr(at - 1, 1)) : std::string()) + vowel +
                             (at + 1 < pinyin.size() ? DisplayPinyin(pinyin.substr(at + 1, 1)) : std::string());
  const int inkTop = kTextInset + canvas_.StripInkTop(around);
  int strokeBottom = 0;  // the lowest row the 2-pixel pen inks
  for (int i = 0; i < kStrokes[tone].pointCount; ++i) strokeBottom = std::max(strokeBottom, kStrokes[tone].points[i].y + 1);
  const int lift = std::max(0, strokeBottom - (inkTop - 2));
  DrawStroke(x + kTextInset + canvas_.StripTextWidth(before), tone, lift);
}

void SlotRuns::BeginSlots() {
  painter_.canvas().FillStrip({0, 0, 2200, 2200});
  painter_.canvas().SetPenWidth(2);
  slotCursor_ = 0;
  captionText_.clear();
}

void SlotRuns::FillSlot(int picture) {
  // A character without a reading shows the empty staff, not the picture
  // chosen for the slot before it.
  painter_.SelectTonePicture(current_.CurTone < 0 ? kEmptyStaff : current_.CurTone);
  painter_.SelectSlotPicture(slotCursor_);
  if (picture < 0) picture = painter_.TonePicture();
  painter_.SetSlotPicture(picture);
  painter_.PaintPinyin(slotCursor_, current_.CurPinyin, current_.CurTone,
                       ToneAnchorPrefix(current_.CurPinyin));
  captionText_ += current_.CurChar;
  slots_[static_cast<std::size_t>(slotCursor_)] = {picture, current_.CurChar,
                                                   current_.CurPinyin, current_.CurTone};
  ++slotCursor_;
}

void SlotRuns::ShowSingleRun(std::string_view text) {
  while (!text.empty() && slotCursor_ != kSlotCount) {
    const std::string ch = SubStr(text, 1, 2);
    text.remove_prefix(ch.size());
    current_ = LookupReading(tables_, ch);
    FillSlot();
  }
}

void SlotRuns::ShowWordRun(const CizuRow& row) {
  for (auto& reading : ReadingsOfWord(row)) {
    if (slotCursor_ == kSlotCount) break;
    current_ = std::move(reading);
    FillSlot();
  }
}

void SlotRuns::FinishSlots() {
  while (slotCursor_ < kSlotCount) {
    painter_.SelectSlotPicture(slotCursor_);
    slots_[static_cast<std::size_t>(slotCursor_)] = SlotView{};
    ++slotCursor_;
    painter_.SetSlotPicture(kEmptyStaff);
    captionText_ += kIdeographicSpace;
  }
  painter_.canvas().SetCaption(captionText_);
}

void SlotRuns::ShowReadings(std::span<const ReadingResult> readings, std::span<const int> pictures) {
  BeginSlots();
  for (std::size_t k = 0; k < readings.size(); ++k) {
    if (slotCursor_ == kSlotCount) break;
    current_ = readings[k];
    FillSlot(k < pictures.size() ? pictures[k] : -1);
  }
  FinishSlots();
}

void SlotRuns::ShowStartupText(std::string_view text) {
  BeginSlots();
  ShowSingleRun(text);
  FinishSlots();
}

}  // namespace tonestaff
