// SPDX-License-Identifier: GPL-3.0-or-later
// Which words of the user's and which context rules the window's readings
// go through, for the whole process: the window started from the desktop
// reads the user's own list; a picture or worksheet made for the command
// line reads only the list it was given (--words FILE), and --no-context
// leaves the rules out.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "engine/reading/refine.h"
#include "engine/reading/tables.h"
#include "engine/reading/user_words.h"

class TForm1;

struct ReadingChoice {
  std::shared_ptr<const tonestaff::UserWords> words;
  bool context = true;
  bool userList = false;  // the user's own list file is read (the desktop window)
};

ReadingChoice& ProcessReadingChoice();

// Takes --words FILE and --no-context from the front of `args` (after the
// mode option at args[0]) into the process's choice. Gives false, with
// `problem` set, when the list cannot be read; bad lines go to standard error.
bool TakeReadingOptions(QStringList& args, QString* problem);

// The user's own list file read into words; `problems` gets one line of
// text per bad line ("words.txt:3: ..."). A missing file is an empty list.
std::shared_ptr<const tonestaff::UserWords> ReadWordListFile(const QString& path, QStringList* problems);

// The refiner of the process's choice over tables of `standard`.
std::unique_ptr<tonestaff::Refiner> ChoiceRefiner(const tonestaff::Tables& tables, tonestaff::Standard standard);
