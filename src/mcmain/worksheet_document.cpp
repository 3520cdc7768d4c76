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

// The frame of every page on a device: the page set-up, the title line with
// the date, the page number, the rows' numbers, and progress as each page
// is done. Geometry is in the window's pixels.
class PageFrame {
 public:
  PageFrame(QPainter& painter, QPagedPaintDevice& device, const WorksheetOptions& options, std::size_t slotCount,
            std::size_t pages, const WorksheetProgress& progress)
      : painter_(painter), device_(device), options_(options), pages_(pages), progress_(progress) {
    // The device's own resolution maps to the window's pixels.
    painter.scale(device.logicalDpiX() / kPixelsPerInch, device.logicalDpiY() / kPixelsPerInch);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF page = PagePixels(PageSizeOf(options.paper));
    width_ = page.width();
    height_ = page.height();
    scale_ = Scale(options.size);
    slotWidth_ = kSlotWidth * scale_;
    // Whole pixels, so that the window's size draws its pictures pixel for pixel.
    rowLeft_ = std::floor((width_ - static_cast<double>(slotCount) * slotWidth_) / 2);
  }

  QPainter& painter() { return painter_; }
  bool ok() const { return ok_; }
  double scale() const { return scale_; }
  double slotWidth() const { return slotWidth_; }
  double rowLeft() const { return rowLeft_; }
  double bodyTop() const { return kMarginTop + kHeaderHeight; }

  // A new page with its title line and number; false (for the rest of the
  // document) when the device cannot start it.
  bool StartPage(const QString& title) {
    if (!ok_) return false;
    if (pageIndex_ > 0 && !device_.newPage()) return ok_ = false;
    painter_.save();
    painter_.setPen(Qt::black);
    painter_.setFont(SizedFont(textFont_, 16, true));
    const QRectF titleBox(kMarginSide, kMarginTop, width_ - 2 * kMarginSide, 22);
    painter_.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter_.setFont(SizedFont(textFont_, 12));
    painter_.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter, options_.date.toString(Qt::ISODate));
    painter_.setPen(QPen(Qt::gray, 1));
    painter_.drawLine(titleBox.bottomLeft() + QPointF(0, 3), titleBox.bottomRight() + QPointF(0, 3));
    painter_.setPen(Qt::black);
    painter_.drawText(QRectF(0, height_ - kMarginBottom + 12, width_, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                      QStringLiteral("%1 / %2").arg(pageIndex_ + 1).arg(pageCount_));
    painter_.restore();
    return true;
  }

  void EndPage() {
    ++pageIndex_;
    if (progress_) progress_(pageIndex_, pages_);
  }

  void RowLabel(std::size_t rowIndex, const QRectF& box) {
    painter_.save();
    painter_.setPen(Qt::darkGray);
    painter_.setFont(SizedFont(textFont_, std::max(8.0, 12 * scale_)));
    painter_.drawText(box, Qt::AlignRight | Qt::AlignTop, QString::number(rowIndex + 1));
    painter_.restore();
  }

 private:
  QPainter& painter_;
  QPagedPaintDevice& device_;
  const WorksheetOptions& options_;
  const std::size_t pages_;
  const QString pageCount_ = QString::number(pages_);
  const WorksheetProgress& progress_;
  const QFont textFont_ = LayoutFont(QString());
  double width_ = 0, height_ = 0, scale_ = 1, slotWidth_ = 0, rowLeft_ = 0;
  std::size_t pageIndex_ = 0;
  bool ok_ = true;
};

// What the window's display shows in six slots of a row from `first`
// (fewer at the row's end): a character that is not read shows nothing but
// its mark, and in practice a character shows alone, over an empty strip
// and staff. The staffs of the characters not read stay off.
std::vector<tonestaff::ReadingResult> SlotReadings(const tonestaff::WorksheetRow& row, std::size_t first,
                                                   bool practice, std::array<bool, kSlotCount>& staffShown) {
  const std::size_t end = std::min(row.cells.size(), first + kSlotCount);
  std::vector<tonestaff::ReadingResult> readings;
  for (std::size_t k = first; k < end; ++k) {
    const tonestaff::WorksheetCell& cell = row.cells[k];
    staffShown[k - first] = cell.read;
    if (!cell.read) readings.emplace_back();
    else if (practice) readings.push_back({cell.reading.CurChar, {}, tonestaff::kEmptyStaff});
    else readings.push_back(cell.reading);
  }
  return readings;
}

// The sheet's pages: rows of slots, each drawn as the window draws them.
class SheetPainter {
 public:
  SheetPainter(PageFrame& frame, const WorksheetOptions& options)
      : frame_(frame), painter_(frame.painter()), options_(options) {}

  void Paint(const std::vector<tonestaff::WorksheetRow>& rows) {
    if (!frame_.StartPage(options_.title)) return;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const QPointF origin(frame_.rowLeft(),
                           frame_.bodyTop() + static_cast<double>(r) * RowPitch(options_.size, options_.practice));
      frame_.RowLabel(rowIndex_++, QRectF(frame_.rowLeft() - 30, origin.y() + kStripBox.top() * frame_.scale(), 26, 16));
      PaintRow(rows[r], origin);
    }
    frame_.EndPage();
  }

 private:
  // One row in the window's geometry, scaled: six slots at a time go through
  // the window's display, so a strip and staff look as they do there.
  void PaintRow(const tonestaff::WorksheetRow& row, QPointF origin) {
    painter_.save();
    painter_.translate(origin);
    painter_.scale(frame_.scale(), frame_.scale());
    for (std::size_t first = 0; first < row.cells.size(); first += kSlotCount) PaintSlots(row, first);
    if (options_.practice) PaintWritingLines(painter_, 0, static_cast<int>(row.cells.size()) * kSlotWidth);
    painter_.restore();
  }

  void PaintSlots(const tonestaff::WorksheetRow& row, std::size_t first) {
    const QPoint offset(static_cast<int>(first) * kSlotWidth, 0);
    std::array<bool, kSlotCount> staffShown{};
    const std::vector<tonestaff::ReadingResult> readings = SlotReadings(row, first, options_.practice, staffShown);
    PageRowCanvas canvas(painter_, offset, staffShown, options_.practice ? kStaffTop + kPracticeStripExtra : kStaffTop);
    tonestaff::SlotRuns runs(noTables_, canvas);
    runs.painter().SetOptions(options_.strip);
    runs.ShowReadings(readings);
    const std::size_t end = std::min(row.cells.size(), first + kSlotCount);
    for (std::size_t k = first; k < end; ++k) {
      if (row.cells[k].read) continue;
      const QRect box(offset + QPoint(static_cast<int>(k - first) * kSlotWidth, 0), QSize(kSlotWidth, kCaptionHeight));
      PaintMark(painter_, box, QString::fromStdString(row.cells[k].text));
    }
  }

  PageFrame& frame_;
  QPainter& painter_;
  const WorksheetOptions& options_;
  const tonestaff::Tables noTables_;
  std::size_t rowIndex_ = 0;
};

// The answer key's pages: each character over its reading, one line per
// row of the sheet, each cell under its slot.
class KeyPainter {
 public:
  KeyPainter(PageFrame& frame, const WorksheetOptions& options)
      : frame_(frame),
        painter_(frame.painter()),
        options_(options),
        title_(QStringLiteral("%1 (answer key)").arg(options.title)),
        lineHeight_(KeyLineHeight(options.size)),
        // The characters in the caption's face: the key's face maps some of them
        // (行, 女) to radicals in a PDF's text, which search and copy would keep.
        charFont_(SizedFont(LayoutFont(QStringLiteral("lbChinese")), lineHeight_ * 0.42)),
        readingSize_(lineHeight_ * 0.3) {}

  void Paint(const std::vector<tonestaff::WorksheetRow>& rows) {
    if (!frame_.StartPage(title_)) return;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const double top = frame_.bodyTop() + static_cast<double>(r) * lineHeight_;
      frame_.RowLabel(keyRow_++, QRectF(frame_.rowLeft() - 30, top + 2, 26, 16));
      const auto& cells = rows[r].cells;
      for (std::size_t k = 0; k < cells.size(); ++k) {
        const double slotWidth = frame_.slotWidth();
        PaintCell(cells[k], QRectF(frame_.rowLeft() + static_cast<double>(k) * slotWidth, top, slotWidth, lineHeight_));
      }
    }
    frame_.EndPage();
  }

 private:
  // The character, and under it its reading made smaller to fit the slot.
  void PaintCell(const tonestaff::WorksheetCell& cell, const QRectF& box) {
    painter_.setPen(Qt::black);
    painter_.setFont(charFont_);
    painter_.drawText(box.adjusted(0, 0, 0, -lineHeight_ * 0.5), Qt::AlignHCenter | Qt::AlignBottom,
                      QString::fromStdString(cell.text));
    if (!cell.read) return;
    const QString reading = KeyReading(cell, options_.strip.zhuyin);
    QFont font = KeyFont(readingSize_);
    for (int size = font.pixelSize(); size > 6 && QFontMetrics(font).horizontalAdvance(reading) > frame_.slotWidth() - 2;) {
      font.setPixelSize(--size);
    }
    painter_.setFont(font);
    painter_.drawText(box.adjusted(0, lineHeight_ * 0.5, 0, 0), Qt::AlignHCenter | Qt::AlignTop, reading);
  }

  PageFrame& frame_;
  QPainter& painter_;
  const WorksheetOptions& options_;
  const QString title_;
  const double lineHeight_;
  const QFont charFont_;
  const double readingSize_;
  std::size_t keyRow_ = 0;
};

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

bool WorksheetDocument::ForEachPage(std::size_t perPage,
                                    const std::function<void(const std::vector<tonestaff::WorksheetRow>&)>& page) const {
  std::vector<tonestaff::WorksheetRow> rows;
  std::size_t pages = 0;
  if (!ForEachRow([&](tonestaff::WorksheetRow&& row) {
        rows.push_back(std::move(row));
        if (rows.size() < perPage) return;
        page(rows);
        rows.clear();
        ++pages;
      })) {
    return false;
  }
  if (!rows.empty() || pages == 0) page(rows);
  return true;
}

bool WorksheetDocument::Paint(QPagedPaintDevice& device, const WorksheetProgress& progress) const {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  PageFrame frame(painter, device, options_, SlotsPerRow(options_.paper, options_.size), PageCount(), progress);
  // The sheets, a page at a time as the rows are laid out.
  SheetPainter sheets(frame, options_);
  if (!ForEachPage(RowsPerPage(options_.paper, options_.size, options_.practice),
                   [&](const std::vector<tonestaff::WorksheetRow>& rows) { sheets.Paint(rows); })) {
    return false;
  }
  if (options_.practice && frame.ok()) {
    KeyPainter key(frame, options_);
    if (!ForEachPage(KeyLinesPerPage(), [&](const std::vector<tonestaff::WorksheetRow>& rows) { key.Paint(rows); })) {
      return false;
    }
  }
  return painter.end() && frame.ok();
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

namespace {

// What `--worksheet` was asked for.
struct WorksheetCommand {
  QString output;
  WorksheetOptions options;
  std::optional<QString> title;
  tonestaff::Standard standard = tonestaff::Standard::Taiwan;
  QString input;
};

std::optional<Paper> ParsePaper(const std::optional<QString>& name) {
  if (name == QLatin1String("a4")) return Paper::A4;
  if (name == QLatin1String("letter")) return Paper::Letter;
  return std::nullopt;
}

std::optional<SheetSize> ParseSheetSize(const std::optional<QString>& name) {
  if (name == QLatin1String("small")) return SheetSize::Small;
  if (name == QLatin1String("medium")) return SheetSize::Medium;
  if (name == QLatin1String("large")) return SheetSize::Large;
  return std::nullopt;
}

// args: OUT.pdf, then options, then the input. The message of the first
// thing wrong with them, if any.
std::optional<QString> ParseWorksheetArgs(const QStringList& args, WorksheetCommand& command) {
  if (args.isEmpty()) return QStringLiteral("--worksheet needs an output file");
  command.output = args.front();
  WorksheetOptions& options = command.options;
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
      command.title = value();
      if (!command.title) return QStringLiteral("--title needs a text");
    } else if (a == QLatin1String("--paper")) {
      const auto paper = ParsePaper(value());
      if (!paper) return QStringLiteral("--paper takes a4 or letter");
      options.paper = *paper;
    } else if (a == QLatin1String("--size")) {
      const auto size = ParseSheetSize(value());
      if (!size) return QStringLiteral("--size takes small, medium or large");
      options.size = *size;
    } else if (a == QLatin1String("--standard")) {
      const auto name = value();
      const auto parsed = name ? tonestaff::ParseStandard(name->toStdString()) : std::nullopt;
      if (!parsed) return QStringLiteral("--standard takes tw or cn");
      command.standard = *parsed;
    } else {
      return QStringLiteral("unknown option %1").arg(a);
    }
  }
  if (inputs.size() != 1) return QStringLiteral("worksheet takes one input file (or - for standard input)");
  command.input = inputs.front();
  return std::nullopt;
}

// Standard input is read more than once: it is kept in a temporary file.
// The message when it cannot be.
std::optional<QString> SpoolStandardInput(QTemporaryFile& spool) {
  QFile in;
  if (!spool.open() || !in.open(stdin, QIODevice::ReadOnly)) return QStringLiteral("cannot read standard input");
  QByteArray chunk;
  while (!(chunk = in.read(1 << 16)).isEmpty()) {
    if (spool.write(chunk) != chunk.size()) {
      return QStringLiteral("cannot keep standard input in %1: %2").arg(spool.fileName(), spool.errorString());
    }
  }
  if (in.error() != QFileDevice::NoError) return QStringLiteral("cannot read standard input: %1").arg(in.errorString());
  if (!spool.flush()) return QStringLiteral("cannot keep standard input: %1").arg(spool.errorString());
  return std::nullopt;
}

// The message when the input file cannot be read.
std::optional<QString> CheckInputFile(const QString& input) {
  if (QFileInfo(input).isDir()) return QStringLiteral("cannot open %1: it is a directory").arg(input);
  QFile in(input);
  if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open %1: %2").arg(input, in.errorString());
  return std::nullopt;
}

// Progress at most once a second, and not at all for a quick sheet.
WorksheetProgress ProgressEverySecond(std::function<void(const QString&)> say) {
  using Clock = std::chrono::steady_clock;
  return [say = std::move(say), last = Clock::now()](std::size_t page, std::size_t pages) mutable {
    const auto now = Clock::now();
    if (now - last < std::chrono::seconds(1)) return;
    last = now;
    say(QStringLiteral("page %1 of %2").arg(page).arg(pages));
  };
}

}  // namespace

int RunWorksheetCommand(const QStringList& args) {
  // Messages carry the name the program was started by: tonestaff-cli runs
  // this program as itself.
  const std::string program = QFileInfo(QCoreApplication::arguments().value(0)).fileName().toStdString();
  auto say = [&program](const QString& message) { std::cerr << program << ": " << message.toStdString() << '\n'; };
  auto fail = [&say](const QString& message, int status) {
    say(message);
    return status;
  };
  WorksheetCommand command;
  if (const auto error = ParseWorksheetArgs(args, command)) return fail(*error, 2);
  const QString& input = command.input;
  const bool fromStdin = input == QLatin1String("-");
  const QString shownName = fromStdin ? QStringLiteral("standard input") : input;
  QTemporaryFile spool;
  if (const auto error = fromStdin ? SpoolStandardInput(spool) : CheckInputFile(input)) return fail(*error, 1);
  const QString path = fromStdin ? spool.fileName() : input;

  WorksheetOptions& options = command.options;
  options.title = command.title ? *command.title : fromStdin ? QStringLiteral("Worksheet") : QFileInfo(input).fileName();
  // The user's words (with --words) and the context rules, as the command line chose them.
  const auto refiner = ChoiceRefiner(tonestaff::EmbeddedTables(command.standard), command.standard);
  options.refiner = refiner.get();
  const WorksheetDocument document(tonestaff::EmbeddedTables(command.standard), WorksheetTextFile(path.toStdString()),
                                   options);
  for (const std::size_t line : document.BadLines()) {
    say(QStringLiteral("%1:%2: not valid UTF-8; the line is left out").arg(shownName).arg(line));
  }
  QString error;
  if (!WriteWorksheetPdf(document, command.output, &error, ProgressEverySecond(say))) return fail(error, 1);
  return document.BadLines().empty() ? 0 : 1;
}
