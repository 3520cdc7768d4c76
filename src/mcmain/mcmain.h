// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the big caption, the pinyin strip and six staff pictures
// over an input line, an exit button and, below the visible area, the "TEST"
// button that runs the table builder.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <QFont>
#include <QWidget>

#include "engine/display/display.h"
#include "engine/reading/refine.h"

class QImage;
class ImageBox;
class QtCanvas;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tonestaff {
class LineSession;
class Tables;
}

// Where an error that leaves an event handler is shown. The default is a
// message box with an OK button and a stop icon.
using ErrorReporter = std::function<void(const QString& title, const QString& message)>;
// An empty reporter restores the message box.
void SetErrorReporter(ErrorReporter reporter);
// The application's title, which error boxes carry.
QString ApplicationTitle();
// The text an error box shows: the message, with "." appended when its last
// character sorts after ".".
QString ErrorBoxText(const QString& message);
// Reports an error the way the event loop's default handler does.
void ShowException(const std::exception& error);

// Maps the Windows font names the window asks for to installed faces, with a
// Traditional Chinese face for the characters. Safe to call more than once.
void InstallFontSubstitutions();

// The font the window's layout gives a control: "lbPY1" the pinyin font,
// "lbChinese" the big caption's. Other controls: the window's font.
QFont LayoutFont(const QString& controlName);
// The face Zhuyin is drawn in, in the strip (its size is fitted per slot).
QFont StripZhuyinFont();

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Where the tables come from; the embedded tables by default.
  using TableSource = std::function<const tonestaff::Tables&()>;

  explicit TForm1(TableSource tables = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, named as in the window's layout.
  QLabel* lbChinese = nullptr;
  ImageBox* imgTst = nullptr;
  std::array<ImageBox*, tonestaff::kSlotCount> Img{};  // Img1 .. Img6
  QFrame* Panel1 = nullptr;
  QLabel* Label3 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QPushButton* BitBtn2 = nullptr;
  QLabel* lbPY1 = nullptr;
  std::array<ImageBox*, tonestaff::kTonePictureCount> Image{};  // Image1 .. Image5

  // Event handlers.
  void FormCreate();
  void FormActivate();
  void Edit1KeyPress(const QKeyEvent& event);
  void BitBtn1Click();
  void BitBtn2Click();

  // The display state of the last pass.
  const tonestaff::SlotRuns& Display() const { return *runs_; }
  // The display, for passes over a line's other pages and for strip options.
  tonestaff::SlotRuns& Display() { return *runs_; }
  const tonestaff::Tables& CurrentTables() const { return *tables_; }
  // Loads other tables (another reading standard); the display is left as it is.
  void SetTableSource(TableSource tables);

  // The stage after the walk that every reading of the window goes through:
  // the user's words, then the context rules (those of the standard shown;
  // none for the bare walk). The display is left as it is.
  const tonestaff::Refiner* CurrentRefiner() const { return refiner_.get(); }
  // Rules of one's own (or none), kept whatever the standard.
  void SetContextRules(const tonestaff::ContextRules* rules);
  // The compiled-in rules of a standard, unless rules of one's own were set.
  void FollowStandard(tonestaff::Standard standard);
  void SetUserWords(std::shared_ptr<const tonestaff::UserWords> words);

  // Applied to the typed text before the Big5 filter on Enter; none by default.
  std::function<QString(const QString&)> InputFilter;
  // The typed text after InputFilter, as the last Enter read it.
  const QString& FilteredInput() const { return filtered_; }

  // What Enter does with `typed`: the input line is cleared, the text
  // filtered and kept to Big5, and one walk fills the six slots and, when
  // one is set, the session.
  void EnterLine(const QString& typed);
  // The owner of the shown line, which Enter fills; none by default (the
  // picture of the bare client area). It must use CurrentTables().
  void SetSession(tonestaff::LineSession* session);

 signals:
  // After Enter's display pass: the text as typed, before any filter.
  void LineEntered(const QString& typed);

 public:
  // The last line taken from the input, as Big5 double-byte characters.
  const std::string& InputText() const { return inputText_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();

  TableSource tableSource_;
  const tonestaff::Tables* tables_ = nullptr;  // none loaded: an empty set
  std::unique_ptr<QtCanvas> canvas_;
  std::unique_ptr<tonestaff::SlotRuns> runs_;
  const tonestaff::ContextRules* contextRules_ = nullptr;
  bool ownRules_ = false;
  std::shared_ptr<const tonestaff::UserWords> userWords_;
  std::unique_ptr<tonestaff::Refiner> refiner_;
  void RemakeRefiner();
  std::string inputText_;
  QString filtered_;
  tonestaff::LineSession* session_ = nullptr;
};


// Saves a picture whole through the engine's file writer (so a device is
// written in place), in the format its name's suffix says (PNG otherwise).
// False with a message naming the file and the reason.
bool SavePicture(const QImage& image, const QString& file, QString* error);

// Shows the window offscreen as it looks after `text` was typed into the input
// line and Enter pressed, and saves it to `file`. Errors go to standard error.
// Gives 0 when the picture was written and no error occurred.
// `prepare` runs on the window before the text is typed, `finish` after
// Enter; when `finish` gives false (it has said why) no picture is written.
int RenderWindowPicture(const QString& file, const QString& text,
                        const std::function<void(TForm1&)>& prepare = {},
                        const std::function<bool(TForm1&)>& finish = {});
