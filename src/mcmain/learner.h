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

#include "engine/display.h"
#include "engine/line_reading.h"
#include "engine/tables.h"

class MainWindow;
class QAction;
class QActionGroup;
class TForm1;

// The view settings of the View menu; all off by default except the
// conversion of Simplified characters.
struct LearnerView {
  bool zhuyin = false;
  bool standardMarks = false;
  bool spokenTones = false;
  bool s2t = true;
};

// A line kept whole after Enter, shown six characters at a time. The
// readings come from the whole line, so a word cut by a page edge keeps the
// reading its word gives it.
class LinePages {
 public:
  void SetLine(const tonestaff::Tables& tables, const std::string& big5, const tonestaff::Refiner* refiner = nullptr);
  int PageCount() const { return line_.empty() ? 1 : static_cast<int>((line_.size() + 5) / 6); }
  int Page() const { return page_; }
  const std::vector<tonestaff::CharReading>& Line() const { return line_; }
  // Draws page `page` (clamped) into the form; tones as said when `spoken`.
  void Show(TForm1& form, int page, bool spoken);
  // The reading of the character in slot `slot` of the page shown, if any.
  const tonestaff::CharReading* AtSlot(int slot) const;
  // The readings of the whole line, spoken tones applied when asked.
  std::vector<tonestaff::ReadingResult> Readings(bool spoken) const;

 private:
  std::vector<tonestaff::CharReading> line_;
  int page_ = 0;
};

// The text of the reading popup: every reading of the character in the
// tables, the default first, and the word that chose the reading shown:
// "行: xíng (default) · háng — in 銀行".
QString ReadingsPopupText(const tonestaff::Tables& tables, const tonestaff::CharReading& reading, bool zhuyin);

// The line with its readings for the clipboard: "銀行 (yín háng)".
QString LineWithReadings(const std::vector<tonestaff::ReadingResult>& readings,
                         const std::vector<tonestaff::CharReading>& line, bool zhuyin);

// The characters of `typed` that Big5 lacks and the line therefore loses.
QStringList LeftOutCharacters(const QString& typed);

// Simplified characters of the text in Traditional (OpenCC s2twp); the text
// unchanged when it has none or OpenCC is missing.
QString ConvertS2T(const QString& text);

// Applies the strip options of `view` to the form.
void ApplyStripOptions(TForm1& form, const LearnerView& view);

class ReadingCorrection;

class Learner : public QObject {
  Q_OBJECT

 public:
  explicit Learner(MainWindow& window);

  const LinePages& Pages() const { return pages_; }
  const LearnerView& View() const { return view_; }
  const QStringList& History() const { return history_; }
  QString StatusText() const;
  // The popup text for slot 0..5 of the page shown; empty for a blank slot.
  QString PopupText(int slot) const;
  void NextPage() { ShowPage(pages_.Page() + 1); }
  void PreviousPage() { ShowPage(pages_.Page() - 1); }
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
  int SlotAt(QObject* watched, const QPoint& pos) const;

  MainWindow& window_;
  TForm1& form_;
  LinePages pages_;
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
void InstallLearner(MainWindow& window);

// The settings file of the learner features (history, reading standard),
// under the XDG configuration directory.
QString LearnerSettingsFile();
