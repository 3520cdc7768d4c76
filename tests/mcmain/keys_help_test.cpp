// SPDX-License-Identifier: GPL-3.0-or-later
// Help → Keys made from the window's actions, and every menu key working
// with the focus in the input line.
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "mcmain/keys_help.h"
#include "mcmain/main_window.h"

namespace tonestaff {
namespace {

// Every action of the menu bar with a key, submenus included.
QList<QAction*> KeyedActions(const QMenuBar& bar) {
  QList<QAction*> out;
  QList<QMenu*> menus;
  for (QAction* top : bar.actions()) {
    if (top->menu()) menus << top->menu();
  }
  // Walks the menus breadth first: each submenu found is queued behind the others, so menus nested
  // at any depth are reached, and an action that only opens a submenu is never collected itself.
  while (!menus.isEmpty()) {
    QMenu* menu = menus.takeFirst();
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        menus << a->menu();
      } else if (!a->isSeparator() && !a->shortcuts().isEmpty()) {
        out << a;
      }
    }
  }
  return out;
}

// SetUp waits until the window is active before putting the focus in the input line, because the
// keys are sent to that line and reach the menu actions only as shortcuts of an active window.
class KeysHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.form().Edit1->setFocus();
  }
  MainWindow w;
};

TEST_F(KeysHelpTest, EveryMenuKeyWorksWithTheFocusInTheInputLine) {
  const QList<QAction*> actions = KeyedActions(*w.menuBar());
  // A floor on the count, so that a walk that finds nearly nothing fails here instead of passing
  // with few checks.
  ASSERT_GE(actions.size(), 25);
  int tried = 0;
  for (QAction* action : actions) {
    // Only whether the key reaches the action: what it does (dialogs, sound)
    // is tested elsewhere.
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::disconnect(action, &QAction::toggled, nullptr, nullptr);
    // Enabled first, because a disabled action's shortcut would not fire and would fail the count
    // below.
    action->setEnabled(true);
    QSignalSpy spy(action, &QAction::triggered);
    for (const QKeySequence& keys : action->shortcuts()) {
      // Text with the cursor inside it gives the input line a use for editing keys, so a key
      // counts only if it still reaches the action.
      w.form().Edit1->setText(QStringLiteral("abc"));
      w.form().Edit1->setCursorPosition(1);
      QTest::keySequence(w.form().Edit1, keys);
      ++tried;
      EXPECT_EQ(spy.count(), 1) << keys.toString().toStdString() << " for " << action->objectName().toStdString();
      spy.clear();
    }
  }
  // Every collected action has at least one shortcut, so the tries can never be fewer than the
  // actions.
  EXPECT_GE(tried, actions.size());
}

TEST_F(KeysHelpTest, CopyWithTextSelectedStillCopiesTheSelection) {
  QAction* copyLine = w.findChild<QAction*>(QStringLiteral("actionCopyLine"));
  ASSERT_NE(copyLine, nullptr);
  QSignalSpy spy(copyLine, &QAction::triggered);
  w.form().Edit1->setText(QStringLiteral("abc"));
  w.form().Edit1->selectAll();
  // With a selection the standard Copy key goes to the input line: the clipboard gets the text and
  // the copy action does not fire.
  QTest::keySequence(w.form().Edit1, QKeySequence::Copy);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(KeysHelpTest, KeysWindowListsEveryActionInTwoColumnsThatDoNotOverlap) {
  // An action added later is listed: the window is made when it opens.
  QAction* late = w.helpMenu()->addAction(QStringLiteral("Late addition"));
  late->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+F12")));
  QTest::keyClick(w.form().Edit1, Qt::Key_F1);
  auto* dialog = w.findChild<QDialog*>(QStringLiteral("keysDialog"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

  QStringList keys, what;
  // whatLeft starts far to the right so that the first description label sets it.
  int keysRight = 0, whatLeft = 100000;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    // Label boxes are taken in dialog coordinates so that labels under different parents compare.
    const QRect box(label->mapTo(dialog, QPoint(0, 0)), label->size());
    if (label->objectName() == QStringLiteral("keys")) {
      keys << label->text();
      keysRight = std::max(keysRight, box.right());
      // Each key is shown whole.
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    } else if (label->objectName() == QStringLiteral("what")) {
      what << label->text();
      whatLeft = std::min(whatLeft, box.left());
    }
  }
  EXPECT_LT(keysRight, whatLeft) << "the columns overlap";
  for (QAction* action : KeyedActions(*w.menuBar())) {
    // NativeText matches how the dialog writes the keys; a substring match allows a label that
    // holds several keys.
    const QString native = action->shortcut().toString(QKeySequence::NativeText);
    EXPECT_TRUE(keys.filter(native).size() > 0) << native.toStdString();
  }
  for (const char* expected : {"F5", "F6", "F7", "F8", "Alt+1", "Alt+6", "Ctrl+E", "Shift+F1", "Ctrl+Shift+L", "Ctrl+Alt+F12"}) {
    EXPECT_TRUE(keys.contains(QString::fromLatin1(expected))) << expected;
  }
  EXPECT_TRUE(what.contains(QStringLiteral("Help → Late addition")));
  // Exactly one entry, so this item is not listed twice.
  EXPECT_TRUE(what.filter(QStringLiteral("View → Reading standard → Taiwan")).size() == 1);
  // Nothing leads to the hidden table builder's button.
  for (const QString& text : keys + what) {
    EXPECT_FALSE(text.contains(QStringLiteral("退出")) || text.contains(QStringLiteral("TEST"))) << text.toStdString();
  }
  dialog->close();
}

}  // namespace
}  // namespace tonestaff
