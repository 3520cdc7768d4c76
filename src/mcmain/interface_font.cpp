// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/interface_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QToolTip>

const char* InterfaceFontFamily() { return "Noto Sans CJK TC"; }

void UseInterfaceFont() {
  static bool done = false;
  if (done) return;
  done = true;
  const QString family = QString::fromLatin1(InterfaceFontFamily());
  if (!QFontDatabase::families().contains(family)) return;
  QFont font = QApplication::font();
  font.setFamily(family);
  // Only these classes: the client area's controls are labels, line edits
  // and buttons that keep the fonts of the window's layout.
  for (const char* cls : {"QMenuBar", "QMenu", "QStatusBar", "QDialog", "QTipLabel"}) QApplication::setFont(font, cls);
  QToolTip::setFont(font);
}
