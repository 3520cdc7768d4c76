// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/worksheet_document.h"

#include <array>
#include <iostream>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include "engine/cp950.h"
#include "engine/display.h"
#include "engine/tables.h"
#include "engine/text.h"
#include "engine/zhuyin.h"
#include "mcmain/mcmain.h"
#include "mcmain/reading_choice.h"
#include "mcmain/slot_drawing.h"

namespace {

using tonestaff::kSlotCount;
using tonestaff::kSlotWidth;

// Pages are laid out in the window's pixels, 96 to the inch.
constexpr double kPixelsPerInch = 96.0;
constexpr int kRowWidth = kSlotCount * kSlotWidth;
// A row repeats the window's display: the big caption, 2 pixels gap, the
// strip, 2 pixels gap, the staffs (the window's 16..106, 108..151, 153..233).
constexpr QRect kCaptionBox(0, 0, kRowWidth, 90);
constexpr QRect kStripBox(0, 92, kRowWidth, 43);
constexpr int kStaffTop = 137;
constexpr int kRowHeight = kStaffTop + 80;
constexpr int kRowPitch = kRowHeight + 8;

constexpr int kMarginTop = 40;
constexpr int kHeaderHeight = 36;  // title line and rule
constexpr int kMarginBottom = 56;  // page number and margin
constexpr int kKeyLineHeight = 28;
constexpr int kKeyLabelWidth = 32;

QString FromUtf8(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont SizedFont(QFont font, int pixelSize, bool bold = false) {
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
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

// One row of a page as the display's drawing surface: the strip, the staffs
// and the caption of the window, moved to the row's place on the page.
class PageRowCanvas : public tonestaff::Canvas {
 public:
  PageRowCanvas(QPainter& painter, QPoint origin, const std::array<bool, kSlotCount>& staffShown)
      : painter_(painter),
        origin_(origin),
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
    slot_drawing::StaffPicture(painter_, origin_ + QPoint(slot * kSlotWidth, kStaffTop),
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
      const QRect box(origin_ + QPoint(k * kSlotWidth, 0), QSize(kSlotWidth, kCaptionBox.height()));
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

QSizeF PagePixels(const QPageSize& size) { return size.size(QPageSize::Point) * (kPixelsPerInch / 72.0); }

double BodyHeight(const QPageSize& size) {
  return PagePixels(size).height() - kMarginTop - kHeaderHeight - kMarginBottom;
}

}  // namespace

WorksheetDocument::WorksheetDocument(std::vector<tonestaff::WorksheetRow> rows, WorksheetOptions options)
    : rows_(std::move(rows)), options_(std::move(options)) {}

QPageSize WorksheetDocument::PageSize() const {
  return QPageSize(options_.paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4);
}

std::size_t WorksheetDocument::RowsPerPage() const {
  return static_cast<std::size_t>(std::max(1.0, (BodyHeight(PageSize()) + kRowPitch - kRowHeight) / kRowPitch));
}

std::size_t WorksheetDocument::KeyLinesPerPage() const {
  return static_cast<std::size_t>(std::max(1.0, BodyHeight(PageSize()) / kKeyLineHeight));
}

std::size_t WorksheetDocument::SheetPages() const { return tonestaff::WorksheetPageCount(rows_.size(), RowsPerPage()); }

std::size_t WorksheetDocument::KeyPages() const {
  if (!options_.practice) return 0;
  return tonestaff::WorksheetPageCount(rows_.size(), KeyLinesPerPage());
}

bool WorksheetDocument::Paint(QPagedPaintDevice& device) const {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // The device's own resolution maps to the window's pixels.
  painter.scale(device.logicalDpiX() / kPixelsPerInch, device.logicalDpiY() / kPixelsPerInch);

  const QSizeF page = PagePixels(PageSize());
  const int width = static_cast<int>(page.width());
  const int height = static_cast<int>(page.height());
  const int left = (width - kRowWidth) / 2;
  const int bodyTop = kMarginTop + kHeaderHeight;
  const QFont textFont = LayoutFont(QString());
  const QString pageCount = QString::number(PageCount());

  auto paintFrame = [&](std::size_t pageIndex, const QString& title) {
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(SizedFont(textFont, 18, true));
    const QRect titleBox(left - kKeyLabelWidth, kMarginTop, kRowWidth + kKeyLabelWidth, 26);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(SizedFont(textFont, 14));
    painter.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter, options_.date.toString(Qt::ISODate));
    painter.setPen(QPen(Qt::gray, 1));
    painter.drawLine(titleBox.bottomLeft() + QPoint(0, 4), titleBox.bottomRight() + QPoint(0, 4));
    painter.setPen(Qt::black);
    painter.setFont(SizedFont(textFont, 14));
    painter.drawText(QRect(0, height - kMarginBottom + 16, width, 20), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("%1 / %2").arg(pageIndex + 1).arg(pageCount));
    painter.restore();
  };
  auto rowLabel = [&](std::size_t rowIndex, const QRect& box) {
    painter.save();
    painter.setPen(Qt::darkGray);
    painter.setFont(SizedFont(textFont, 12));
    painter.drawText(box, Qt::AlignRight | Qt::AlignTop, QString::number(rowIndex + 1));
    painter.restore();
  };

  const tonestaff::Tables noTables;
  const std::size_t perPage = RowsPerPage();
  std::size_t pageIndex = 0;
  for (std::size_t first = 0; first < rows_.size() || pageIndex == 0; first += perPage) {
    if (pageIndex > 0 && !device.newPage()) return false;
    paintFrame(pageIndex, options_.title);
    for (std::size_t r = first; r < std::min(rows_.size(), first + perPage); ++r) {
      const tonestaff::WorksheetRow& row = rows_[r];
      const QPoint origin(left, bodyTop + static_cast<int>(r - first) * kRowPitch);
      rowLabel(r, QRect(origin.x() - kKeyLabelWidth - 8, origin.y() + kStripBox.top(), kKeyLabelWidth, 20));
      std::array<bool, kSlotCount> staffShown{};
      for (std::size_t k = 0; k < row.cells.size(); ++k) staffShown[k] = row.cells[k].read;
      // A pass of the window's display over the row's readings.
      std::vector<tonestaff::ReadingResult> readings;
      for (const tonestaff::WorksheetCell& cell : row.cells) {
        if (!cell.read) readings.emplace_back();
        // Practice: the character alone, over an empty strip and staff.
        else if (options_.practice) readings.push_back({cell.reading.CurChar, {}, tonestaff::kEmptyStaff});
        else readings.push_back(cell.reading);
      }
      PageRowCanvas canvas(painter, origin, staffShown);
      tonestaff::SlotRuns runs(noTables, canvas);
      runs.painter().SetOptions(options_.strip);
      runs.ShowReadings(readings);
      for (std::size_t k = 0; k < row.cells.size(); ++k) {
        if (row.cells[k].read) continue;
        const QRect box(origin + QPoint(static_cast<int>(k) * kSlotWidth, 0), QSize(kSlotWidth, kCaptionBox.height()));
        PaintMark(painter, box, QString::fromStdString(row.cells[k].text));
      }
    }
    ++pageIndex;
    if (first + perPage >= rows_.size()) break;
  }

  if (options_.practice) {
    const QString keyTitle = QStringLiteral("%1 (answer key)").arg(options_.title);
    const std::size_t linesPerPage = KeyLinesPerPage();
    const QFont charFont = SizedFont(LayoutFont(QStringLiteral("lbChinese")), 20);
    const QFont pinyinFont = SizedFont(LayoutFont(QStringLiteral("lbPY1")), 15);
    for (std::size_t first = 0; first < rows_.size() || first == 0; first += linesPerPage) {
      if (!device.newPage()) return false;
      paintFrame(pageIndex++, keyTitle);
      for (std::size_t r = first; r < std::min(rows_.size(), first + linesPerPage); ++r) {
        const int top = bodyTop + static_cast<int>(r - first) * kKeyLineHeight;
        rowLabel(r, QRect(left - kKeyLabelWidth - 8, top + 4, kKeyLabelWidth, 20));
        const auto& cells = rows_[r].cells;
        for (std::size_t k = 0; k < cells.size(); ++k) {
          const QRect cellBox(left + static_cast<int>(k) * kSlotWidth, top, kSlotWidth, kKeyLineHeight);
          painter.save();
          painter.setPen(Qt::black);
          if (!cells[k].read) {
            painter.setFont(pinyinFont);
            painter.drawText(cellBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(cells[k].text));
          } else {
            painter.setFont(charFont);
            painter.drawText(cellBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(cells[k].text));
            painter.setFont(pinyinFont);
            painter.drawText(cellBox.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             FromUtf8(options_.strip.zhuyin
                                          ? tonestaff::Zhuyin(cells[k].reading.CurPinyin, cells[k].reading.CurTone)
                                          : tonestaff::MarkedPinyin(cells[k].reading.CurPinyin, cells[k].reading.CurTone)));
          }
          painter.restore();
        }
      }
      if (first + linesPerPage >= rows_.size()) break;
    }
  }
  return painter.end();
}

bool WriteWorksheetPdf(const WorksheetDocument& document, const QString& file, QString* error) {
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
    return false;
  }
  {
    QPdfWriter pdf(&out);
    pdf.setResolution(static_cast<int>(kPixelsPerInch));
    pdf.setPageSize(document.PageSize());
    pdf.setPageOrientation(QPageLayout::Portrait);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(document.options().title);
    pdf.setCreator(QStringLiteral("tonestaff"));
    if (!document.Paint(pdf)) {
      out.cancelWriting();
      if (error) *error = QStringLiteral("cannot write %1").arg(file);
      return false;
    }
  }
  if (!out.commit()) {
    if (error) *error = QStringLiteral("cannot write %1: %2").arg(file, out.errorString());
    return false;
  }
  return true;
}

int RunWorksheetCommand(const QStringList& args) {
  auto fail = [](const QString& message, int status) {
    std::cerr << "tonestaff: " << message.toStdString() << '\n';
    return status;
  };
  // args: OUT.pdf, then options, then the input.
  if (args.isEmpty()) return fail(QStringLiteral("--worksheet needs an output file"), 2);
  const QString output = args.front();
  WorksheetOptions options;
  std::optional<QString> title;
  tonestaff::Standard standard = tonestaff::Standard::Taiwan;
  bool spoken = false;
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
      spoken = true;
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

  QFile in;
  QByteArray bytes;
  if (input == QLatin1String("-")) {
    if (!in.open(stdin, QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read standard input"), 1);
  } else {
    if (QFileInfo(input).isDir()) return fail(QStringLiteral("cannot open %1: it is a directory").arg(input), 1);
    in.setFileName(input);
    if (!in.open(QIODevice::ReadOnly)) {
      return fail(QStringLiteral("cannot open %1: %2").arg(input, in.errorString()), 1);
    }
  }
  bytes = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    return fail(QStringLiteral("cannot read %1: %2").arg(input, in.errorString()), 1);
  }

  std::vector<tonestaff::WorksheetRow> rows;
  try {
    const auto refiner = ChoiceRefiner(tonestaff::EmbeddedTables(standard), standard);
    rows = tonestaff::LayoutWorksheet(tonestaff::EmbeddedTables(standard),
                                      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), spoken,
                                      refiner.get());
  } catch (const tonestaff::EncodingError&) {
    return fail(QStringLiteral("%1: not valid UTF-8").arg(input == QLatin1String("-") ? QStringLiteral("standard input") : input), 1);
  } catch (const std::exception& e) {
    return fail(QString::fromStdString(e.what()), 1);
  }
  options.title = title ? *title
                        : input == QLatin1String("-") ? QStringLiteral("Worksheet") : QFileInfo(input).fileName();
  const WorksheetDocument document(std::move(rows), options);
  QString error;
  if (!WriteWorksheetPdf(document, output, &error)) return fail(error, 1);
  return 0;
}
