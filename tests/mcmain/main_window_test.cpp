// SPDX-License-Identifier: GPL-3.0-or-later
// The main window around the client area: menus above, a status line below,
// and the client area itself pixel for pixel as the window alone draws it.
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "mcmain/feature_host.h"
#include "mcmain/main_window.h"
#include "window_test_util.h"

namespace tonestaff::testing {
namespace {

const Tables& Fixture() {
  static const Tables tables = Tables::FromDirectory(FIXTURE_TABLES_DIR);
  return tables;
}

void Enter(TForm1& form, std::string_view utf8) {
  form.Edit1->setText(Q(utf8));
  QTest::keyClick(form.Edit1, Qt::Key_Return);
}

TEST(MainWindow, ClientAreaSitsBetweenTheMenusAndTheStatusLineUnchanged) {
  RecordedErrors errors;
  MainWindow window(&Fixture);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  TForm1 alone(&Fixture);
  alone.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&alone));

  EXPECT_EQ(window.form().size(), QSize(521, 336));
  const QRect client = window.form().geometry();
  EXPECT_EQ(client.top(), window.menuBar()->geometry().bottom() + 1);
  EXPECT_EQ(window.statusBar()->geometry().top(), client.bottom() + 1);
  EXPECT_EQ(window.size(), window.minimumSize()) << "fixed size";
  QStringList titles;
  for (QAction* menu : window.menuBar()->actions()) titles << menu->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Sound", "&Practice", "&Help"}));

  // Compared as render draws it: the window active, the focus in the input line.
  auto activeGrab = [](QWidget& top, TForm1& form) {
    QApplication::setActiveWindow(&top);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&top));
    form.Edit1->setFocus();
    return Rgb(form.grab().toImage());
  };
  for (std::string_view line : {"", "不識時務", "女兒去銀行綠"}) {
    if (!line.empty()) {
      Enter(window.form(), line);
      Enter(alone, line);
    }
    EXPECT_EQ(activeGrab(window, window.form()), activeGrab(alone, alone)) << line;
  }
  EXPECT_TRUE(errors.messages.isEmpty());
}

TEST(MainWindow, FocusStartsInTheInputLineAndTheExitButtonClosesTheWindow) {
  MainWindow window(&Fixture);
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_EQ(QApplication::focusWidget(), window.form().Edit1);
  QTest::mouseClick(window.form().BitBtn1, Qt::LeftButton);
  EXPECT_FALSE(window.isVisible());
}

// Settings that cannot be written are said so in the status line, never
// taken for saved.
TEST(FeatureHost, SettingsThatCannotBeWrittenAreReported) {
  MainWindow window(&Fixture);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A file where the settings' directory should be: nothing can be made under it.
  QFile blocker(dir.filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  QSettings bad(dir.filePath(QStringLiteral("blocked/learner.ini")), QSettings::IniFormat);
  bad.setValue(QStringLiteral("history"), QStringList{QStringLiteral("x")});
  EXPECT_FALSE(window.host().saveSettings(bad));
  EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("not saved"))) <<
      window.statusBar()->currentMessage().toStdString();

  QSettings good(dir.filePath(QStringLiteral("ok/learner.ini")), QSettings::IniFormat);
  good.setValue(QStringLiteral("history"), QStringList{QStringLiteral("x")});
  EXPECT_TRUE(window.host().saveSettings(good));
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ok/learner.ini"))));
}

// The session is the shown line: Enter fills it with the same walk as the
// slots, and enterLine is Enter without a key press.
TEST(FeatureHost, EnterFillsTheSessionWithTheSlots) {
  MainWindow window(&Fixture);
  EXPECT_EQ(window.session().Text(), std::string(kStartupText));
  window.host().enterLine(Q("不識時務"));
  EXPECT_EQ(window.session().Text(), window.form().InputText());
  ASSERT_EQ(window.session().Line().size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(window.session().Line()[k].reading.CurPinyin, window.form().Display().Slots()[k].pinyin) << k;
  }
  EXPECT_TRUE(window.form().Edit1->text().isEmpty());
}

}  // namespace
}  // namespace tonestaff::testing
