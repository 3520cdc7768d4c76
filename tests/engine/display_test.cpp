// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;
using testing::BuiltTables;
using testing::U8;
using Op = RecordingCanvas::Op;

// The pen path a recording holds, as the points visited.
std::vector<Point> PenPath(const RecordingCanvas& c) {
  std::vector<Point> path;
  // Keeps only the MoveTo and LineTo points, in recording order, so fills, text and pen changes
  // drop out and a stroke compares as a plain list of points.
  for (const auto& call : c.calls()) {
    if (call.op == Op::MoveTo || call.op == Op::LineTo) path.push_back(call.point);
  }
  return path;
}

// Each case paints one slot on a fresh canvas. The text starts 10 pixels into the slot, and the
// stroke sits over the letters after the anchor prefix. For example, zhuang in slot 2 starts its
// text at 170, and "zhu" spans 3×10 pixels, so the bar starts at 200.
TEST(PaintPinyin, TextAndStrokeGeometry) {
  // The recording canvas measures 10 pixels per letter.
  struct Case {
    const char* name;
    int slot;
    std::string_view pinyin;
    int tone;
    std::vector<Point> stroke;
  } cases[] = {
      {"zhuang, tone 1, slot 2: bar after zhu", 2, "zhuang", 1, {{200, 15}, {207, 15}}},
      {"liu, tone 2: over i", 0, "liu", 2, {{22, 16}, {28, 11}}},
      {"nv, tone 3: over the ü", 1, "nv", 3, {{100, 11}, {104, 16}, {109, 11}}},
      {"shi, tone 4", 3, "shi", 4, {{271, 10}, {276, 15}}},
      {"no vowel: at the left edge", 4, "m", 2, {{332, 16}, {338, 11}}},
      {"tone 0: no stroke", 0, "de", 0, {}},
      {"tone -1: no stroke", 5, "", -1, {}},
  };
  for (const auto& c : cases) {
    RecordingCanvas canvas;
    SlotPainter painter(canvas);
    painter.PaintPinyin(c.slot, c.pinyin, c.tone, ToneAnchorPrefix(c.pinyin));
    // Slots are 80 pixels apart but each strip rectangle is 100 wide, so neighbouring strips
    // overlap by 20. Slot 2 fills {160,0,260,100}.
    const int x = 80 * c.slot;
    // The fill and the text calls must both exist before calls()[0] and calls()[1] are read.
    // ASSERT stops this case instead of indexing past the end.
    ASSERT_GE(canvas.calls().size(), 2u) << c.name;
    EXPECT_EQ(canvas.calls()[0].op, Op::FillStrip) << c.name;
    EXPECT_EQ(canvas.calls()[0].rect, (Rect{x, 0, x + 100, 100})) << c.name;
    EXPECT_EQ(canvas.calls()[1].op, Op::DrawStripText) << c.name;
    EXPECT_EQ(canvas.calls()[1].point, (Point{x + 10, 10})) << c.name;
    EXPECT_EQ(canvas.calls()[1].rect, (Rect{x, 0, x + 100, 100})) << c.name;
    // The drawn text is compared with DisplayPinyin of the input, not with the raw pinyin string.
    EXPECT_EQ(canvas.calls()[1].text, DisplayPinyin(c.pinyin)) << c.name;
    EXPECT_EQ(PenPath(canvas), c.stroke) << c.name;
    // Only checked when a stroke is expected. With tone 0 or -1 the recording may end after the
    // text, and calls()[2] would be out of range.
    if (!c.stroke.empty()) {
      EXPECT_EQ(canvas.calls()[2].op, Op::MoveTo) << c.name;
    }
  }
}

// A rejected value leaves the earlier selection in place. Tone picture 3 survives -1 and 5, and
// slot picture 4 survives 6 and -1.
TEST(SlotPainter, SelectionsIgnoreValuesOutOfRange) {
  RecordingCanvas canvas;
  SlotPainter painter(canvas);
  painter.SelectTonePicture(3);
  painter.SelectTonePicture(-1);
  painter.SelectTonePicture(5);
  EXPECT_EQ(painter.TonePicture(), 3);
  painter.SelectSlotPicture(4);
  painter.SelectSlotPicture(6);
  painter.SelectSlotPicture(-1);
  EXPECT_EQ(painter.SlotPicture(), 4);
  // The Select calls record nothing on the canvas. SetSlotPicture records exactly one call,
  // carrying the slot picture as value and the tone picture as value2.
  painter.SetSlotPicture(painter.TonePicture());
  ASSERT_EQ(canvas.calls().size(), 1u);
  EXPECT_EQ(canvas.calls()[0].value, 4);
  EXPECT_EQ(canvas.calls()[0].value2, 3);
}

// A function-local static, built on the first call and shared by every Pass. 不 and 調 each have two
// single readings, and 不識時務 is the one word.
const Tables& DisplayTables() {
  static const Tables t = BuiltTables(
      {"五ˇwu", "線ˋxian", "譜ˇpu", "學ˊxue", "聲　sheng", "調ˋdiao", "調ˊtiao", "不ˋbu", "不ˊbu", "識ˋshi",
       "時ˊshi", "務ˋwu", "人ˊren", "天　tian", "的˙de"},
      {"不識時務ˊbuˋshiˊshiˋwu"});
  return t;
}

// runs is initialised from canvas, so canvas must stay declared first: members are initialised in
// declaration order.
struct Pass {
  RecordingCanvas canvas;
  SlotRuns runs{DisplayTables(), canvas};
  void Enter(std::string_view utf8) { ProcessInput(DisplayTables(), B5(utf8), runs); }
  std::string Caption() const { return U8(runs.CaptionText()); }
  std::vector<int> Pictures() const {
    std::vector<int> p;
    for (const auto& s : runs.Slots()) p.push_back(s.picture);
    return p;
  }
  std::vector<int> Tones() const {
    std::vector<int> t;
    for (const auto& s : runs.Slots()) t.push_back(s.tone);
    return t;
  }
};

TEST(SlotRuns, StartupTextFillsAllSixSlots) {
  Pass p;
  p.runs.ShowStartupText(kStartupText);
  EXPECT_EQ(p.Caption(), "五線譜學聲調");
  EXPECT_EQ(p.Tones(), (std::vector<int>{3, 4, 3, 2, 1, 4}));
  EXPECT_EQ(p.Pictures(), (std::vector<int>{3, 4, 3, 2, 1, 4}));
  EXPECT_EQ(p.runs.SlotCursor(), 6);
  // The pass begins with the whole strip white and a 2-pixel pen.
  EXPECT_EQ(p.canvas.calls()[0].rect, (Rect{0, 0, 2200, 2200}));
  EXPECT_EQ(p.canvas.calls()[1].op, Op::SetPenWidth);
  EXPECT_EQ(p.canvas.calls()[1].value, 2);
  EXPECT_EQ(p.canvas.calls().back().op, Op::SetCaption);
  EXPECT_EQ(U8(p.canvas.calls().back().text), "五線譜學聲調");
}

// The word's tones 2,4,2,4 replace 不's first single reading ˋ. Unused slots get tone -1, picture 0
// and a full-width space in the caption.
TEST(SlotRuns, WordReadingsWinAndFreeSlotsAreBlanked) {
  Pass p;
  p.Enter("不識時務");
  EXPECT_EQ(p.Caption(), "不識時務　　");
  EXPECT_EQ(p.Tones(), (std::vector<int>{2, 4, 2, 4, -1, -1}));
  EXPECT_EQ(p.Pictures(), (std::vector<int>{2, 4, 2, 4, 0, 0}));
  EXPECT_EQ(p.runs.Slots()[0].pinyin, "bu");
  // Blanked slots draw no pinyin: the strip has text for four slots only.
  int texts = 0;
  // Each matching bool adds 1 to the count.
  for (const auto& call : p.canvas.calls()) texts += call.op == Op::DrawStripText;
  EXPECT_EQ(texts, 4);
}

TEST(SlotRuns, SevenCharactersShowTheFirstSix) {
  Pass p;
  p.Enter("人天的人天的五");
  EXPECT_EQ(p.Caption(), "人天的人天的");
  EXPECT_EQ(p.Tones(), (std::vector<int>{2, 1, 0, 2, 1, 0}));
}

// 龜 has no reading, so slot 1 gets tone -1 and picture 0. The picture selected in the earlier pass
// does not carry over.
TEST(SlotRuns, CharacterWithoutReadingShowsBlankAndEmptyStaff) {
  Pass p;
  p.Enter("五");  // a third-tone picture is selected before the unknown character
  p.Enter("不龜");
  EXPECT_EQ(p.Caption(), "不　　　　　");
  EXPECT_EQ(p.Pictures(), (std::vector<int>{4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p.runs.Slots()[1].pinyin, "");
  EXPECT_EQ(p.runs.Slots()[1].tone, -1);
}

TEST(SlotRuns, WordLongerThanTheFreeSlotsIsCut) {
  Pass p;
  p.Enter("人天不識時務");  // two singles, then a four-character word in four slots
  EXPECT_EQ(p.Caption(), "人天不識時務");
  // Three singles fill slots 0 to 2, so the word is cut to 不識時 and keeps the word's tones 2,4,2.
  p.Enter("人天的不識時務");  // three singles: only three characters of the word fit
  EXPECT_EQ(p.Caption(), "人天的不識時");
  EXPECT_EQ(p.Tones(), (std::vector<int>{2, 1, 0, 2, 4, 2}));
}

TEST(SlotRuns, EmptyInputBlanksEverything) {
  Pass p;
  p.Enter("五線");
  // An empty input is still a full pass: every slot is blanked and given picture 0.
  p.Enter("");
  EXPECT_EQ(p.Caption(), "　　　　　　");
  EXPECT_EQ(p.Pictures(), (std::vector<int>(6, 0)));
}

TEST(SlotRuns, ErrorMidPassKeepsWhatThePreviousPassLeft) {
  const Tables t = testing::RowTables({"0,x,人天ˊrenˊtian"}, {"天0", "天1"},
                                      {"五ˇwu", "人ˊren", "天　tian"});
  RecordingCanvas canvas;
  SlotRuns runs(t, canvas);
  runs.ShowStartupText(B5("五五五五五五"));
  // Clearing the canvas leaves only the calls of the failing pass to inspect.
  canvas.clear();
  EXPECT_THROW(ProcessInput(t, B5("人天"), runs), ConvertError);
  // The strip was cleared; the slots and the caption keep the previous pass.
  ASSERT_FALSE(canvas.calls().empty());
  // The whole-strip clear is recorded before the throw.
  EXPECT_EQ(canvas.calls()[0].rect, (Rect{0, 0, 2200, 2200}));
  // Every slot still holds tone 3 from the six 五 of the startup text.
  for (const auto& slot : runs.Slots()) EXPECT_EQ(slot.tone, 3);
  for (const auto& call : canvas.calls()) {
    // With no caption or picture copy, the visible caption and slot pictures stay as the previous
    // pass left them.
    EXPECT_NE(call.op, Op::SetCaption);
    EXPECT_NE(call.op, Op::CopySlotPicture);
  }
}

}  // namespace
}  // namespace tonestaff
