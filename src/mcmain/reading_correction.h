// SPDX-License-Identifier: GPL-3.0-or-later
// Correcting a reading from the window: the right-click menu of a slot, the
// dialog that saves a reading of the user's own to the word list
// ($XDG_DATA_HOME/tonestaff/words.txt), and File → "Edit my word list…".
// After a save the list is read again and the line re-read, so that the
// strip, the staffs, the sound and the judge's expectation change at once.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QMenu>
#include <QPointer>
#include <QString>

#include "engine/reading/line_reading.h"
#include "engine/reading/user_words.h"

class FeatureHost;

class QWidget;

class ReadingCorrection : public QObject {
  Q_OBJECT

 public:
  // `reread` reads the shown line again after the words changed.
  ReadingCorrection(FeatureHost& host, std::function<void()> reread);

  // The list file; the menu and the dialog write it.
  static QString ListPath();

  // Reads the list file into the window's words and re-reads the line; bad
  // lines are named in the status line.
  void Reload();

  // The menu of a slot showing `word` (the readings of the characters of the
  // word the slot's character stands in, `index` that character's place;
  // one reading for a character read alone): it stays open until Escape or
  // a click elsewhere.
  void ShowMenu(const QPoint& global, const QString& readingsText, std::vector<tonestaff::CharReading> word,
                std::size_t index);
  QMenu* Menu() const { return menu_; }

  // The dialog for one character: every reading the tables list for it, for
  // the character everywhere or only in its word.
  void Correct(std::vector<tonestaff::CharReading> word, std::size_t index);

  // Saves one reading: for the character alone, or for its word with the
  // other characters as they read now. Gives false, with the reason in the
  // status line, when the list cannot be written.
  bool Save(const std::vector<tonestaff::CharReading>& word, std::size_t index, const tonestaff::UserSyllable& reading,
            bool inWordOnly);

  void EditList();

 private:
  FeatureHost& host_;
  std::function<void()> reread_;
  QPointer<QMenu> menu_;
};
