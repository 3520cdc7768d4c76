// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/worksheet_document.h"

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include "engine/text/atomic_file.h"
#include "engine/text/cp950.h"
#include "engine/display/display.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"
#include "engine/reading/zhuyin.h"
#include "mcmain/mcmain.h"
#include "mcmain/reading_choice.h"
#include "mcmain/slot_drawing.h"

namespace {

using tonestaff::kSlotCount;
using tonestaff::kSlotWidth;

// Pages are laid out in the window's pixels, 96 to the inch; a row is drawn
// in the window's own geometry and scaled to the sheet's size.
constexpr double kPixelsPerInch = 96.0;
// A row repeats the window's display: the big caption, 2 pixels gap, the
// strip, 2 pixels gap, the staffs (the window's 16..106, 108..151, 153..233).
constexpr int kCaptionHeight = 90;
constexpr QRect kStripBox(0, 92, kSlotCount * kSlotWidth, 43);
constexpr int kStaffTop = 137;
constexpr int kRowHeight = kStaffTop + 80;
// A practice row's strip is taller, so that a hand has room to write the
// syllable between its lines; the staffs move down by as much.
constexpr int kPracticeStripExtra = 30;
constexpr int kRowGap = 12;

constexpr int kMarginSide = 36;
constexpr int kMarginTop = 30;
constexpr int kHeaderHeight = 30;  // title line and rule
constexpr int kMarginBottom = 40;  // page number and margin

double Scale(SheetSize size) {
  switch (size) {
    case SheetSize::Small: return 0.45;
    case SheetSize::Medium: return 0.55;
    case SheetSize::Large: break;
  }
  return 1.0;
}

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont SizedFont(QFont font, double pixelSize, bool bold = false) {
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  font.setBold(bold);
  return font;
}

// The answer key's face: it has every marked vowel (ǎ ǐ ǒ ǔ ǚ) and Zhuyin.
QFont KeyFont(double pixelSize) {
  QFont font(QStringLiteral("Noto Serif CJK TC"));
  return SizedFont(font, pixelSize);
}

const std::array<QImage, tonestaff::kTonePictureCount>& TonePictures() {
  static const std::array<QImage, tonestaff::kTonePictureCount> pictures = [] {
    std::array<QImage, tonestaff::kTonePictureCount> p;
    for (int k = 0; k < tonestaff::kTonePictureCount; ++k) {
      p[static_cast<std::size_t>(k)] = QImage(QStringLiteral(":/pictures/tone%1.bmp").arg(k));
    }
    return p;
  }();
  return pictures;
}

// Six slots of a row as the display's drawing surface: the strip, the
// staffs and the caption of the window, moved to their place in the row.
class PageRowCanvas : public tonestaff::Canvas {
 public:
  PageRowCanvas(QPainter& painter, QPoint origin, const std::array<bool, kSlotCount>& staffShown, int staffTop)
      : painter_(painter),
        origin_(origin),
        staffTop_(staffTop),
        staffShown_(staffShown),
        pinyinFont_(LayoutFont(QStringLiteral("lbPY1"))),
        captionFont_(LayoutFont(QStringLiteral("lbChinese"))) {}

  void FillStrip(tonestaff::Rect r) override {
    painter_.save();
    painter_.setClipRect(Strip());
    slot_drawing::FillWhite(painter_, ToStrip(r));
    painter_.restore();
  }
  void DrawStripText(tonestaff::Point at, tonestaff::Rect clip, std::string_view utf8) override {
    painter_.save();
    painter_.setClipRect(Strip());
    slot_drawing::OpaqueText(painter_, pinyinFont_, Qt::black, Strip().topLeft() + QPoint(at.x, at.y), ToStrip(clip),
                             FromUtf8(utf8));
    painter_.restore();
  }
  int StripTextWidth(std::string_view utf8) override { return slot_drawing::TextWidth(pinyinFont_, FromUtf8(utf8)); }
  int StripInkTop(std::string_view utf8) override { return slot_drawing::InkTop(pinyinFont_, FromUtf8(utf8)); }
  void DrawFittedText(tonestaff::Rect box, std::string_view utf8) override {
    painter_.save();
    painter_.setClipRect(Strip());
    slot_drawing::FittedText(painter_, StripZhuyinFont(), pinyinFont_.pixelSize(), Qt::black, ToStrip(box),
                             FromUtf8(utf8));
    painter_.restore();
  }
  void SetPenWidth(int width) override { penWidth_ = width; }
  void MoveTo(tonestaff::Point p) override { pen_ = QPoint(p.x, p.y); }
  void LineTo(tonestaff::Point p) override {
    const QPoint to(p.x, p.y);
    painter_.save();
    painter_.setClipRect(Strip());
    slot_drawing::StrokeLine(painter_, penWidth_, Strip().topLeft() + pen_, Strip().topLeft() + to);
    painter_.restore();
    pen_ = to;
  }
  void CopySlotPicture(int slot, int picture) override {
    if (slot < 0 || slot >= kSlotCount || picture < 0 || picture >= tonestaff::kTonePictureCount) return;
    if (!staffShown_[static_cast<std::size_t>(slot)]) return;
    slot_drawing::StaffPicture(painter_, origin_ + QPoint(slot * kSlotWidth, staffTop_),
                               TonePictures()[static_cast<std::size_t>(picture)]);
  }
  // The caption's six characters, each over its own slot as the window's
  // centred caption places them; blanks are not drawn.
  void SetCaption(std::string_view big5) override {
    const QString text = QString::fromStdString(tonestaff::Cp950ToUtf8(big5));
    painter_.save();
    painter_.setFont(captionFont_);
    painter_.setPen(Qt::black);
    for (int k = 0; k < kSlotCount && k < text.size(); ++k) {
      const QChar ch = text.at(k);
      if (ch == QChar(0x3000)) continue;
      const QRect box(origin_ + QPoint(k * kSlotWidth, 0), QSize(kSlotWidth, kCaptionHeight));
      painter_.drawText(box, Qt::AlignHCenter | Qt::AlignTop, QString(ch));
    }
    painter_.restore();
  }

 private:
  QRect Strip() const { return kStripBox.translated(origin_); }
  QRect ToStrip(tonestaff::Rect r) const {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top).translated(Strip().topLeft());
  }

  QPainter& painter_;
  QPoint origin_;
  int staffTop_;
  std::array<bool, kSlotCount> staffShown_;
  QFont pinyinFont_;
  QFont captionFont_;
  int penWidth_ = 1;
  QPoint pen_;
};

// A character that is not read, small in its slot's caption box; a long run
// of letters is made smaller to fit, then cut short.
void PaintMark(QPainter& painter, const QRect& box, const QString& text) {
  QFont font = LayoutFont(QStringLiteral("lbPY1"));
  int size = 28;
  font.setPixelSize(size);
  while (size > 10 && slot_drawing::TextWidth(font, text) > box.width() - 4) {
    font.setPixelSize(--size);
  }
  const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width() - 4);
  painter.save();
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(box.adjusted(2, 0, -2, -8), Qt::AlignHCenter | Qt::AlignBottom, shown);
  painter.restore();
}

// Writing lines in an empty strip, as in a pinyin exercise book: the top,
// the two lines that hold a small letter (the lower one firmer) and the
// bottom of descenders, divided into the slots.
void PaintWritingLines(QPainter& painter, int left, int width) {
  painter.save();
  const int top = kStripBox.top();
  const int ys[] = {top + 8, top + 28, top + 50, top + 68};
  for (int k = 0; k < 4; ++k) {
    QPen pen(k == 2 ? QColor(110, 110, 110) : QColor(170, 170, 170), k == 2 ? 1.5 : 1.0);
    if (k == 0 || k == 3) pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(QPointF(left, ys[k]), QPointF(left + width, ys[k]));
  }
  // Each slot's own space, as the staffs below divide them.
  painter.setPen(QPen(QColor(200, 200, 200), 1.0));
  for (int x = left; x <= left + width; x += kSlotWidth) painter.drawLine(QPointF(x, ys[0]), QPointF(x, ys[3]));
  painter.restore();
}

QSizeF PagePixels(const QPageSize& size) { return size.size(QPageSize::Point) * (kPixelsPerInch / 72.0); }

QPageSize PageSizeOf(Paper paper) { return QPageSize(paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4); }

double BodyHeight(Paper paper) {
  return PagePixels(PageSizeOf(paper)).height() - kMarginTop - kHeaderHeight - kMarginBottom;
}

int RowHeight(bool practice) { return kRowHeight + (practice ? kPracticeStripExtra : 0); }
double RowPitch(SheetSize size, bool practice) { return (RowHeight(practice) + kRowGap) * Scale(size); }

// The key sets each character over its reading, one line per row of the
// sheet, each cell under its slot.
double KeyLineHeight(SheetSize size) { return std::max(34.0, 66.0 * Scale(size)); }

QString KeyReading(const tonestaff::WorksheetCell& cell, bool zhuyin) {
  return FromUtf8(zhuyin ? tonestaff::Zhuyin(cell.reading.CurPinyin, cell.reading.CurTone)
                         : tonestaff::MarkedPinyin(cell.reading.CurPinyin, cell.reading.CurTone));
}

}  // namespace

WorksheetText WorksheetTextOf(std::string utf8) {
  auto text = std::make_shared<const std::string>(std::move(utf8));
  return [text]() -> std::unique_ptr<std::istream> { return std::make_unique<std::istringstream>(*text); };
}

WorksheetText WorksheetTextFile(std::string path) {
  return [path]() -> std::unique_ptr<std::istream> {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) return nullptr;
    return in;
  };
}

WorksheetDocument::WorksheetDocument(const tonestaff::Tables& tables, WorksheetText text, WorksheetOptions options)
    : tables_(tables), text_(std::move(text)), options_(std::move(options)) {
  // Paper always shows the standard placement, over a dotless ı.
  options_.strip.standardMarks = true;
  auto in = text_();
  if (!in) return;
  tonestaff::ForEachWorksheetRow(
      *in, tables_, SlotsPerRow(options_.paper, options_.size), options_.spoken,
      [this](tonestaff::WorksheetRow&&) { ++rows_; }, [this](std::size_t line) { badLines_.push_back(line); },
      options_.refiner);
}

std::size_t WorksheetDocument::SlotsPerRow(Paper paper, SheetSize size) {
  const double width = PagePixels(PageSizeOf(paper)).width() - 2 * kMarginSide;
  return static_cast<std::size_t>(std::max(1.0, std::floor(width / (kSlotWidth * Scale(size)))));
}

std::size_t WorksheetDocument::RowsPerPage(Paper paper, SheetSize size, bool practice) {
  const double gap = kRowGap * Scale(size);
  return static_cast<std::size_t>(std::max(1.0, std::floor((BodyHeight(paper) + gap) / RowPitch(size, practice))));
}

QPageSize WorksheetDocument::PageSize() const { return PageSizeOf(options_.paper); }

std::size_t WorksheetDocument::KeyLinesPerPage() const {
  return static_cast<std::size_t>(std::max(1.0, std::floor(BodyHeight(options_.paper) / KeyLineHeight(options_.size))));
}

std::size_t WorksheetDocument::SheetPages() const {
  return tonestaff::WorksheetPageCount(rows_, RowsPerPage(options_.paper, options_.size, options_.practice));
}

std::size_t WorksheetDocument::KeyPages() const {
  if (!options_.practice) return 0;
  return tonestaff::WorksheetPageCount(rows_, KeyLinesPerPage());
}

bool WorksheetDocument::ForEachRow(const std::function<void(tonestaff::WorksheetRow&&)>& row) const {
  auto in = text_();
  if (!in) return false;
  tonestaff::ForEachWorksheetRow(*in, tables_, SlotsPerRow(options_.paper, options_.size), options_.spoken, row,
                                 [](std::size_t) {}, options_.refiner);
  return true;
}

bool WorksheetDocument::Paint(QPagedPaintDevice& device, const WorksheetProgress& progress) const {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // The device's own resolution maps to the window's pixels.
  painter.scale(device.logicalDpiX() / kPixelsPerInch, device.logicalDpiY() / kPixelsPerInch);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

  const QSizeF page = PagePixels(PageSize());
  const double width = page.width();
  const double height = page.height();
  const double scale = Scale(options_.size);
  const std::size_t slotCount = SlotsPerRow(options_.paper, options_.size);
  const double slotWidth = kSlotWidth * scale;
  // Whole pixels, so that the window's size draws its pictures pixel for pixel.
  const double rowLeft = std::floor((width - static_cast<double>(slotCount) * slotWidth) / 2);
  const double bodyTop = kMarginTop + kHeaderHeight;
  const QFont textFont = LayoutFont(QString());
  const std::size_t pages = PageCount();
  const QString pageCount = QString::number(pages);
  std::size_t pageIndex = 0;
  bool ok = true;

  auto startPage = [&](const QString& title) {
    if (pageIndex > 0 && !device.newPage()) return ok = false;
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(SizedFont(textFont, 16, true));
    const QRectF titleBox(kMarginSide, kMarginTop, width - 2 * kMarginSide, 22);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(SizedFont(textFont, 12));
    painter.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter, options_.date.toString(Qt::ISODate));
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawLine(titleBox.bottomLeft() + QPointF(0, 3), titleBox.bottomRight() + QPointF(0, 3));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, height - kMarginBottom + 12, width, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("%1 / %2").arg(pageIndex + 1).arg(pageCount));
    painter.restore();
    return true;
  };
  auto endPage = [&] {
    ++pageIndex;
    if (progress) progress(pageIndex, pages);
  };
  auto rowLabel = [&](std::size_t rowIndex, const QRectF& box) {
    painter.save();
    painter.setPen(Qt::darkGray);
    painter.setFont(SizedFont(textFont, std::max(8.0, 12 * scale)));
    painter.drawText(box, Qt::AlignRight | Qt::AlignTop, QString::number(rowIndex + 1));
    painter.restore();
  };

  const tonestaff::Tables noTables;
  // One row in the window's geometry, scaled: six slots at a time go through
  // the window's display, so a strip and staff look as they do there.
  auto paintRow = [&](const tonestaff::WorksheetRow& row, QPointF origin) {
    painter.save();
    painter.translate(origin);
    painter.scale(scale, scale);
    for (std::size_t first = 0; first < row.cells.size(); first += kSlotCount) {
      const std::size_t end = std::min(row.cells.size(), first + kSlotCount);
      const QPoint offset(static_cast<int>(first) * kSlotWidth, 0);
      std::array<bool, kSlotCount> staffShown{};
      std::vector<tonestaff::ReadingResult> readings;
      for (std::size_t k = first; k < end; ++k) {
        const tonestaff::WorksheetCell& cell = row.cells[k];
        staffShown[k - first] = cell.read;
        if (!cell.read) readings.emplace_back();
        // Practice: the character alone, over an empty strip and staff.
        else if (options_.practice) readings.push_back({cell.reading.CurChar, {}, tonestaff::kEmptyStaff});
        else readings.push_back(cell.reading);
      }
      PageRowCanvas canvas(painter, offset, staffShown, options_.practice ? kStaffTop + kPracticeStripExtra : kStaffTop);
      tonestaff::SlotRuns runs(noTables, canvas);
      runs.painter().SetOptions(options_.strip);
      runs.ShowReadings(readings);
      for (std::size_t k = first; k < end; ++k) {
        if (row.cells[k].read) continue;
        const QRect box(offset + QPoint(static_cast<int>(k - first) * kSlotWidth, 0), QSize(kSlotWidth, kCaptionHeight));
        PaintMark(painter, box, QString::fromStdString(row.cells[k].text));
      }
    }
    if (options_.practice) PaintWritingLines(painter, 0, static_cast<int>(row.cells.size()) * kSlotWidth);
    painter.restore();
  };

  // The sheets, a page at a time as the rows are laid out.
  const std::size_t perPage = RowsPerPage(options_.paper, options_.size, options_.practice);
  std::vector<tonestaff::WorksheetRow> rows;
  std::size_t rowIndex = 0;
  auto paintSheet = [&] {
    if (!ok || !startPage(options_.title)) return;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const QPointF origin(rowLeft, bodyTop + static_cast<double>(r) * RowPitch(options_.size, options_.practice));
      rowLabel(rowIndex++, QRectF(rowLeft - 30, origin.y() + kStripBox.top() * scale, 26, 16));
      paintRow(rows[r], origin);
    }
    rows.clear();
    endPage();
  };
  if (!ForEachRow([&](tonestaff::WorksheetRow&& row) {
        rows.push_back(std::move(row));
        if (rows.size() == perPage) paintSheet();
      })) {
    return false;
  }
  if (!rows.empty() || pageIndex == 0) paintSheet();

  if (options_.practice && ok) {
    const QString keyTitle = QStringLiteral("%1 (answer key)").arg(options_.title);
    const std::size_t linesPerPage = KeyLinesPerPage();
    const double lineHeight = KeyLineHeight(options_.size);
    // The characters in the caption's face: the key's face maps some of them
    // (行, 女) to radicals in a PDF's text, which search and copy would keep.
    const QFont charFont = SizedFont(LayoutFont(QStringLiteral("lbChinese")), lineHeight * 0.42);
    const double readingSize = lineHeight * 0.3;
    std::size_t keyRow = 0;
    auto paintKey = [&] {
      if (!ok || !startPage(keyTitle)) return;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const double top = bodyTop + static_cast<double>(r) * lineHeight;
        rowLabel(keyRow++, QRectF(rowLeft - 30, top + 2, 26, 16));
        const auto& cells = rows[r].cells;
        for (std::size_t k = 0; k < cells.size(); ++k) {
          const QRectF cell(rowLeft + static_cast<double>(k) * slotWidth, top, slotWidth, lineHeight);
          painter.setPen(Qt::black);
          painter.setFont(charFont);
          painter.drawText(cell.adjusted(0, 0, 0, -lineHeight * 0.5), Qt::AlignHCenter | Qt::AlignBottom,
                           QString::fromStdString(cells[k].text));
          if (!cells[k].read) continue;
          const QString reading = KeyReading(cells[k], options_.strip.zhuyin);
          QFont font = KeyFont(readingSize);
          for (int size = font.pixelSize(); size > 6 && QFontMetrics(font).horizontalAdvance(reading) > slotWidth - 2;) {
            font.setPixelSize(--size);
          }
          painter.setFont(font);
          painter.drawText(cell.adjusted(0, lineHeight * 0.5, 0, 0), Qt::AlignHCenter | Qt::AlignTop, reading);
        }
      }
      rows.clear();
      endPage();
    };
    if (!ForEachRow([&](tonestaff::WorksheetRow&& row) {
          rows.push_back(std::move(row));
          if (rows.size() == linesPerPage) paintKey();
        })) {
      return false;
    }
    if (!rows.empty() || keyRow == 0) paintKey();
  }
  return painter.end() && ok;
}

bool WriteWorksheetPdf(const WorksheetDocument& document, const QString& file, QString* error,
                       const WorksheetProgress& progress) {
  auto fail = [&](const QString& reason) {
    if (error) *error = reason.isEmpty() ? QStringLiteral("cannot write %1").arg(file)
                                         : QStringLiteral("cannot write %1: %2").arg(file, reason);
    return false;
  };
  try {
    tonestaff::FileReplacement replacement(file.toStdString());
    QFile out(QString::fromStdString(replacement.WritePath().string()));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(out.errorString());
    {
      QPdfWriter pdf(&out);
      pdf.setResolution(static_cast<int>(kPixelsPerInch));
      pdf.setPageSize(document.PageSize());
      pdf.setPageOrientation(QPageLayout::Portrait);
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      pdf.setTitle(document.options().title);
      pdf.setCreator(QStringLiteral("tonestaff"));
      if (!document.Paint(pdf, progress)) return fail(out.error() != QFileDevice::NoError ? out.errorString() : QString());
    }
    out.close();
    if (out.error() != QFileDevice::NoError) return fail(out.errorString());
    replacement.Commit();
  } catch (const std::exception& e) {
    if (error) *error = QString::fromStdString(e.what());
    return false;
  }
  return true;
}

int RunWorksheetCommand(const QStringList& args) {
  // Messages carry the name the program was started by: tonestaff-cli runs
  // this program as itself.
  const std::string program = QFileInfo(QCoreApplication::arguments().value(0)).fileName().toStdString();
  auto say = [&program](const QString& message) { std::cerr << program << ": " << message.toStdString() << '\n'; };
  auto fail = [&say](const QString& message, int status) {
    say(message);
    return status;
  };
  // args: OUT.pdf, then options, then the input.
  if (args.isEmpty()) return fail(QStringLiteral("--worksheet needs an output file"), 2);
  const QString output = args.front();
  WorksheetOptions options;
  std::optional<QString> title;
  tonestaff::Standard standard = tonestaff::Standard::Taiwan;
  QStringList inputs;
  bool literal = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    auto value = [&]() -> std::optional<QString> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args.at(++i);
    };
    if (literal || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
      inputs.push_back(a);
    } else if (a == QLatin1String("--")) {
      literal = true;
    } else if (a == QLatin1String("--practice")) {
      options.practice = true;
    } else if (a == QLatin1String("--spoken")) {
      options.spoken = true;
    } else if (a == QLatin1String("--zhuyin")) {
      options.strip.zhuyin = true;
    } else if (a == QLatin1String("--title")) {
      title = value();
      if (!title) return fail(QStringLiteral("--title needs a text"), 2);
    } else if (a == QLatin1String("--paper")) {
      const auto paper = value();
      if (paper == QLatin1String("a4")) options.paper = Paper::A4;
      else if (paper == QLatin1String("letter")) options.paper = Paper::Letter;
      else return fail(QStringLiteral("--paper takes a4 or letter"), 2);
    } else if (a == QLatin1String("--size")) {
      const auto size = value();
      if (size == QLatin1String("small")) options.size = SheetSize::Small;
      else if (size == QLatin1String("medium")) options.size = SheetSize::Medium;
      else if (size == QLatin1String("large")) options.size = SheetSize::Large;
      else return fail(QStringLiteral("--size takes small, medium or large"), 2);
    } else if (a == QLatin1String("--standard")) {
      const auto name = value();
      const auto parsed = name ? tonestaff::ParseStandard(name->toStdString()) : std::nullopt;
      if (!parsed) return fail(QStringLiteral("--standard takes tw or cn"), 2);
      standard = *parsed;
    } else {
      return fail(QStringLiteral("unknown option %1").arg(a), 2);
    }
  }
  if (inputs.size() != 1) return fail(QStringLiteral("worksheet takes one input file (or - for standard input)"), 2);
  const QString input = inputs.front();
  const bool fromStdin = input == QLatin1String("-");
  const QString shownName = fromStdin ? QStringLiteral("standard input") : input;

  // Standard input is read more than once: it is kept in a temporary file.
  QTemporaryFile spool;
  QString path = input;
  if (fromStdin) {
    QFile in;
    if (!spool.open() || !in.open(stdin, QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read standard input"), 1);
    QByteArray chunk;
    while (!(chunk = in.read(1 << 16)).isEmpty()) {
      if (spool.write(chunk) != chunk.size()) {
        return fail(QStringLiteral("cannot keep standard input in %1: %2").arg(spool.fileName(), spool.errorString()), 1);
      }
    }
    if (in.error() != QFileDevice::NoError) return fail(QStringLiteral("cannot read standard input: %1").arg(in.errorString()), 1);
    if (!spool.flush()) return fail(QStringLiteral("cannot keep standard input: %1").arg(spool.errorString()), 1);
    path = spool.fileName();
  } else {
    if (QFileInfo(input).isDir()) return fail(QStringLiteral("cannot open %1: it is a directory").arg(input), 1);
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot open %1: %2").arg(input, in.errorString()), 1);
  }

  options.title = title ? *title : fromStdin ? QStringLiteral("Worksheet") : QFileInfo(input).fileName();
  // The user's words (with --words) and the context rules, as the command line chose them.
  const auto refiner = ChoiceRefiner(tonestaff::EmbeddedTables(standard), standard);
  options.refiner = refiner.get();
  const WorksheetDocument document(tonestaff::EmbeddedTables(standard), WorksheetTextFile(path.toStdString()), options);
  for (const std::size_t line : document.BadLines()) {
    say(QStringLiteral("%1:%2: not valid UTF-8; the line is left out").arg(shownName).arg(line));
  }

  // Progress at most once a second, and not at all for a quick sheet.
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  const WorksheetProgress progress = [&](std::size_t page, std::size_t pages) {
    const auto now = Clock::now();
    if (now - last < std::chrono::seconds(1)) return;
    last = now;
    say(QStringLiteral("page %1 of %2").arg(page).arg(pages));
  };
  QString error;
  if (!WriteWorksheetPdf(document, output, &error, progress)) return fail(error, 1);
  return document.BadLines().empty() ? 0 : 1;
}
