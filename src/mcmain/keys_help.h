// SPDX-License-Identifier: GPL-3.0-or-later
// Help → Keys, made from the menu bar's actions each time it opens, so it
// cannot go stale; and the filter that lets every menu key work while the
// input line has the focus.
#pragma once

#include <QList>
#include <QString>

class QMenuBar;
class QWidget;

namespace keys_help {

struct KeyRow {
  QString keys;  // as the desktop writes them ("Ctrl+Shift+K")
  QString what;  // "View → Spoken tones"
};

// Every action under `bar` that has a key, in menu order, followed by the
// keys of the input line and the mouse.
QList<KeyRow> KeyRows(const QMenuBar& bar);

// Opens the Keys window over `parent`: two columns, the keys' as wide as
// the widest key. It is built again each time.
void ShowKeys(QWidget* parent, const QMenuBar& bar);

// Menu keys win over `input`'s own use of them (a line edit takes Ctrl+E,
// Ctrl+Z, … for itself), except Copy while text is selected, which still
// copies the selection.
void LetMenuKeysThrough(QWidget* input, const QMenuBar& bar);

}  // namespace keys_help
