// SPDX-License-Identifier: GPL-3.0-or-later
// The real window, driven offscreen: layout, display passes, keys, the
// "TEST" button and the error box.
#include <cstdlib>
#include <filesystem>

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include "mcmain/image_box.h"
#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::AllWhite;
using testing::B5;
using testing::InkCount;
using testing::Q;
using testing::TonePicture;

const Tables& FixtureTables() {
  static const Tables tables = Tables::FromDirectory(FIXTURE_TABLES_DIR);
  return tables;
}

// Types text into the input line as an input method commits it.
void Commit(QLineEdit* edit, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QCoreApplication::sendEvent(edit, &event);
}

QString Caption(const TForm1& form) { return form.lbChinese->text(); }

// The tone picture each slot shows, -1 for none of them.
std::vector<int> SlotPictures(const TForm1& form) {
  std::vector<int> out;
  for (ImageBox* slot : form.Img) {
    int found = -1;
    for (int tone = 0; tone < 5 && found < 0; ++tone)
      if (slot->picture() == TonePicture(tone)) found = tone;
    out.push_back(found);
  }
  return out;
}

class WindowTest : public ::testing::Test {
 protected:
  void Show(TForm1& form) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }
  testing::RecordedErrors errors;
};

// Where the reference pictures of the client area are: beside the
// repository, or where TONESTAFF_REFERENCE_DIR says.
QString ReferenceDir() {
  const char* dir = std::getenv("TONESTAFF_REFERENCE_DIR");
  return QString::fromLocal8Bit(dir ? dir : REFERENCE_DIR);
}

// Every control the client area shows, with its font, drawn as the
// reference pictures of two lines show it, pixel for pixel.
TEST_F(WindowTest, ClientAreaIsTheReferencePicture) {
  const struct {
    const char* line;
    const char* picture;
  } cases[] = {{"不識時務", "render-bushishiwu.png"}, {"女兒去銀行綠", "render-nver.png"}};
  // The pictures show the input line's cursor: keep it from blinking off
  // when the machine is slow.
  // The pictures live beside the repository, not in it: a clone without
  // them cannot run this comparison.
  if (!QFileInfo::exists(ReferenceDir() + QStringLiteral("/render-nver.png")))
    GTEST_SKIP() << "no reference pictures in " << ReferenceDir().toStdString();
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    const QString file = ReferenceDir() + QLatin1Char('/') + QLatin1String(c.picture);
    const QImage reference(file);
    ASSERT_FALSE(reference.isNull()) << "no reference picture " << file.toStdString();
    TForm1 form;  // the compiled-in tables, as render uses them
    Show(form);
    form.Edit1->setText(Q(c.line));
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    const QImage shown = testing::Rgb(form.grab().toImage());
    ASSERT_EQ(shown.size(), reference.size());
    if (shown != testing::Rgb(reference)) {
      const QString saved = QDir::temp().filePath(QStringLiteral("shown-") + QLatin1String(c.picture));
      shown.save(saved);
      ADD_FAILURE() << "the client area differs from the reference; drawn: " << saved.toStdString();
    }
  }
  QApplication::setCursorFlashTime(flashTime);
  EXPECT_TRUE(errors.messages.isEmpty());
}

// What the pictures cannot show: the window's name and frame, the hidden
// test button just below the client area, and the controls that stay hidden.
TEST_F(WindowTest, WhatLiesOutsideThePictures) {
  TForm1 form(&FixtureTables);
  EXPECT_STREQ(form.metaObject()->className(), "TForm1");
  EXPECT_EQ(form.windowTitle(), Q("五線譜，學聲調"));
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the window cannot be resized";
  EXPECT_FALSE(form.windowIcon().availableSizes().isEmpty()) << "the icon is compiled in";
  Show(form);
  EXPECT_EQ(form.BitBtn2->text(), QStringLiteral("TEST"));
  EXPECT_TRUE(form.BitBtn2->isVisible());
  EXPECT_EQ(form.BitBtn2->geometry().top(), form.height()) << "its top edge is the client area's bottom";
  EXPECT_EQ(form.Panel1->focusPolicy(), Qt::NoFocus);
  for (const char* hidden : {"lbPY1", "Image1", "Image2", "Image3", "Image4", "Image5"}) {
    auto* w = form.findChild<QWidget*>(QLatin1String(hidden));
    ASSERT_NE(w, nullptr) << hidden;
    EXPECT_FALSE(w->isVisible()) << hidden;
  }
}

TEST_F(WindowTest, ChineseIsDrawnInATraditionalFace) {
  TForm1 form(&FixtureTables);
  // The caption, the input line, its prompt, a button and message boxes.
  const std::pair<const char*, QFont> fonts[] = {{"lbChinese", form.lbChinese->font()},
                                                 {"Edit1", form.Edit1->font()},
                                                 {"Label3", form.Label3->font()},
                                                 {"BitBtn1", form.BitBtn1->font()},
                                                 {"message box", QApplication::font("QMessageBox")}};
  for (const auto& [name, font] : fonts) {
    QTextLayout layout(Q("聲調學不"), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    for (const QGlyphRun& run : runs) {
      const QString family = run.rawFont().familyName();
      EXPECT_TRUE(family.contains(QLatin1String(" TW"), Qt::CaseInsensitive) ||
                  family.contains(QLatin1String(" TC"), Qt::CaseInsensitive))
          << name << " draws Chinese in " << family.toStdString();
    }
  }
}

TEST_F(WindowTest, StartupShowsTheStartupTextWithFocusInTheInputLine) {
  TForm1 form(&FixtureTables);
  // Before the window is shown: 五ˇ 線ˋ 譜ˇ 學ˊ 聲　調ˋ, each with its staff.
  EXPECT_EQ(Caption(form), Q("五線譜學聲調"));
  EXPECT_EQ(SlotPictures(form), (std::vector<int>{3, 4, 3, 2, 1, 4}));
  for (int k = 0; k < 6; ++k) EXPECT_GT(InkCount(form.imgTst->picture(), QRect(80 * k + 10, 10, 60, 33)), 0) << k;
  Show(form);
  EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
  EXPECT_TRUE(errors.messages.isEmpty());

  // What the window shows is what its controls hold.
  const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown.copy(21, 108, 480, 43), form.imgTst->picture());
  for (int k = 0; k < 6; ++k) EXPECT_EQ(shown.copy(21 + 80 * k, 153, 80, 80), TonePicture(SlotPictures(form)[k]));
  EXPECT_GT(InkCount(shown, QRect(21, 16, 480, 90)), 1000) << "the caption is drawn";
}

TEST_F(WindowTest, EnterShowsTheTypedCharactersAndClearsTheLine) {
  TForm1 form(&FixtureTables);
  Show(form);
  // Letters, digits and blanks around the characters are dropped.
  QTest::keyClicks(form.Edit1, QStringLiteral("  ab "));
  Commit(form.Edit1, Q("不識時務"));
  QTest::keyClicks(form.Edit1, QStringLiteral(" 12 "));
  QTest::keyClick(form.Edit1, Qt::Key_Return);

  EXPECT_EQ(form.Edit1->text(), QString());
  EXPECT_EQ(form.InputText(), B5("不識時務"));
  // The word row gives 不 its tone 2 inside 不識時務; two slots stay free.
  EXPECT_EQ(Caption(form), Q("不識時務　　"));
  EXPECT_EQ(SlotPictures(form), (std::vector<int>{2, 4, 2, 4, 0, 0}));
  const QImage strip = form.imgTst->picture();
  for (int k = 0; k < 4; ++k) EXPECT_GT(InkCount(strip, QRect(80 * k + 10, 10, 60, 33)), 0) << k;
  EXPECT_TRUE(AllWhite(strip, QRect(320, 0, 160, 43))) << "blanked slots";
  EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
}

TEST_F(WindowTest, PassesFillBlankAndDropSlots) {
  TForm1 form(&FixtureTables);
  Show(form);
  struct Case {
    const char* name;
    const char* typed;
    const char* caption;
    std::vector<int> pictures;
  } cases[] = {
      // 明 has no reading: a blank in the caption, no pinyin, the empty staff.
      {"no reading", "明女", "　女　　　　", {0, 3, 0, 0, 0, 0}},
      {"nothing but letters", "abc 12", "　　　　　　", {0, 0, 0, 0, 0, 0}},
      {"seven characters: the seventh is dropped", "五線譜學聲調五", "五線譜學聲調", {3, 4, 3, 2, 1, 4}},
      {"Enter on an empty line", "", "　　　　　　", {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Commit(form.Edit1, Q(c.typed));
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(Caption(form), Q(c.caption));
    EXPECT_EQ(SlotPictures(form), c.pictures);
    const QImage strip = form.imgTst->picture();
    for (int k = 0; k < 6; ++k) {
      const bool shown = c.pictures[static_cast<std::size_t>(k)] != 0;
      EXPECT_EQ(AllWhite(strip, QRect(80 * k, 0, 80, 43)), !shown) << "slot " << k;
    }
  }
  EXPECT_TRUE(errors.messages.isEmpty());
}

TEST(ErrorBoxText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"Cannot open file cizu.txt", "Cannot open file cizu.txt."},
      {"Done.", "Done."},
      {"", ""},
      {"what?!", "what?!"},      // "!" sorts before "."
      {"a/b/", "a/b/."},          // "/" sorts after "."
      {"'不x' is bad 值", "'不x' is bad 值."},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(Q(c.message)), Q(c.shown)) << c.message;
}

// Shows the first message box that opens while `action` runs, then presses OK.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};
SeenBox PressOkOnBox(const std::function<void()>& action) {
  SeenBox seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen = {box->windowTitle(), box->text(), box->icon(), box->standardButtons()};
      box->button(QMessageBox::Ok)->click();
    }
  });
  timer.start();
  action();
  return seen;
}

TEST_F(WindowTest, AnErrorShowsAStopBoxAndTheWindowGoesOn) {
  // The index row of 不 has no number: the lookup of 不 fails.
  const Tables broken = testing::RowTables({"3,0,不識時務ˊbuˋshiˊshiˋwu"}, {"不x", "不1"},
                                           {"不ˋbu", "識ˋshi", "時ˊshi", "務ˋwu", "女ˇnv"});
  TForm1 form([&]() -> const Tables& { return broken; });
  Show(form);
  SetErrorReporter({});  // the real box
  const SeenBox box = PressOkOnBox([&] {
    Commit(form.Edit1, Q("女不"));
    QTest::keyClick(form.Edit1, Qt::Key_Return);
  });
  EXPECT_EQ(box.text, QStringLiteral("'x' is not a valid integer value."));
  EXPECT_EQ(box.title, ApplicationTitle());
  EXPECT_EQ(box.title, QStringLiteral("tonestaff"));
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

  // The window goes on: the next line is shown.
  Commit(form.Edit1, Q("女"));
  QTest::keyClick(form.Edit1, Qt::Key_Return);
  EXPECT_EQ(Caption(form), Q("女　　　　　"));
  EXPECT_EQ(form.Edit1->text(), QString());
}

TEST_F(WindowTest, AnErrorWhileCreatingIsShownAndTheWindowStillOpens) {
  TForm1 form([]() -> const Tables& { throw ConvertError("'1x' is not a valid integer value"); });
  ASSERT_EQ(errors.messages, QStringList{QStringLiteral("'1x' is not a valid integer value.")});
  EXPECT_EQ(errors.titles, QStringList{ApplicationTitle()});
  Show(form);
  EXPECT_EQ(SlotPictures(form), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  Commit(form.Edit1, Q("女"));
  QTest::keyClick(form.Edit1, Qt::Key_Return);
  EXPECT_EQ(Caption(form), Q("　　　　　　")) << "no tables: no readings";
}

// Runs the hidden builder button from the keyboard in a scratch directory.
class TestButton : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path().toStdString());
  }
  void TearDown() override { std::filesystem::current_path(previous); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path().toStdString()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  QTemporaryDir dir;
  std::filesystem::path previous;
};

TEST_F(TestButton, TabReachesTheHiddenButtonAndSpaceOrEnterRunsIt) {
  TForm1 form(&FixtureTables);
  Show(form);
  ASSERT_EQ(QApplication::focusWidget(), form.Edit1);
  QTest::keyClick(form.Edit1, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), form.BitBtn2);

  // No input files: the error, and nothing written.
  QTest::keyClick(form.BitBtn2, Qt::Key_Space);
  QTest::keyClick(form.BitBtn2, Qt::Key_Return);
  EXPECT_EQ(errors.messages, QStringList(2, QStringLiteral("Cannot open file cizu.txt.")));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(form.isVisible());

  std::filesystem::copy_file(FIXTURE_SOURCE_DIR "/danzi.txt", "danzi.txt");
  std::filesystem::copy_file(FIXTURE_SOURCE_DIR "/cizu.txt", "cizu.txt");
  QTest::keyClick(form.BitBtn2, Qt::Key_Space);
  EXPECT_EQ(errors.messages.size(), 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"cizu.txt", "czlists.txt", "danzi.txt", "multi_sort.txt",
                                               "single.txt", "sl_danzi.txt"}));
  // The builder leaves the display alone.
  EXPECT_EQ(Caption(form), Q("五線譜學聲調"));

  // Tab goes round to the exit button, then back to the input line.
  QTest::keyClick(form.BitBtn2, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.BitBtn1);
  QTest::keyClick(form.BitBtn1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
}

TEST_F(WindowTest, ExitButtonClosesTheWindow) {
  TForm1 form(&FixtureTables);
  Show(form);
  QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(errors.messages.isEmpty());
}

TEST(RenderOption, WritesThePictureOfTheWindowAfterTheTypedLine) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("window.png"));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the option goes offscreen by itself
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(TONESTAFF_PATH), {QStringLiteral("--render"), file, Q("不"), Q("識時務")});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

  const QImage shown = QImage(file).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(521, 336));
  // The arguments are joined by a space, which is dropped: four slots filled.
  const QImage strip = shown.copy(21, 108, 480, 43);
  for (int k = 0; k < 4; ++k) EXPECT_GT(InkCount(strip, QRect(80 * k + 10, 10, 60, 33)), 0) << k;
  EXPECT_TRUE(AllWhite(strip, QRect(320, 0, 160, 43)));
  for (int k = 0; k < 4; ++k) EXPECT_NE(shown.copy(21 + 80 * k, 153, 80, 80), TonePicture(0)) << k;
  for (int k = 4; k < 6; ++k) EXPECT_EQ(shown.copy(21 + 80 * k, 153, 80, 80), TonePicture(0)) << k;

  // A picture that cannot be written is a failure.
  program.start(QStringLiteral(TONESTAFF_PATH), {QStringLiteral("--render"), dir.filePath(QStringLiteral("no/such/dir.png")), Q("不")});
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(program.readAllStandardError().contains("cannot write"));
}

}  // namespace
}  // namespace tonestaff
