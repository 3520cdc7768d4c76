// SPDX-License-Identifier: GPL-3.0-or-later
// The face of everything around the client area: menus, tooltips, the
// status line and dialogs. The system face falls back to AR PL UMing TW's
// Latin letters, whose small tone marks (ǎ, ǐ) are hard to tell apart; a
// sans face with CJK and clear marks is used instead. The client area's
// controls set their own fonts and are not touched.
#pragma once

// Sets the face for the classes of the window's surroundings (QMenuBar,
// QMenu, QStatusBar, QDialog and tooltips), once per application. Nothing
// changes when the face is not installed.
void UseInterfaceFont();

// The face's family: "Noto Sans CJK TC".
const char* InterfaceFontFamily();
