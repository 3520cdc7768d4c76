// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/mcmain.h"

#include "mcmain/reading_choice.h"

#include <filesystem>
#include <iostream>
#include <string_view>

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QImageWriter>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "engine/text/atomic_file.h"
#include "engine/reading/builder.h"
#include "engine/text/cp950.h"
#include "engine/text/unicode.h"
#include "mcmain/image_box.h"
#include "engine/reading/line_session.h"
#include "engine/reading/lookup.h"
#include "mcmain/qt_canvas.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"

namespace {

// Windows font names the window is designed with, and the faces that stand in
// for them. "Times New Roman" text falls back to the Ming face for Chinese, as
// on a Traditional Chinese system.
constexpr const char* kSerif = "Times New Roman";
// The family the input line and its label ask for; InstallFontSubstitutions maps it to installed
// Traditional faces when nothing else stands in for it.
constexpr const char* kMing = "細明體";
constexpr const char* kTraditionalMing = "AR PL UMing TW";
constexpr const char* kTraditionalSerif = "Noto Serif CJK TC";
constexpr const char* kTraditionalSans = "Noto Sans CJK TC";

// The fixed size of the client area. A standalone window is centred by half of it, so 521 / 2
// gives 260 by integer division.
constexpr int kClientWidth = 521;
constexpr int kClientHeight = 336;

// The window's controls: name, position and size in pixels.
struct ControlPlace {
  const char* name;
  int left, top, width, height;
};
// Applied by object name to direct children only, so a name with no such child is skipped. The
// slots sit 80 px apart, each the width of the one before. Entries whose top is 336 or more lie
// below the fixed height and are cut off.
constexpr ControlPlace kLayout[] = {
    {"lbChinese", 21, 16, 480, 90},
    {"imgTst", 21, 108, 480, 43},
    {"Img1", 21, 153, 80, 80},
    {"Img2", 101, 153, 80, 80},
    {"Img3", 181, 153, 80, 80},
    {"Img4", 261, 153, 80, 80},
    {"Img5", 341, 153, 80, 80},
    {"Img6", 421, 153, 80, 80},
    {"Panel1", 0, 256, 521, 3},
    {"Label3", 16, 288, 50, 20},
    {"Edit1", 72, 280, 233, 31},
    {"BitBtn1", 392, 280, 107, 33},
    {"BitBtn2", 16, 336, 121, 41},  // its top edge is the client area's bottom
    {"lbPY1", 144, 424, 58, 26},
    {"Image1", 104, 496, 80, 80},
    {"Image2", 184, 496, 80, 80},
    {"Image3", 264, 496, 80, 80},
    {"Image4", 344, 496, 80, 80},
    {"Image5", 424, 496, 80, 80},
};

// Fonts that differ from the window's: name, family, character height in pixels.
struct ControlFont {
  const char* name;
  const char* family;
  int pixelSize;
};
// Read both when the controls are made and by LayoutFont. A control not listed keeps the window's
// 18 px serif.
constexpr ControlFont kFonts[] = {
    {"lbChinese", kSerif, 80},
    {"Label3", kMing, 20},
    {"Edit1", kMing, 23},
    {"lbPY1", kSerif, 23},  // the pinyin font
};
constexpr int kWindowFontSize = 18;

// The size is set in pixels, not points, so the height comes out in device pixels and does not
// scale with the screen's DPI.
QFont PixelFont(const char* family, int pixelSize) {
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(pixelSize);
  return font;
}

// A static empty set, so tables_ can point somewhere before FormCreate loads real tables. It also
// stays valid if that load throws.
const tonestaff::Tables& NoTables() {
  static const tonestaff::Tables empty;
  return empty;
}

// Empty until SetErrorReporter fills it; ShowException falls back to a message box while it is
// empty.
ErrorReporter& Reporter() {
  static ErrorReporter reporter;
  return reporter;
}

// A modal box, parented to whichever window is active at the time.
void ShowErrorBox(const QString& title, const QString& message) {
  QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

// Engine messages are UTF-8 or, when they quote table text, Big5.
QString MessageOf(const std::exception& error) {
  // Messages that are valid UTF-8 are taken as they are. Any other message is converted from Big5
  // (CP950).
  const std::string_view what = error.what();
  if (tonestaff::IsValidUtf8(what)) return QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size()));
  return QString::fromStdString(tonestaff::Cp950ToUtf8(what));
}

// Runs a handler; an error that leaves it is reported and the window goes on.
template <typename Handler>
void Guarded(Handler&& handler) {
  // Catches everything, so no error escapes a Qt slot or event handler. A non-standard throw is
  // reported as "Unknown error".
  try {
    handler();
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
}

}  // namespace

// RenderWindowPicture sets a reporter here and clears it again when it is done.
void SetErrorReporter(ErrorReporter reporter) { Reporter() = std::move(reporter); }

// Qt falls back to the application name, set in main, when no display name was given.
QString ApplicationTitle() { return QGuiApplication::applicationDisplayName(); }

QString ErrorBoxText(const QString& message) {
  // A plain QChar comparison. "cannot open x" ends in 'x', which sorts after '.', so it becomes
  // "cannot open x."; "done!" keeps its '!', which sorts before '.'. An empty message is left
  // empty.
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void ShowException(const std::exception& error) {
  const QString text = ErrorBoxText(MessageOf(error));
  if (Reporter()) Reporter()(ApplicationTitle(), text);
  else ShowErrorBox(ApplicationTitle(), text);
}

// Each family gets substitutes only if it has none yet, so repeated calls (every TForm1, and the
// worksheet command) never stack duplicates.
void InstallFontSubstitutions() {
  const QString serif = QString::fromUtf8(kSerif);
  const QString ming = QString::fromUtf8(kMing);
  if (QFont::substitutes(serif).isEmpty()) {
    QFont::insertSubstitutions(serif, {QStringLiteral("Liberation Serif"), QString::fromUtf8(kTraditionalMing),
                                       QString::fromUtf8(kTraditionalSerif)});
  }
  if (QFont::substitutes(ming).isEmpty()) {
    QFont::insertSubstitutions(ming, {QString::fromUtf8(kTraditionalMing), QString::fromUtf8(kTraditionalSerif)});
  }
  // Message boxes and other text in the system font: Chinese in a
  // Traditional face, not whichever CJK face fontconfig prefers.
  const QString system = QApplication::font().family();
  // The system family is read after QApplication exists, so an empty name is skipped.
  if (!system.isEmpty() && QFont::substitutes(system).isEmpty()) {
    QFont::insertSubstitutions(system, {QString::fromUtf8(kTraditionalMing), QString::fromUtf8(kTraditionalSans)});
  }
}

// A linear search through kFonts; "lbChinese", for example, gives the 80 px serif.
QFont LayoutFont(const QString& controlName) {
  for (const ControlFont& font : kFonts) {
    if (controlName == QLatin1String(font.name)) return PixelFont(font.family, font.pixelSize);
  }
  return PixelFont(kSerif, kWindowFontSize);
}

// The Ming family at the pinyin size of 23 px.
QFont StripZhuyinFont() { return PixelFont(kMing, LayoutFont(QStringLiteral("lbPY1")).pixelSize()); }

// An empty TableSource is replaced with one that gives the embedded tables.
TForm1::TForm1(TableSource tables, QWidget* parent)
    : QWidget(parent), tableSource_(tables ? std::move(tables) : TableSource([]() -> const tonestaff::Tables& { return tonestaff::EmbeddedTables(); })) {
  InstallFontSubstitutions();
  CreateControls();
  // This must follow CreateControls, because the canvas takes lbPY1's font and colour, which the
  // kFonts pass has just set.
  canvas_ = std::make_unique<QtCanvas>(*imgTst, Img, Image, *lbChinese, lbPY1->font(),
                                       lbPY1->palette().color(QPalette::WindowText));
  canvas_->setZhuyinFont(StripZhuyinFont());
  // The display is first built on the empty set, so runs_ exists even when FormCreate fails inside
  // Guarded and the window still opens.
  tables_ = &NoTables();
  runs_ = std::make_unique<tonestaff::SlotRuns>(*tables_, *canvas_);
  contextRules_ = &tonestaff::EmbeddedContextRules(tonestaff::Standard::Taiwan);
  // What the process was asked for: the command line's --words and --no-context.
  userWords_ = ProcessReadingChoice().words;
  // --no-context counts as rules of one's own (none), so FollowStandard will not bring the
  // standard's rules back.
  if (!ProcessReadingChoice().context) SetContextRules(nullptr);
  Guarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("五線譜，學聲調"));
  // Alone, a fixed dialog frame: title and close box, no resizing. Inside the
  // main window it is the client area between the menu bar and the status line.
  if (!parentWidget()) {
    // These flags apply only when the form has no parent; inside MainWindow it is a plain child
    // widget.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  setFixedSize(kClientWidth, kClientHeight);
  setFont(PixelFont(kSerif, kWindowFontSize));
  setWindowIcon(QIcon(QStringLiteral(":/icons/tonestaff.png")));

  lbChinese = new QLabel(QStringLiteral("五線譜學聲調"), this);
  lbChinese->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lbChinese->setAutoFillBackground(true);
  QPalette white = lbChinese->palette();
  white.setColor(QPalette::Window, Qt::white);
  lbChinese->setPalette(white);

  // The tone pictures are numbered from zero, so Image[0], named Image1, loads tone0.bmp. They
  // stay hidden and serve only as sources for the slots.
  imgTst = new ImageBox(this, QSize(480, 43));
  for (std::size_t k = 0; k < Img.size(); ++k) {
    Img[k] = new ImageBox(this, QSize(80, 80));
    Img[k]->setObjectName(QStringLiteral("Img%1").arg(k + 1));
  }
  for (std::size_t k = 0; k < Image.size(); ++k) {
    Image[k] = new ImageBox(this, QSize(80, 80));
    Image[k]->setObjectName(QStringLiteral("Image%1").arg(k + 1));
    Image[k]->setPicture(QImage(QStringLiteral(":/pictures/tone%1.bmp").arg(k)));
    Image[k]->hide();
  }
  // Until the first display pass the slots show the empty staff.
  for (ImageBox* slot : Img) slot->setPicture(Image[tonestaff::kEmptyStaff]->picture());

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  Panel1->setFocusPolicy(Qt::NoFocus);

  Label3 = new QLabel(QStringLiteral("輸入:"), this);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  Edit1 = new QLineEdit(this);
  // Routes the input line's key presses through TForm1::eventFilter.
  Edit1->installEventFilter(this);

  BitBtn1 = new QPushButton(QStringLiteral("退出"), this);
  BitBtn2 = new QPushButton(QStringLiteral("TEST"), this);
  // Like Windows buttons, both run on Enter as well as Space when focused.
  BitBtn1->setAutoDefault(true);
  BitBtn2->setAutoDefault(true);
  // Clicks run under Guarded, so an error shows up as a report instead of leaving the slot.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn1Click(); }); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { Guarded([this] { BitBtn2Click(); }); });

  // Hidden; it serves only to carry the pinyin font and colour to the canvas.
  lbPY1 = new QLabel(QStringLiteral("lbPY1"), this);
  lbPY1->hide();

  // The names must be set before the layout and font passes, which find each control by name.
  lbChinese->setObjectName(QStringLiteral("lbChinese"));
  imgTst->setObjectName(QStringLiteral("imgTst"));
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Label3->setObjectName(QStringLiteral("Label3"));
  Edit1->setObjectName(QStringLiteral("Edit1"));
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  lbPY1->setObjectName(QStringLiteral("lbPY1"));

  for (const ControlPlace& place : kLayout) {
    if (auto* control = findChild<QWidget*>(QString::fromLatin1(place.name), Qt::FindDirectChildrenOnly)) {
      control->setGeometry(place.left, place.top, place.width, place.height);
    }
  }
  for (const ControlFont& font : kFonts) {
    if (auto* control = findChild<QWidget*>(QString::fromLatin1(font.name), Qt::FindDirectChildrenOnly)) {
      control->setFont(PixelFont(font.family, font.pixelSize));
    }
  }

  // Tab order: BitBtn1, Edit1, BitBtn2; nothing else takes the focus.
  for (QWidget* passive : std::initializer_list<QWidget*>{lbChinese, Label3, lbPY1}) {
    passive->setFocusPolicy(Qt::NoFocus);
  }
  setTabOrder(BitBtn1, Edit1);
  setTabOrder(Edit1, BitBtn2);
  Edit1->setFocus();

  // The main window centres itself, so only a standalone form moves here.
  if (QScreen* screen = QGuiApplication::primaryScreen(); screen && !parentWidget()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
  }
}

// If tableSource_ throws, tables_ keeps its previous set and the startup display is not replaced.
void TForm1::FormCreate() {
  tables_ = &tableSource_();
  RemakeRefiner();
  runs_ = std::make_unique<tonestaff::SlotRuns>(*tables_, *canvas_);
  runs_->ShowStartupText(tonestaff::kStartupText);
}

void TForm1::FormActivate() { Edit1->setFocus(Qt::ActiveWindowFocusReason); }

// The painter's options are read before the display is rebuilt and then set on the new one, so
// strip options such as Zhuyin survive the change of tables.
void TForm1::SetTableSource(TableSource tables) {
  const tonestaff::StripOptions options = runs_->painter().Options();
  tableSource_ = std::move(tables);
  tables_ = &tableSource_();
  RemakeRefiner();
  runs_ = std::make_unique<tonestaff::SlotRuns>(*tables_, *canvas_);
  runs_->painter().SetOptions(options);
}

// ownRules_ is set even for null, which means no rules at all, whatever the standard.
void TForm1::SetContextRules(const tonestaff::ContextRules* rules) {
  contextRules_ = rules;
  ownRules_ = true;
  RemakeRefiner();
}

void TForm1::FollowStandard(tonestaff::Standard standard) {
  if (ownRules_) return;
  contextRules_ = &tonestaff::EmbeddedContextRules(standard);
  RemakeRefiner();
}

void TForm1::SetUserWords(std::shared_ptr<const tonestaff::UserWords> words) {
  userWords_ = std::move(words);
  RemakeRefiner();
}

// The session gets the refiner only when it is active; otherwise it gets null and reads the bare
// walk.
void TForm1::SetSession(tonestaff::LineSession* session) {
  session_ = session;
  if (session_) session_->SetRefiner(refiner_ && refiner_->Active() ? refiner_.get() : nullptr);
}

// Every setter of tables, rules or words calls this, so the refiner is always built from the
// current three.
void TForm1::RemakeRefiner() {
  refiner_ = std::make_unique<tonestaff::Refiner>(*tables_, contextRules_, userWords_);
  if (session_) session_->SetRefiner(refiner_->Active() ? refiner_.get() : nullptr);
}

// Any other key is left to the input line, because the filter never consumes events.
void TForm1::Edit1KeyPress(const QKeyEvent& event) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return;
  EnterLine(Edit1->text());
}

// The input is cleared before the walk, so it is empty even when the walk throws. LineEntered is
// emitted only if nothing threw.
void TForm1::EnterLine(const QString& typed) {
  filtered_ = InputFilter ? InputFilter(typed) : typed;
  const QByteArray utf8 = filtered_.toUtf8();
  const tonestaff::Cp950Result big5 =
      tonestaff::Utf8ToCp950(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // Characters that Big5 lacks are dropped by the conversion; control characters are trimmed next,
  // then only double-byte characters are kept.
  inputText_ = tonestaff::KeepDoubleByte(tonestaff::TrimControl(big5.big5));
  Edit1->clear();
  if (session_) {
    // One walk for the slots and the session. With words or rules to apply,
    // the session refines what the walk read and the slots show its page.
    const tonestaff::Refiner* refiner = session_->refiner();
    if (!refiner) {
      // Without a refiner, one walk fills both the session and the slots.
      session_->SetLine(inputText_, runs_.get());
    } else {
      try {
        session_->SetLine(inputText_);
      } catch (const tonestaff::ConvertError&) {
        // The walk into the slots stops where the session's did, and throws.
        tonestaff::ProcessInput(*tables_, inputText_, *runs_);
        throw;
      }
      // With a refiner, the slots show the session's refined readings for its current page.
      runs_->ShowReadings(session_->PageReadings(false));
    }
  } else {
    // With no session, the refiner is passed as it is, active or not.
    tonestaff::ShowLine(*tables_, inputText_, refiner_.get(), *runs_);
  }
  emit LineEntered(typed);
}

// window() is the top-level widget: MainWindow when the form is embedded, otherwise the form
// itself.
void TForm1::BitBtn1Click() { window()->close(); }

// Builds the tables from the current working directory.
void TForm1::BitBtn2Click() { tonestaff::BuildTables(std::filesystem::path(".")); }

bool TForm1::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) Guarded([this] { FormActivate(); });
  return QWidget::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 && event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    Guarded([this, &key] { Edit1KeyPress(key); });
  }
  // The key goes on to the input line's own handling.
  return QWidget::eventFilter(watched, event);
}

// The image is encoded in memory first, so an encoder failure leaves the file untouched. "out.xyz"
// has no supported format and gets PNG bytes under its own name.
bool SavePicture(const QImage& image, const QString& file, QString* error) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
  if (!QImageWriter::supportedImageFormats().contains(format)) format = "png";
  QImageWriter writer(&buffer, format);
  if (!writer.write(image)) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(file, writer.errorString());
    return false;
  }
  try {
    tonestaff::ReplaceFile(file.toStdString(), [&](std::ostream& out) { out.write(bytes.constData(), bytes.size()); });
  } catch (const std::exception& e) {
    if (error) *error = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

int RenderWindowPicture(const QString& file, const QString& text, const std::function<void(TForm1&)>& prepare,
                        const std::function<bool(TForm1&)>& finish) {
  // Messages carry the name the program was started by: tonestaff-cli runs
  // this program as itself.
  const std::string program = QFileInfo(QCoreApplication::arguments().value(0)).fileName().toStdString();
  bool failed = false;
  // Errors caught by Guarded are printed instead of shown in boxes. Each one marks the run as
  // failed.
  SetErrorReporter([&failed, &program](const QString&, const QString& message) {
    std::cerr << program << ": " << message.toStdString() << '\n';
    failed = true;
  });
  int status = 0;
  {
    // The form lives in its own scope, so it is destroyed before the reporter is cleared.
    TForm1 form;
    form.show();
    // Handles the show events before prepare changes the form.
    QCoreApplication::processEvents();
    if (prepare) prepare(form);
    Guarded([&form, &text] { form.EnterLine(text); });
    // When finish gives false, no picture is written and the status is 1.
    if (finish && !finish(form)) {
      status = 1;
    } else {
      // Lets pending paints finish before the form is grabbed.
      QCoreApplication::processEvents();
      QString error;
      if (!SavePicture(form.grab().toImage(), file, &error)) {
        std::cerr << program << ": " << error.toStdString() << '\n';
        status = 1;
      }
    }
  }
  SetErrorReporter({});
  // An error during Enter still lets the picture be written, but the result is then 1.
  return status != 0 || failed ? 1 : 0;
}
