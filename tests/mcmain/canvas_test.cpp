// SPDX-License-Identifier: GPL-3.0-or-later
// The strip as the Qt canvas draws it: the syllable in the pinyin font and the
// tone stroke over the right letter, found in the pixels.
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

#include "mcmain/image_box.h"
#include "mcmain/qt_canvas.h"
#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::AllWhite;
using testing::InkCount;
using testing::Q;

const Tables& NoTables() {
  static const Tables empty;
  return empty;
}

// A window without tables, and a canvas of its own over the window's strip,
// slot pictures and caption, drawing in the window's pinyin font.
class StripTest : public ::testing::Test {
 protected:
  testing::RecordedErrors errors;
  TForm1 form{&NoTables};
  QtCanvas canvas{*form.imgTst, form.Img, form.Image, *form.lbChinese, form.lbPY1->font(), Qt::black};
  SlotPainter painter{canvas};

  QImage Strip() const { return form.imgTst->picture(); }
  int Advance(const QString& text) const {
    return QFontMetrics(form.lbPY1->font(), &form.imgTst->pixels()).horizontalAdvance(text);
  }
  // The strip after painting one slot with the given tone, from a white strip.
  QImage Paint(int slot, std::string_view pinyin, int tone) {
    canvas.FillStrip({0, 0, 480, 43});
    canvas.SetPenWidth(2);
    painter.PaintPinyin(slot, pinyin, tone, ToneAnchorPrefix(pinyin));
    return Strip();
  }
};

TEST_F(StripTest, PinyinFontIsTimesNewRomanAt23Pixels) {
  const QFont font = form.lbPY1->font();
  EXPECT_EQ(font.family(), QStringLiteral("Times New Roman"));
  EXPECT_EQ(font.pixelSize(), 23);
  // Drawn with the metric-compatible Liberation Serif.
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Serif"));
}

TEST_F(StripTest, ToneStrokeSitsOverTheVowel) {
  // The pen path of each tone relative to the vowel's left edge x0, as a box.
  const QRect kPath[5] = {{}, {QPoint(0, 15), QPoint(7, 15)}, {QPoint(2, 11), QPoint(8, 16)},
                          {QPoint(0, 11), QPoint(9, 16)}, {QPoint(1, 10), QPoint(6, 15)}};
  struct Case {
    const char* name;
    int slot;
    std::string_view pinyin;
    int tone;
    QString drawnPrefix;  // the part of the drawn syllable before the vowel
  } cases[] = {
      {"zhuang, tone 1, slot 2: the bar over a", 2, "zhuang", 1, QStringLiteral("zhu")},
      {"liu, tone 2: over i, not u", 0, "liu", 2, QStringLiteral("l")},
      {"nv, tone 3: the v over the drawn ü", 1, "nv", 3, QStringLiteral("n")},
      {"ng, tone 4: no vowel, over the first letter", 3, "ng", 4, QString()},
      {"xue, tone 2, slot 5: over e", 5, "xue", 2, QStringLiteral("xu")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage plain = Paint(c.slot, c.pinyin, 0);
    const QImage marked = Paint(c.slot, c.pinyin, c.tone);
    const int x = 80 * c.slot;
    const int x0 = x + 10 + Advance(c.drawnPrefix);

    // The stroke is what tone 0 does not draw.
    QRect stroke;
    for (int py = 0; py < 43; ++py)
      for (int px = 0; px < 480; ++px)
        if (marked.pixel(px, py) != plain.pixel(px, py)) stroke |= QRect(px, py, 1, 1);
    ASSERT_FALSE(stroke.isNull()) << "no stroke drawn";
    const QRect expected = kPath[c.tone].translated(x0, 0);
    EXPECT_NEAR(stroke.left(), expected.left(), 1);
    EXPECT_NEAR(stroke.right(), expected.right(), 1);
    EXPECT_NEAR(stroke.top(), expected.top(), 1);
    EXPECT_NEAR(stroke.bottom(), expected.bottom(), 1);
    // A 2-pixel pen: the stroke is solid black where it runs.
    EXPECT_GE(InkCount(marked, expected), expected.width());

    // Under the stroke stands the letter: ink in the x-height band.
    EXPECT_GT(InkCount(plain, QRect(x0 + 1, 22, 5, 8)), 0) << "no letter under the stroke";
    // The syllable starts at (x + 10, 10): no ink left of it, some right at it.
    EXPECT_TRUE(AllWhite(plain, QRect(x, 0, 9, 43)));
    EXPECT_GT(InkCount(plain, QRect(x + 10, 10, 3, 33)), 0);
    // The text is 23-pixel Times: its body is drawn below y = 10.
    EXPECT_TRUE(AllWhite(plain, QRect(x, 0, 80, 10)));
  }
}

TEST_F(StripTest, DiacriticFreeSyllableIsDrawnAsUmlaut) {
  // "nv" is drawn as "nü": the dots stand over the second letter.
  const QImage nv = Paint(1, "nv", 0);
  const QImage nu = Paint(1, "nu", 0);
  const int x0 = 80 + 10 + Advance(QStringLiteral("n"));
  EXPECT_GT(InkCount(nv, QRect(x0, 14, 11, 6)), 0);
  EXPECT_EQ(InkCount(nu, QRect(x0, 14, 11, 6)), 0);
}

TEST_F(StripTest, NoReadingLeavesTheSlotWhite) {
  // Slot 1 is dirty from before; an empty syllable with tone -1 fills its
  // rectangle (reaching 20 pixels into slot 2) and draws nothing.
  form.imgTst->pixels().fill(Qt::gray);
  painter.PaintPinyin(1, "", -1, "");
  const QImage strip = Strip();
  EXPECT_TRUE(AllWhite(strip, QRect(80, 0, 100, 43)));
  EXPECT_EQ(strip.pixel(79, 20), QColor(Qt::gray).rgb());
  EXPECT_EQ(strip.pixel(180, 20), QColor(Qt::gray).rgb());
}

TEST_F(StripTest, LastSlotIsClippedByTheStrip) {
  const QImage strip = Paint(5, "zhuang", 1);
  EXPECT_EQ(strip.size(), QSize(480, 43));
  EXPECT_GT(InkCount(strip, QRect(400, 0, 80, 43)), 0);
}

TEST_F(StripTest, SlotPictureCopiesTheTonePicture) {
  for (int tone = 0; tone < 5; ++tone) {
    canvas.CopySlotPicture(tone, tone);
    EXPECT_EQ(form.Img[static_cast<std::size_t>(tone)]->picture(), testing::TonePicture(tone)) << tone;
  }
}

TEST_F(StripTest, CaptionShowsBig5AsText) {
  canvas.SetCaption(testing::B5("不識　　　　"));
  EXPECT_EQ(form.lbChinese->text(), Q("不識　　　　"));
}

}  // namespace
}  // namespace tonestaff
