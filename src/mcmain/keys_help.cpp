// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/keys_help.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace keys_help {

namespace {

// Gives the free functions below a tr() whose translation context is "KeysHelp".
struct KeysHelp {
  Q_DECLARE_TR_FUNCTIONS(KeysHelp)
};

// A menu text without its mnemonic marks ("&&" stays one "&").
QString Plain(QString text) {
  // "&&" is parked as \x01 so that removing the single marks cannot eat it. For example, "&Copy &&
  // paste" becomes "&Copy \x01 paste", then "Copy \x01 paste", then "Copy & paste".
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// Walks depth first in menu order and skips separators. A submenu's own action is only descended
// into and is never visited, so `visit` sees only leaf actions, each with its full path such as
// "View → Reading standard → Taiwan".
template <typename Visit>
void ForEachAction(const QMenu& menu, const QString& path, const Visit& visit) {
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    const QString here = path + QStringLiteral(" → ") + Plain(action->text());
    if (QMenu* sub = action->menu()) {
      ForEachAction(*sub, here, visit);
    } else {
      visit(*action, here);
    }
  }
}

template <typename Visit>
void ForEachMenuAction(const QMenuBar& bar, const Visit& visit) {
  // Top-level actions without a menu are not walked. Each path starts at the menu's plain title.
  for (QAction* top : bar.actions()) {
    if (QMenu* menu = top->menu()) ForEachAction(*menu, Plain(menu->title()), visit);
  }
}

// Parented to the input widget, so it is deleted with it. The menu bar is held by QPointer, so
// once the bar is destroyed the filter passes every event on.
class MenuKeysFirst : public QObject {
 public:
  MenuKeysFirst(QWidget* input, const QMenuBar& bar) : QObject(input), bar_(&bar) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ShortcutOverride is the widget's chance to claim a key before the shortcut system sees it.
    // Returning false leaves that choice to the widget.
    if (event->type() != QEvent::ShortcutOverride || !bar_) return false;
    const auto& key = static_cast<QKeyEvent&>(*event);
    const QKeySequence pressed(key.keyCombination());
    // Copy with a selection stays with the line edit, so it copies the selected text instead of
    // triggering the menu's Copy action.
    if (auto* line = qobject_cast<QLineEdit*>(watched); line && line->hasSelectedText() && key.matches(QKeySequence::Copy)) {
      return false;
    }
    bool menuKey = false;
    ForEachMenuAction(*bar_, [&](const QAction& action, const QString&) {
      if (!action.isEnabled()) return;
      // Only exact matches on enabled actions count, so a disabled action's key stays with the
      // line edit. The whole bar is scanned on every override, so actions added later are covered.
      for (const QKeySequence& keys : action.shortcuts()) menuKey |= keys.matches(pressed) == QKeySequence::ExactMatch;
    });
    if (!menuKey) return false;
    // Not taken by the line edit: the key goes on to the menu's shortcut.
    event->ignore();
    // The event is ignored, and returning true keeps the line edit from accepting it. The key then
    // reaches the shortcut instead of being claimed as a text-editing key.
    return true;
  }

 private:
  QPointer<const QMenuBar> bar_;
};

}  // namespace

// Actions with no shortcut give no row. An action with several shortcuts gives one row whose keys
// are joined by ", ".
QList<KeyRow> KeyRows(const QMenuBar& bar) {
  QList<KeyRow> rows;
  ForEachMenuAction(bar, [&](const QAction& action, const QString& path) {
    QStringList keys;
    for (const QKeySequence& k : action.shortcuts()) keys << k.toString(QKeySequence::NativeText);
    if (!keys.isEmpty()) rows.append({keys.join(QStringLiteral(", ")), path});
  });
  // The rows from here on are fixed text and are not read from any menu, so they always follow the
  // menu rows.
  rows.append({KeysHelp::tr("Enter"), KeysHelp::tr("Input line: show the typed line from its beginning")});
  rows.append({KeysHelp::tr("Right, Left"), KeysHelp::tr("Input line, when empty: the next or previous six characters")});
  rows.append({KeysHelp::tr("Up, Down"), KeysHelp::tr("Input line: earlier and later lines (the last 200 are kept)")});
  rows.append({QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText),
               KeysHelp::tr("Input line, with text selected: copy the selection")});
  rows.append({KeysHelp::tr("Click"), KeysHelp::tr("A character, its pinyin or its staff: hear it")});
  rows.append({KeysHelp::tr("Hover, right-click"), KeysHelp::tr("A character: all its readings and the word that chose one")});
  // The practice window's own keys, which no menu carries.
  rows.append({KeysHelp::tr("1-4, 5 or 0, Backspace"),
               KeysHelp::tr("In a drill: the tones heard, one per syllable (5 or 0: neutral)")});
  rows.append({KeysHelp::tr("R, S"), KeysHelp::tr("In a drill: play the item again, or slower")});
  rows.append({KeysHelp::tr("Enter, Space"), KeysHelp::tr("In a drill: the next item")});
  rows.append({KeysHelp::tr("F6"), KeysHelp::tr("In Say it: record, then see the contour and the verdict")});
  rows.append({KeysHelp::tr("A"), KeysHelp::tr("In Same syllable, four tones: the syllable in tones 1 to 4")});
  return rows;
}

void ShowKeys(QWidget* parent, const QMenuBar& bar) {
  // One Keys window at a time; opening it again builds it anew.
  if (auto* old = parent->findChild<QDialog*>(QStringLiteral("keysDialog"))) old->close();
  auto* dialog = new QDialog(parent);
  dialog->setObjectName(QStringLiteral("keysDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(KeysHelp::tr("Keys"));

  auto* table = new QWidget;
  auto* grid = new QGridLayout(table);
  grid->setHorizontalSpacing(18);
  grid->setVerticalSpacing(3);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const KeyRow& r : KeyRows(bar)) {
    auto* keys = new QLabel(r.keys);
    keys->setObjectName(QStringLiteral("keys"));
    auto* what = new QLabel(r.what);
    what->setObjectName(QStringLiteral("what"));
    // Plain text keeps a menu text containing "<" from being read as rich text.
    for (QLabel* label : {keys, what}) label->setTextFormat(Qt::PlainText);
    grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(what, row, 1, Qt::AlignLeft | Qt::AlignTop);
    ++row;
  }
  auto* scroll = new QScrollArea;
  scroll->setWidget(table);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The extra 24 pixels leave room beside the table so a vertical scroll bar does not force a
  // horizontal one. The height follows the table up to 520 pixels, and longer lists scroll.
  scroll->setMinimumWidth(table->sizeHint().width() + 24);
  scroll->setMinimumHeight(std::min(table->sizeHint().height() + 4, 520));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  // The Close button emits rejected, which closes and so deletes the dialog.
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(scroll);
  layout->addWidget(buttons);
  dialog->show();
}

// The filter's parent is `input`, so it lives exactly as long as the input does.
void LetMenuKeysThrough(QWidget* input, const QMenuBar& bar) { input->installEventFilter(new MenuKeysFirst(input, bar)); }

}  // namespace keys_help
