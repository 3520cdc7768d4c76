// SPDX-License-Identifier: GPL-3.0-or-later
// What a feature of the main window may use: the one thing every feature is
// given, in place of the window and its controls.
//
// A feature is a QObject made by one Install function (InstallLearner,
// InstallSound, InstallRecording, InstallWorksheetMenu, ...) called from
// MainWindow's constructor with the host. Through the host it
//  - reads the shown line: session() (readings, page, spoken tones, what a
//    recording is judged against, the popup's choices) and display() (what
//    the six slots show now);
//  - changes it: enterLine() as if typed and Enter pressed, showPage(),
//    setTables() for another reading standard, setStripOptions();
//  - adds its commands: the menus, addMenu(), quitAction(), and widgets on
//    the status line (addStatusWidget());
//  - says things: showStatus(), and saveSettings(), which says when the
//    settings could not be written;
//  - draws over the staffs: staffPicture()/setStaffPicture(), staffGeometry(),
//    overlayParent(), and learns which slot a click or hover is over:
//    watchSlots() and slotAt();
//  - reads keys and text of the input line: inputLine();
//  - parents its dialogs on dialogParent().
// Features never reach each other: what two features share (the model voice
// the recording plays beside the learner's) goes through the host too.
//
// keepsState() is false for pictures made on the command line: a feature
// then reads and writes none of the learner's files (history, standard,
// voice, sound settings).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include "engine/display/display.h"
#include "engine/listening/judge.h"
#include "engine/reading/line_session.h"
#include "engine/reading/user_words.h"
#include "mcmain/mcmain.h"

class MainWindow;
class QAction;
class QImage;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSettings;
class QWidget;

class FeatureHost : public QObject {
  Q_OBJECT

 public:
  FeatureHost(MainWindow& window, TForm1& form, tonestaff::LineSession& session, bool keepsState);

  // The shown line and the tables it was read with.
  tonestaff::LineSession& session() { return session_; }
  const tonestaff::LineSession& session() const { return session_; }
  const tonestaff::Tables& tables() const { return session_.tables(); }
  // What the six slots and the strip show now.
  const tonestaff::SlotRuns& display() const;
  bool keepsState() const { return keepsState_; }

  // Shows `text` as if it were typed into the input line and Enter pressed.
  void enterLine(const QString& text);
  // Draws page `page` (clamped) of the session's line into the slots, with
  // the tones said in the whole line when `spoken`.
  void showPage(int page, bool spoken);
  // Draws the start-up text as the window does when it opens.
  void showStartupText();
  // Other tables (another reading standard): the session reads its line
  // again; nothing is drawn.
  void setTables(TForm1::TableSource tables);
  // Another reading standard: its tables and its context rules; the session
  // reads its line again (nothing is drawn).
  void setReadingStandard(tonestaff::Standard standard);
  // The user's word list; the session reads its line again (nothing is drawn).
  void setUserWords(std::shared_ptr<const tonestaff::UserWords> words);
  tonestaff::StripOptions stripOptions() const;
  void setStripOptions(const tonestaff::StripOptions& options);
  // Applied to the typed text before the Big5 filter on Enter.
  void setInputFilter(std::function<QString(const QString&)> filter);
  // The typed text after the input filter, as the last Enter read it.
  const QString& filteredInput() const;

  QMenu* fileMenu() const;
  QMenu* viewMenu() const;
  QMenu* soundMenu() const;
  QMenu* helpMenu() const;
  // A new menu of the menu bar, before Help.
  QMenu* addMenu(const QString& title);
  QAction* quitAction() const;
  // The menu bar, whose actions Help → Keys lists.
  QMenuBar* menuBar() const;
  // A widget at the right of the status line, owned by it.
  void addStatusWidget(QWidget* widget);

  // A message in the status line; it stays until the next one when timeoutMs is 0.
  void showStatus(const QString& text, int timeoutMs = 0);
  // Writes `settings` out now. False, with the reason in the status line,
  // when it could not be written.
  bool saveSettings(QSettings& settings);

  // The input line: its text and its keys (event filters).
  QLineEdit& inputLine();
  QWidget* dialogParent();

  // The staff picture of slot 0..5 and its place in overlayParent().
  QImage staffPicture(int slot) const;
  void setStaffPicture(int slot, const QImage& picture, const QString& toolTip = {});
  QRect staffGeometry(int slot) const;
  // The parent of widgets drawn over the client area (marks).
  QWidget* overlayParent();
  // `filter` sees the events of the caption, the strip and the six staffs.
  void watchSlots(QObject* filter);
  // The slot 0..5 under `pos` of a watched widget, -1 for none.
  int slotAt(QObject* watched, const QPoint& pos) const;

  // The model voice: the sound feature offers it, the recording plays it.
  void provideModelVoice(std::function<void()> play) { modelVoice_ = std::move(play); }
  // False when no feature offers one.
  bool playModelVoice();
  // The lines typed before (the learner's history) and the learner's
  // calibrated voice, offered by the features that keep them.
  void provideHistory(std::function<QStringList()> history) { history_ = std::move(history); }
  QStringList history() const { return history_ ? history_() : QStringList(); }
  // The learner's voice, offered by the recording feature: the range a
  // recording is judged with, the voice file a judged recording's range is
  // learned into (empty when nothing is kept), and what to do with the file
  // a recording made elsewhere (the practice window) was learned into.
  struct LearnersVoice {
    std::function<std::optional<tonestaff::SpeakerRange>()> range;
    std::function<std::string()> file;
    std::function<void(const tonestaff::VoiceFile&)> learned;
  };
  void provideLearnersVoice(LearnersVoice voice) { voice_ = std::move(voice); }
  std::optional<tonestaff::SpeakerRange> learnersVoice() const { return voice_.range ? voice_.range() : std::nullopt; }
  std::string learnersVoiceFile() const { return voice_.file ? voice_.file() : std::string(); }
  void voiceLearned(const tonestaff::VoiceFile& file) {
    if (voice_.learned) voice_.learned(file);
  }

 signals:
  // After Enter: the text as typed, before any filter.
  void lineEntered(const QString& typed);

 private:
  MainWindow& window_;
  TForm1& form_;
  tonestaff::LineSession& session_;
  bool keepsState_;
  std::function<void()> modelVoice_;
  std::function<QStringList()> history_;
  LearnersVoice voice_;
};
