// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's worksheet commands: a PDF or a printed worksheet of the
// current line or of a whole text file, plain or for practice. Saving and
// printing run on a worker thread, with a busy cursor and the page count in
// the status line, so the window answers while a long text is written.
#pragma once

#include <QString>

#include "mcmain/worksheet_document.h"

class FeatureHost;
class QThread;

void InstallWorksheetMenu(FeatureHost& host);

// The worksheet of `text` (laid out with the window's tables) written to
// `file` as a PDF on a worker thread; what the menu's Save runs once its
// dialogs are answered. The thread deletes itself when done; the status line
// then says the outcome.
QThread* WriteWorksheetInBackground(FeatureHost& host, WorksheetText text, WorksheetOptions options,
                                    const QString& file);
