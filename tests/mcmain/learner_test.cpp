// SPDX-License-Identifier: GPL-3.0-or-later
// The learner's features of the main window, driven offscreen: pages of a
// long line, the status line, Simplified input, Zhuyin in the strip, the
// reading popup, history across a restart, copying, the spelling options,
// the exit button's keys and the client area in the default settings.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "engine/text/text.h"
#include "mcmain/image_box.h"
#include "mcmain/learner.h"
#include "mcmain/main_window.h"
#include "mcmain/slot_drawing.h"
#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::InkCount;
using testing::Q;

class LearnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QGuiApplication::clipboard()->clear();
  }

  static Learner& LearnerOf(MainWindow& w) { return *w.findChild<Learner*>(QStringLiteral("learner")); }
  static QString Status(MainWindow& w) { return w.statusBar()->currentMessage(); }
  static QAction* Action(MainWindow& w, const char* name) { return w.findChild<QAction*>(QString::fromLatin1(name)); }

  // Types a line as an input method commits it and presses Enter.
  static void Type(MainWindow& w, const QString& text) {
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(w.form().Edit1, &commit);
    QTest::keyClick(w.form().Edit1, Qt::Key_Return);
  }
  static void Key(MainWindow& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w.form().Edit1, static_cast<Qt::Key>(key), mods);
  }
  static QString Caption(MainWindow& w) { return w.form().lbChinese->text(); }
  static QImage Client(MainWindow& w) { return w.form().grab().toImage().convertToFormat(QImage::Format_RGB32); }

  QTemporaryDir config;
};

// 20 characters; 銀行 stands across the edge of the first page.
const QString kLong = Q("我們今天去銀行以後再到學校上課吃飯睡覺了");

TEST_F(LearnerTest, PagesThroughATwentyCharacterLine) {
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Type(w, kLong);
  EXPECT_EQ(Caption(w), Q("我們今天去銀"));
  EXPECT_EQ(Status(w), Q("1–6 of 20"));
  const QImage first = Client(w);

  Key(w, Qt::Key_PageDown);
  EXPECT_EQ(Caption(w), Q("行以後再到學"));
  EXPECT_EQ(Status(w), Q("7–12 of 20"));
  // 行 keeps the reading of 銀行 on its own page.
  EXPECT_EQ(w.form().Display().Slots()[0].pinyin, "hang");
  EXPECT_EQ(w.form().Display().Slots()[0].tone, 2);

  Key(w, Qt::Key_Right);  // the input line is empty: arrows page too
  EXPECT_EQ(Status(w), Q("13–18 of 20"));
  Key(w, Qt::Key_PageDown);
  EXPECT_EQ(Caption(w), Q("覺了　　　　"));
  EXPECT_EQ(Status(w), Q("19–20 of 20"));
  Key(w, Qt::Key_PageDown);  // the last page stays
  EXPECT_EQ(Status(w), Q("19–20 of 20"));

  for (int k = 0; k < 3; ++k) Key(w, Qt::Key_Left);
  EXPECT_EQ(Status(w), Q("1–6 of 20"));
  EXPECT_EQ(Client(w), first) << "the first page drawn again is the pass Enter drew";

  // With text in the input line the arrows move the cursor, not the page.
  QTest::keyClicks(w.form().Edit1, QStringLiteral("ab"));
  Key(w, Qt::Key_Left);
  EXPECT_EQ(w.form().Edit1->cursorPosition(), 1);
  EXPECT_EQ(Status(w), Q("1–6 of 20"));
  w.form().Edit1->clear();

  // Enter on a new line starts at its beginning.
  Key(w, Qt::Key_PageDown);
  Type(w, Q("銀行"));
  EXPECT_EQ(Caption(w), Q("銀行　　　　"));
  EXPECT_EQ(Status(w), QString()) << "a short line has no pages";
}

TEST_F(LearnerTest, StatusNamesWhatWasConvertedOrLeftOut) {
  MainWindow w;
  Type(w, Q("学习汉语"));
  EXPECT_EQ(Caption(w), Q("學習漢語　　"));
  EXPECT_EQ(Status(w), Q("学习汉语 → 學習漢語"));

  Type(w, Q("銀行😀"));
  EXPECT_EQ(Status(w), Q("Left out, not in Big5: 😀"));
  Type(w, Q("銀行"));
  EXPECT_EQ(Status(w), QString());

  Action(w, "actionS2T")->trigger();  // off
  Type(w, Q("学习汉语"));
  EXPECT_EQ(Caption(w), Q("　　　　　　"));
  EXPECT_EQ(Status(w), Q("Left out, not in Big5: 学 习 汉 语"));

  Type(w, kLong + Q("𠀀"));
  EXPECT_EQ(Status(w), Q("Left out, not in Big5: 𠀀  ·  1–6 of 20"));
}

// The columns and rows of ink of one slot's cell in the strip.
QRect InkBox(const QImage& strip, int slot) {
  QRect box;
  for (int y = 0; y < strip.height(); ++y)
    for (int x = 80 * slot; x < 80 * slot + 80 && x < strip.width(); ++x)
      if (testing::IsInk(strip.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

TEST_F(LearnerTest, ZhuyinInTheStripByPixels) {
  MainWindow w;
  Type(w, Q("媽馬嗎"));  // ma1 ma3 ma (neutral)
  const QImage pinyin = w.form().imgTst->picture().copy();
  Action(w, "actionZhuyin")->trigger();
  const QImage strip = w.form().imgTst->picture().copy();
  EXPECT_NE(strip, pinyin);
  const QRect level = InkBox(strip, 0), dipping = InkBox(strip, 1), neutral = InkBox(strip, 2);
  for (const QRect& box : {level, dipping, neutral}) {
    ASSERT_FALSE(box.isEmpty());
    EXPECT_TRUE(QRect(box.left() % 80 == 0 ? 1 : box.left() / 80 * 80 + 1, 1, 78, 41).contains(box))
        << "every glyph stays inside its slot and the strip";
  }
  // Tone 1 has no mark; ˇ stands after the symbols and the neutral dot
  // before them: the symbols of 媽 reappear at the left of 馬 and at the
  // right of 嗎, pixel for pixel.
  EXPECT_GT(dipping.width(), level.width() + 3);
  EXPECT_GT(neutral.width(), level.width() + 3);
  const QImage symbols = strip.copy(level);
  EXPECT_EQ(strip.copy(QRect(QPoint(dipping.left(), level.top()), level.size())), symbols);
  EXPECT_EQ(strip.copy(QRect(QPoint(neutral.right() - level.width() + 1, level.top()), level.size())), symbols);

  // New lines come in Zhuyin too; back to pinyin draws the strokes again.
  Type(w, Q("媽馬嗎"));
  EXPECT_EQ(w.form().imgTst->picture(), strip);
  Action(w, "actionPinyin")->trigger();
  EXPECT_EQ(w.form().imgTst->picture(), pinyin);
}

TEST_F(LearnerTest, PopupShowsEveryReadingAndTheWord) {
  MainWindow w;
  w.show();
  Type(w, Q("去銀行"));
  Learner& learner = LearnerOf(w);
  const QString hang = learner.PopupText(2);
  EXPECT_TRUE(hang.startsWith(Q("行: xíng (default) · "))) << hang.toStdString();
  EXPECT_TRUE(hang.contains(Q(" · háng"))) << hang.toStdString();
  EXPECT_TRUE(hang.endsWith(Q(" — in 銀行"))) << hang.toStdString();
  const QString qu = learner.PopupText(0);
  EXPECT_TRUE(qu.startsWith(Q("去: qù (default)")) && !qu.contains(Q(" — "))) << "a default reading names no word";
  EXPECT_EQ(learner.PopupText(3), QString()) << "a blank slot has no popup";

  // Hovering over the staff picture and a right-click on the caption show it,
  // the right-click in the first line of its menu.
  QHelpEvent hover(QEvent::ToolTip, QPoint(40, 40), w.form().Img[2]->mapToGlobal(QPoint(40, 40)));
  QCoreApplication::sendEvent(w.form().Img[2], &hover);
  EXPECT_EQ(QToolTip::text(), hang);
  const QPoint onFirst(21 + 40 - w.form().lbChinese->x(), 40);
  QContextMenuEvent click(QContextMenuEvent::Mouse, onFirst, w.form().lbChinese->mapToGlobal(onFirst));
  QCoreApplication::sendEvent(w.form().lbChinese, &click);
  QMenu* menu = w.findChild<QMenu*>(QStringLiteral("readingMenu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().value(0)->text(), qu);
  menu->close();

  Action(w, "actionZhuyin")->trigger();
  EXPECT_TRUE(learner.PopupText(2).startsWith(Q("行: ㄒㄧㄥˊ (default) · "))) << learner.PopupText(2).toStdString();
}

TEST_F(LearnerTest, HistoryLikeAShellAcrossARestart) {
  {
    MainWindow w;
    for (const char* line : {"一", "二", "三"}) Type(w, Q(line));
  }
  MainWindow w;
  QLineEdit* edit = w.form().Edit1;
  QTest::keyClicks(edit, QStringLiteral("draft"));
  Key(w, Qt::Key_Up);
  EXPECT_EQ(edit->text(), Q("三"));
  Key(w, Qt::Key_Up);
  Key(w, Qt::Key_Up);
  Key(w, Qt::Key_Up);  // stops at the oldest
  EXPECT_EQ(edit->text(), Q("一"));
  Key(w, Qt::Key_Down);
  EXPECT_EQ(edit->text(), Q("二"));
  Key(w, Qt::Key_Down);
  Key(w, Qt::Key_Down);
  EXPECT_EQ(edit->text(), QStringLiteral("draft")) << "past the newest line comes back the unfinished one";
  edit->clear();

  // Enter on a recalled line shows it; the same line twice is kept once.
  Key(w, Qt::Key_Up);
  Key(w, Qt::Key_Return);
  EXPECT_EQ(Caption(w), Q("三　　　　　"));
  EXPECT_EQ(LearnerOf(w).History().size(), 3);

  for (int k = 0; k < 205; ++k) Type(w, QString::number(k) + Q("字"));
  EXPECT_EQ(LearnerOf(w).History().size(), 200);
  EXPECT_EQ(LearnerOf(w).History().front(), Q("5字"));
  EXPECT_EQ(QSettings(LearnerSettingsFile(), QSettings::IniFormat).value(QStringLiteral("history")).toStringList(),
            LearnerOf(w).History());
}

TEST_F(LearnerTest, CtrlCWithoutSelectionCopiesTheLineWithItsReadings) {
  MainWindow w;
  Type(w, Q("銀行"));
  Key(w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Q("銀行 (yín háng)"));

  Action(w, "actionZhuyin")->trigger();
  Key(w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Q("銀行 (ㄧㄣˊ ㄏㄤˊ)"));

  // A long line is copied whole, not one page.
  Action(w, "actionPinyin")->trigger();
  Type(w, kLong);
  Key(w, Qt::Key_PageDown);
  Key(w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(kLong + Q(" (wǒ men jīn tiān qù yín háng ")));

  // With a selection, Ctrl+C copies the selection.
  QTest::keyClicks(w.form().Edit1, QStringLiteral("abc"));
  w.form().Edit1->setSelection(0, 2);
  Key(w, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));
}

// The strip's ink of one syllable in slot 0, and of the letters it should
// show (`letters`, UTF-8) drawn alone.
struct StrokeInk {
  QImage withStroke, lettersOnly;
};
StrokeInk PaintSyllable(TForm1& form, const char* pinyin, int tone, const char* letters) {
  SlotPainter& painter = form.Display().painter();
  StrokeInk ink;
  painter.canvas().FillStrip({0, 0, 100, 100});
  painter.canvas().DrawStripText({10, 10}, {0, 0, 100, 100}, letters);
  ink.lettersOnly = form.imgTst->picture().copy(0, 0, 80, 43);
  painter.PaintPinyin(0, pinyin, tone, ToneAnchorPrefix(pinyin));
  ink.withStroke = form.imgTst->picture().copy(0, 0, 80, 43);
  return ink;
}

// Whether a pixel of the stroke (ink only with it) touches the letters' ink.
bool StrokeTouchesLetters(const StrokeInk& ink) {
  const QImage& a = ink.lettersOnly;
  const QImage& b = ink.withStroke;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) {
      if (!testing::IsInk(b.pixel(x, y)) || testing::IsInk(a.pixel(x, y))) continue;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (a.valid(x + dx, y + dy) && testing::IsInk(a.pixel(x + dx, y + dy))) return true;
    }
  return false;
}

// Whether every pixel of the letters drawn alone is in the slot as painted.
bool LettersKept(const StrokeInk& ink) {
  for (int y = 0; y < ink.lettersOnly.height(); ++y)
    for (int x = 0; x < ink.lettersOnly.width(); ++x)
      if (ink.lettersOnly.pixel(x, y) != ink.withStroke.pixel(x, y) && !testing::IsInk(ink.withStroke.pixel(x, y)))
        return false;
  return true;
}

int StrokeLeft(const StrokeInk& ink) {
  for (int x = 0; x < ink.withStroke.width(); ++x)
    for (int y = 0; y < ink.withStroke.height(); ++y)
      if (testing::IsInk(ink.withStroke.pixel(x, y)) && !testing::IsInk(ink.lettersOnly.pixel(x, y))) return x;
  return -1;
}

TEST_F(LearnerTest, StandardTonemarkPlacementKeepsTheStrokeOffTheDots) {
  MainWindow w;
  TForm1& form = w.form();
  // The default rule: the stroke touches the dots of ü and i, and liu takes
  // it over the i.
  EXPECT_TRUE(StrokeTouchesLetters(PaintSyllable(form, "nv", 3, "nü")));
  const int defaultLiu = StrokeLeft(PaintSyllable(form, "liu", 2, "liu"));

  Action(w, "actionStandardMarks")->trigger();
  // The letters drawn: a dotless ı under a mark, ü with its dots.
  const struct {
    const char* pinyin;
    int tone;
    const char* letters;
  } cases[] = {{"nv", 3, "nü"},     {"lv", 4, "lü"},   {"xi", 3, "xı"},   {"ding", 1, "dıng"},
               {"ni", 2, "nı"},     {"nve", 4, "nüe"}, {"liu", 2, "liu"}, {"gui", 4, "guı"}};
  for (const auto& c : cases) {
    const StrokeInk ink = PaintSyllable(form, c.pinyin, c.tone, c.letters);
    EXPECT_FALSE(StrokeTouchesLetters(ink)) << c.pinyin << c.tone;
    EXPECT_TRUE(LettersKept(ink)) << c.pinyin << c.tone << ": these letters are the ones drawn";
    EXPECT_GT(StrokeLeft(ink), 0) << c.pinyin << c.tone << ": a stroke";
  }
  // liú: the mark moves to the u.
  EXPECT_GT(StrokeLeft(PaintSyllable(form, "liu", 2, "liu")), defaultLiu + 3);

  Action(w, "actionStandardMarks")->trigger();
  EXPECT_TRUE(StrokeTouchesLetters(PaintSyllable(form, "nv", 3, "nü"))) << "off again: the fixed rule";
}

TEST_F(LearnerTest, SpokenTonesAndTheReadingStandardAreViewOptions) {
  {
    MainWindow w;
    Type(w, Q("你好"));
    EXPECT_EQ(w.form().Display().Slots()[0].tone, 3);
    Action(w, "actionSpokenTones")->trigger();
    EXPECT_EQ(w.form().Display().Slots()[0].tone, 2) << "ní hǎo, as said";
    EXPECT_EQ(w.form().Display().Slots()[0].picture, 2);
    Type(w, Q("你好"));
    EXPECT_EQ(w.form().Display().Slots()[0].tone, 2);

    EXPECT_TRUE(Action(w, "actionTaiwan")->isChecked());
    Action(w, "actionMainland")->trigger();
    EXPECT_EQ(&w.form().CurrentTables(), &EmbeddedTables(Standard::Mainland));
  }
  MainWindow again;
  EXPECT_TRUE(Action(again, "actionMainland")->isChecked()) << "the standard is remembered";
  EXPECT_EQ(&again.form().CurrentTables(), &EmbeddedTables(Standard::Mainland));
  EXPECT_FALSE(Action(again, "actionSpokenTones")->isChecked()) << "view options start off";
  Action(again, "actionTaiwan")->trigger();
}

TEST_F(LearnerTest, SpokenTonesDrawTheHalfThirdAndTheNeutralToneOnTheStaff) {
  MainWindow w;
  auto slotImage = [&](int k) { return w.form().Img[static_cast<std::size_t>(k)]->picture().convertToFormat(QImage::Format_RGB32); };
  const QImage third = w.form().Image[3]->picture().convertToFormat(QImage::Format_RGB32);
  Type(w, Q("媽麻馬罵"));
  EXPECT_EQ(slotImage(2), third) << "written tones: 214";
  Action(w, "actionSpokenTones")->trigger();
  EXPECT_EQ(w.form().Display().Slots()[2].picture, kHalfThirdPicture);
  EXPECT_EQ(slotImage(2), slot_drawing::StaffImage(kHalfThirdPicture));
  EXPECT_NE(slotImage(2), third);
  EXPECT_EQ(slotImage(3), w.form().Image[4]->picture().convertToFormat(QImage::Format_RGB32));

  // 的 after a first tone: one short note, not the empty staff.
  Type(w, Q("他的"));
  EXPECT_EQ(w.form().Display().Slots()[1].picture, NeutralPicture(2));
  EXPECT_EQ(slotImage(1), slot_drawing::StaffImage(NeutralPicture(2)));
  EXPECT_NE(slotImage(1), w.form().Image[kEmptyStaff]->picture().convertToFormat(QImage::Format_RGB32));

  // 馬 ends the first page; 罵 after it, on the next page, still makes it 21.
  Type(w, Q("天天去看媽馬罵"));
  EXPECT_EQ(w.form().Display().Slots()[5].picture, kHalfThirdPicture);
  Key(w, Qt::Key_PageDown);
  Key(w, Qt::Key_PageUp);
  EXPECT_EQ(w.form().Display().Slots()[5].picture, kHalfThirdPicture);

  Action(w, "actionSpokenTones")->trigger();
  EXPECT_EQ(w.form().Display().Slots()[5].picture, 3) << "off again: the tone pictures";
}

TEST_F(LearnerTest, MenusInTraditionalChineseWhereTheLocaleAsks) {
  QTranslator chinese;
  ASSERT_TRUE(chinese.load(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan),
                           QStringLiteral("tonestaff"), QStringLiteral("_"), QStringLiteral(":/i18n")));
  QApplication::installTranslator(&chinese);
  {
    MainWindow w;
    EXPECT_EQ(w.viewMenu()->title(), Q("檢視(&V)"));
    EXPECT_EQ(Action(w, "actionZhuyin")->text(), Q("注音(&Z)"));
    Type(w, kLong);
    EXPECT_EQ(Status(w), Q("第 1–6 字，共 20 字"));
    EXPECT_EQ(w.form().BitBtn1->text(), Q("退出")) << "the window's own texts stay";
  }
  QApplication::removeTranslator(&chinese);
}

TEST_F(LearnerTest, EveryLearnerCommandHasAShortcut) {
  MainWindow w;
  int commands = 0;
  // The View and Help menus, and Copy and Quit in the File menu.
  QList<QAction*> actions = {Action(w, "actionCopyLine"), Action(w, "actionQuit")};
  for (QMenu* menu : {w.viewMenu(), w.helpMenu()}) {
    actions += menu->actions();
    for (QMenu* sub : menu->findChildren<QMenu*>()) actions += sub->actions();
  }
  for (QAction* action : actions) {
    ASSERT_NE(action, nullptr);
    if (action->isSeparator() || action->menu()) continue;
    ++commands;
    EXPECT_FALSE(action->shortcut().isEmpty()) << action->text().toStdString();
  }
  EXPECT_GE(commands, 14);
}

TEST_F(LearnerTest, EnterOrSpaceOnTheExitButtonClosesEscapeDoesNot) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.form().Edit1, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible()) << "Escape does not quit";
    w.form().BitBtn1->setFocus();
    QTest::keyClick(w.form().BitBtn1, key);
    if (key == Qt::Key_Space) QTest::keyRelease(w.form().BitBtn1, key);
    EXPECT_FALSE(w.isVisible()) << key;
  }
}

TEST_F(LearnerTest, ClientAreaIsTheRenderedPictureInTheDefaultSettings) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("x.png"));
  ASSERT_EQ(QProcess::execute(QStringLiteral(TONESTAFF_PATH), {QStringLiteral("--render"), file, Q("不識時務")}), 0);
  // The cursor of the input line does not blink, so both pictures show it.
  QApplication::setCursorFlashTime(0);
  MainWindow w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  Type(w, Q("不識時務"));
  EXPECT_EQ(Client(w), QImage(file).convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace tonestaff
