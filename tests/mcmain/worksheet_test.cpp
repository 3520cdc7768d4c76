// SPDX-License-Identifier: GPL-3.0-or-later
// Worksheets as a reader meets them: the PDF's text as pdftotext extracts
// it, its pages as pdftoppm draws them, next to what `tonestaff-cli render`
// and `tonestaff-cli annotate` give for the same characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QThread>

#include "engine/reading/tables.h"
#include "engine/display/worksheet.h"
#include "mcmain/main_window.h"
#include "mcmain/worksheet_document.h"
#include "mcmain/worksheet_menu.h"
#include "window_test_util.h"

namespace tonestaff::testing {
namespace {

QString RunProgram(const QString& program, const QStringList& args, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, args);
  p.write(input);
  p.closeWriteChannel();
  EXPECT_TRUE(p.waitForFinished(300000)) << program.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString Cli(const QStringList& args, const QByteArray& input = {}) { return RunProgram(QStringLiteral(CLI_PATH), args, input); }

// Writes a worksheet of `text` and gives the PDF's path.
QString Worksheet(const TempDir& dir, const std::string& text, const QStringList& options = {}) {
  dir.Write("text.txt", text);
  const QString pdf = QString::fromStdString((dir.path() / "sheet.pdf").string());
  Cli(QStringList{QStringLiteral("worksheet"), QString::fromStdString((dir.path() / "text.txt").string()),
                  QStringLiteral("-o"), pdf, QStringLiteral("--title"), QStringLiteral("L1")} +
      options);
  return pdf;
}

QString PdfText(const QString& pdf, int first = 0, int last = 0) {
  QStringList args{QStringLiteral("-raw")};
  if (first > 0) args << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
  return RunProgram(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
}

int PageCount(const QString& pdf) {
  const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunProgram(QStringLiteral("pdfinfo"), {pdf}));
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Page `page` at 96 dots per inch: one pixel of the page per pixel of the
// window. (pdftocairo draws pictures pixel for pixel at this resolution;
// pdftoppm smooths them.)
QImage PageImage(const QString& pdf, int page) {
  const QString prefix = pdf + QStringLiteral("-page");
  RunProgram(QStringLiteral("pdftocairo"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page),
                                   QStringLiteral("-l"), QString::number(page), pdf, prefix});
  return Rgb(QImage(prefix + QStringLiteral(".png")));
}

QString HanCharacters(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) out += c;
  return out;
}

// Lower-case words: the pinyin (the title, the date and marks have none).
// The strip's dotless ı under a tone mark is the letter i.
QStringList PinyinWords(const QString& text) {
  QStringList words;
  auto it = QRegularExpression(QStringLiteral("[a-z\\x{00E0}-\\x{00FC}\\x{0100}-\\x{01DC}]+")).globalMatch(text);
  while (it.hasNext()) words << it.next().captured().replace(QChar(0x131), QLatin1Char('i'));
  return words;
}

// annotate's tokens for the text, as the strip writes them: "nv3" -> "nü".
QStringList AnnotatedPinyin(const std::string& text, bool marks) {
  QStringList args{QStringLiteral("annotate")};
  if (marks) args << QStringLiteral("--marks");
  const QString out = Cli(args, QByteArray::fromStdString(text));
  QStringList words;
  for (QString token : out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (token == QLatin1String("-")) continue;
    if (!marks) token = token.remove(QRegularExpression(QStringLiteral("\\d$"))).replace(QLatin1Char('v'), QStringLiteral("ü"));
    words << token;
  }
  return words;
}

// Both images RGB32.
bool SameBlock(const QImage& a, QPoint at, const QImage& b, const QRect& from) {
  for (int y = 0; y < from.height(); ++y) {
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(at.y() + y)) + at.x();
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(from.y() + y)) + from.x();
    if (!std::equal(rowA, rowA + from.width(), rowB)) return false;
  }
  return true;
}

// Where `block` of `picture` stands in `page`, pixel for pixel; the first
// place from the top.
std::optional<QPoint> Find(const QImage& page, const QImage& picture, const QRect& block) {
  for (int y = 0; y + block.height() <= page.height(); ++y)
    for (int x = 0; x + block.width() <= page.width(); ++x)
      if (SameBlock(page, {x, y}, picture, block)) return QPoint(x, y);
  return std::nullopt;
}

const std::string kLesson = "不識時務，我們去銀行。\n女兒去銀行綠 DNA\n\n五線譜學聲調五線譜學聲調\n";

TEST(Worksheet, CharactersAndPinyinAreSearchableTextInOrder) {
  TempDir dir;
  const QString pdf = Worksheet(dir, kLesson);
  const QString text = PdfText(pdf);
  EXPECT_EQ(HanCharacters(text), HanCharacters(QString::fromStdString(kLesson)));
  EXPECT_EQ(PinyinWords(text), AnnotatedPinyin(kLesson, false));
  EXPECT_EQ(PageCount(pdf), 1);  // rows as wide as the page: a row a line
  EXPECT_TRUE(text.contains(QStringLiteral("1 / 1")));
  EXPECT_TRUE(text.contains(QStringLiteral("DNA")));  // a mark keeps its place
}

QStringList ZhuyinWords(const QString& text) {
  QStringList words;
  auto it = QRegularExpression(QStringLiteral("[\\x{3105}-\\x{312F}\\x{02CA}\\x{02C7}\\x{02CB}\\x{02D9}]+")).globalMatch(text);
  while (it.hasNext()) words << it.next().captured();
  return words;
}

TEST(Worksheet, ZhuyinStripsAndKeyFollowAnnotate) {
  TempDir dir;
  const QString expected =
      Cli({QStringLiteral("annotate"), QStringLiteral("--zhuyin")}, QByteArray::fromStdString(kLesson));
  const QStringList tokens = ZhuyinWords(expected);
  ASSERT_FALSE(tokens.isEmpty());
  const QString pdf = Worksheet(dir, kLesson, {QStringLiteral("--zhuyin"), QStringLiteral("--practice")});
  EXPECT_TRUE(ZhuyinWords(PdfText(pdf, 1, 1)).isEmpty());  // practice strips stay empty
  EXPECT_EQ(ZhuyinWords(PdfText(pdf, 2, 2)), tokens);
  EXPECT_EQ(ZhuyinWords(PdfText(Worksheet(dir, kLesson, {QStringLiteral("--zhuyin")}))), tokens);
}

TEST(Worksheet, SlotsCarryTheStaffNotesOfRender) {
  TempDir dir;
  const QString window = QString::fromStdString((dir.path() / "window.png").string());
  Cli({QStringLiteral("render"), QStringLiteral("女兒去銀行綠"), QStringLiteral("-o"), window});
  const QImage render = Rgb(QImage(window));
  for (const QString& paper : {QStringLiteral("a4"), QStringLiteral("letter")}) {
    SCOPED_TRACE(paper.toStdString());
    const QImage page =
        PageImage(Worksheet(dir, "女兒去銀行綠\n", {QStringLiteral("--paper"), paper, QStringLiteral("--size"), QStringLiteral("large")}), 1);
    // The window's six staffs, 80 x 80 each from (21, 153).
    const QRect firstStaff(21, 153, 80, 80);
    const auto at = Find(page, render, firstStaff);
    ASSERT_TRUE(at.has_value());
    for (int k = 1; k < 6; ++k) {
      EXPECT_TRUE(SameBlock(page, *at + QPoint(80 * k, 0), render, firstStaff.translated(80 * k, 0))) << "slot " << k;
    }
    // The strip above them carries ink where the window's does: one syllable per slot.
    for (int k = 0; k < 6; ++k) {
      EXPECT_GT(InkCount(page, QRect(at->x() + 80 * k, at->y() - 45, 80, 43)), 20) << "strip of slot " << k;
    }
  }
}

// Rows of the window's own size (nine to a row, four to an A4 page) show the
// window's pictures pixel for pixel.
TEST(Worksheet, PracticeLeavesStripsAndStaffsEmptyAndEndsWithTheKey) {
  TempDir dir;
  const QString pdf = Worksheet(dir, kLesson, {QStringLiteral("--practice"), QStringLiteral("--size"), QStringLiteral("large")});
  // Five rows on two sheets (不識時務，我們去 | 銀行。, and 五線譜學聲調五線譜 |
  // 學聲調, broken between words), then the key.
  ASSERT_EQ(PageCount(pdf), 3);
  const QString sheets = PdfText(pdf, 1, 2);
  EXPECT_EQ(HanCharacters(sheets), HanCharacters(QString::fromStdString(kLesson)));
  EXPECT_TRUE(PinyinWords(sheets).isEmpty()) << sheets.toStdString();

  // Every read character has the empty staff under a strip with nothing but
  // writing lines: a few pixel rows of ink, each across the whole slot.
  const QImage empty = TonePicture(0);
  int staffs = 0;
  for (int p = 1; p <= 2; ++p) {
    const QImage page = PageImage(pdf, p);
    for (int y = 0; y + 80 <= page.height(); ++y) {
      for (int x = 0; x + 80 <= page.width(); ++x) {
        if (!SameBlock(page, {x, y}, empty, empty.rect())) continue;
        ++staffs;
        int lines = 0;
        for (int row = y - 75; row < y - 2; ++row) {  // the practice strip, 73 pixels
          const int ink = InkCount(page, QRect(x + 1, row, 78, 1));
          if (ink == 0) continue;
          EXPECT_GE(ink, 50) << "letters in the strip over the staff at " << x << "," << y;
          ++lines;
        }
        EXPECT_GE(lines, 1);
        EXPECT_LE(lines, 6);
        x += 79;
      }
    }
  }
  EXPECT_EQ(staffs, 9 + 6 + 12);  // 不識時務我們去銀行, 女兒去銀行綠, 五線譜學聲調 twice

  const QString key = PdfText(pdf, 3, 3);
  EXPECT_TRUE(key.contains(QStringLiteral("answer key")));
  EXPECT_TRUE(key.contains(QStringLiteral("3 / 3")));
  EXPECT_EQ(HanCharacters(key), HanCharacters(QString::fromStdString(kLesson)));
  EXPECT_EQ(PinyinWords(key).mid(2), AnnotatedPinyin(kLesson, true));  // after "answer key"
}

TEST(Worksheet, TwentyThousandCharactersFillThePagesTheyNeed) {
  // 3,334 lines of six characters (the last of two): one row each.
  const std::string six = "五線譜學聲調";
  std::string text;
  for (int i = 0; i < 3333; ++i) text += six + "\n";
  text += "五線\n";
  TempDir dir;
  const QString pdf = Worksheet(dir, text);
  const int pages = PageCount(pdf);
  const int rowsOnFirst = static_cast<int>(HanCharacters(PdfText(pdf, 1, 1)).size() / 6);
  ASSERT_GE(rowsOnFirst, 3);
  EXPECT_EQ(pages, (3334 + rowsOnFirst - 1) / rowsOnFirst);
  const QString all = PdfText(pdf);
  EXPECT_EQ(HanCharacters(all).size(), 20000);
  EXPECT_TRUE(all.contains(QStringLiteral("%1 / %1").arg(pages)));
}

TEST(Worksheet, PrintsThroughAPrinterAsItWritesThePdf) {
  // The print dialog hands the document a QPrinter at the printer's own
  // resolution; printing to a PDF file shows what the printer gets.
  TempDir dir;
  WorksheetOptions options;
  options.title = QStringLiteral("L1");
  options.paper = Paper::Letter;
  const WorksheetDocument document(EmbeddedTables(), WorksheetTextOf(kLesson), options);
  QPrinter printer(QPrinter::HighResolution);
  const QString file = QString::fromStdString((dir.path() / "printed.pdf").string());
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setFullPage(true);
  printer.setPageSize(document.PageSize());
  ASSERT_TRUE(document.Paint(printer));
  EXPECT_EQ(PageCount(file), 1);
  EXPECT_TRUE(RunProgram(QStringLiteral("pdfinfo"), {file}).contains(QStringLiteral("letter")));
  EXPECT_EQ(PinyinWords(PdfText(file)), AnnotatedPinyin(kLesson, false));
}

// A long text is laid out and written on a worker thread: the window takes
// typing meanwhile, the status line counts the pages, and the cursor is busy
// until the PDF is whole.
TEST(Worksheet, TheWindowTakesTypingWhileALongWorksheetIsWritten) {
  std::string text;  // 7,200 lines of a row each: 900 pages of eight rows
  for (int i = 0; i < 7200; ++i) text += "五線譜學聲調\n";
  TempDir dir;
  const QString pdf = QString::fromStdString((dir.path() / "long.pdf").string());
  MainWindow window;
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  WorksheetOptions options;
  options.title = QStringLiteral("long");
  QThread* thread = WriteWorksheetInBackground(window.host(), WorksheetTextOf(text), options, pdf);
  QPointer<QThread> running(thread);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  window.form().Edit1->clear();
  window.form().Edit1->setFocus();
  QTest::keyClicks(window.form().Edit1, QStringLiteral("abc"));
  EXPECT_EQ(window.form().Edit1->text(), QStringLiteral("abc"));
  EXPECT_TRUE(running && running->isRunning()) << "the worksheet was written before the typing was taken";
  // The page count reaches the status line while the pages are written.
  QElapsedTimer clock;
  clock.start();
  bool counted = false;
  while (running && clock.elapsed() < 100000) {
    counted = counted || window.statusBar()->currentMessage().contains(QStringLiteral(" of 900"));
    QTest::qWait(20);
  }
  ASSERT_FALSE(running) << "not written in 100 s";
  QTest::qWait(50);
  EXPECT_TRUE(counted);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Worksheet saved: long.pdf (900 pages)"));
  EXPECT_EQ(PageCount(pdf), 900);

  // One page is "1 page".
  const QString one = QString::fromStdString((dir.path() / "one.pdf").string());
  QPointer<QThread> short_(WriteWorksheetInBackground(window.host(), WorksheetTextOf("不識時務\n"), options, one));
  for (clock.restart(); short_ && clock.elapsed() < 30000;) QTest::qWait(20);
  ASSERT_FALSE(short_);
  QTest::qWait(50);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Worksheet saved: one.pdf (1 page)"));
}

}  // namespace
}  // namespace tonestaff::testing
