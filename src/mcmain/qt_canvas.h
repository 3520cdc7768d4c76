// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing surface of the display on Qt: the pinyin strip, the six slot
// pictures, the five tone pictures they copy from, and the big caption.
#pragma once

#include <array>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QPoint>

#include "engine/display/display.h"

class ImageBox;
class QLabel;

class QtCanvas : public tonestaff::Canvas {
 public:
  // The strip is drawn in `pinyinFont` and `textColor`; slot pictures take
  // copies of the tone pictures; the caption shows the Big5 text as UTF-8.
  QtCanvas(ImageBox& strip, const std::array<ImageBox*, tonestaff::kSlotCount>& slotPictures,
           const std::array<ImageBox*, tonestaff::kTonePictureCount>& tonePictures,
           QLabel& caption, const QFont& pinyinFont, const QColor& textColor);

  void FillStrip(tonestaff::Rect r) override;
  void DrawStripText(tonestaff::Point at, tonestaff::Rect clip, std::string_view utf8) override;
  int StripTextWidth(std::string_view utf8) override;
  int StripInkTop(std::string_view utf8) override;
  void DrawFittedText(tonestaff::Rect box, std::string_view utf8) override;
  void SetPenWidth(int width) override;
  void MoveTo(tonestaff::Point p) override;
  void LineTo(tonestaff::Point p) override;
  void CopySlotPicture(int slot, int picture) override;
  void SetCaption(std::string_view big5) override;

  const QFont& pinyinFont() const { return font_; }
  // The face of Zhuyin in the strip; its size is chosen to fit each slot.
  void setZhuyinFont(const QFont& font) { zhuyinFont_ = font; }

 private:
  ImageBox& strip_;
  std::array<ImageBox*, tonestaff::kSlotCount> slots_;
  std::array<ImageBox*, tonestaff::kTonePictureCount> tonePictures_;
  QLabel& caption_;
  QFont font_;
  QFont zhuyinFont_;
  QColor textColor_;
  int penWidth_ = 1;
  QPoint penPos_;
};
