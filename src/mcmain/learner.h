// SPDX-License-Identifier: GPL-3.0-or-later
// What a learner keeps the window open for, around the unchanged client
// area: whole lines paged by six, Zhuyin, every reading of a character,
// history, copying a line with its readings, Simplified input, and the
// spelling options of the View menu.
#pragma once

#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "engine/display/display.h"
#include "engine/reading/line_session.h"
#include "engine/reading/tables.h"

class FeatureHost;
class QAction;
class QActionGroup;

// The view settings of the View menu; all off by default except the
// conversion of Simplified characters.
struct LearnerView {
  bool zhuyin = false;
  bool standardMarks = false;
  bool spokenTones = false;
  bool s2t = true;
};

// The text of the reading popup: every reading of the character in the
// tables, the default first, and the word that chose the reading shown:
// "行: xíng (default) · háng — in 銀行".
QString ReadingsPopupText(const tonestaff::ReadingChoices& choices, bool zhuyin);

// The line with its readings for the clipboard: "銀行 (yín háng)".
QString LineWithReadings(const std::vector<tonestaff::ReadingResult>& readings, bool zhuyin);

// The characters of `typed` that Big5 lacks and the line therefore loses.
QStringList LeftOutCharacters(const QString& typed);

// Simplified characters of the text in Traditional (OpenCC s2twp); the text
// unchanged when it has none or OpenCC is missing.
QString ConvertS2T(const QString& text);

// The strip options of `view`.
tonestaff::StripOptions StripOptionsOf(const LearnerView& view);

class ReadingCorrection;

class Learner : public QObject {
  Q_OBJECT

 public:
  explicit Learner(FeatureHost& host);

  const LearnerView& View() const { return view_; }
  const QStringList& History() const { return history_; }
  QString StatusText() const;
  // The popup text for slot 0..5 of the page shown; empty for a blank slot.
  QString PopupText(int slot) const;
  void NextPage();
  void PreviousPage();
  void CopyLine();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void OnLineEntered(const QString& typed);
  void ShowPage(int page);
  void Redraw();
  void SetStandard(tonestaff::Standard standard);
  // Reads the shown line again (new words of the user's), on the same page.
  void Reread();
  void RecallHistory(int step);
  void UpdateStatus();
  void ShowKeys();
  void ShowAbout();
  void ShowLicence();
  // Writes one of the learner's settings; the problem for the status line, or nothing.
  QString SaveSetting(const QString& key, const QVariant& value);

  FeatureHost& host_;
  LearnerView view_;
  tonestaff::Standard standard_ = tonestaff::Standard::Taiwan;
  QString notes_;  // what the last Enter converted or left out
  QStringList history_;
  int historyPos_ = 0;
  QString draft_;  // the unfinished line while history is shown
  QAction* copyAction_ = nullptr;
  ReadingCorrection* correction_ = nullptr;

 public:
  ReadingCorrection* Correction() const { return correction_; }
};

// One call from the main window: menus, keys and the status line.
void InstallLearner(FeatureHost& host);

// Scripts that drive the real window read its status line, popups and
// drills here: one line "KIND: TEXT" appended to $TONESTAFF_LOG when it is set.
void ScriptLog(const QString& kind, const QString& text);

// The settings file of the learner features (history, reading standard),
// under the XDG configuration directory.
QString LearnerSettingsFile();
