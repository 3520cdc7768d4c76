// SPDX-License-Identifier: GPL-3.0-or-later
// Worksheets: a whole text on A4 or Letter pages, in rows of slots as wide
// as the page, drawn as the window draws its slots (scaled to the sheet's
// size), with a title line, the date and page numbers. The practice variant
// leaves the strips (with writing lines) and staffs empty for the learner
// and ends with an answer key. Pages go to any paged device: a PDF writer or
// a printer.
//
// A text of any size is read a line at a time: once to count the pages, then
// again as each page is painted, and once more for the key, so memory does
// not grow with the text and pages reach the device as they are laid out.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QPageSize>
#include <QString>

#include "engine/display/display.h"
#include "engine/reading/tables.h"
#include "engine/display/worksheet.h"

class QPagedPaintDevice;

enum class Paper { A4, Letter };

// How big the slots are: Large is the window's own size; Medium (the
// default) and Small fit more to a page and stay legible on paper.
enum class SheetSize { Small, Medium, Large };

struct WorksheetOptions {
  QString title;
  // How the strips write a reading (pinyin or Zhuyin), as in the window. On
  // paper the tone mark is always placed the standard way.
  tonestaff::StripOptions strip;
  QDate date = QDate::currentDate();
  Paper paper = Paper::A4;
  SheetSize size = SheetSize::Medium;
  bool practice = false;
  bool spoken = false;  // the tones as they are said
  // The stage after the walk (the user's words, context rules); it must
  // outlive the document. None: the bare walk.
  const tonestaff::Refiner* refiner = nullptr;
};

// The worksheet's text, opened afresh for each pass over it.
using WorksheetText = std::function<std::unique_ptr<std::istream>()>;
WorksheetText WorksheetTextOf(std::string utf8);
WorksheetText WorksheetTextFile(std::string path);

// Called as each page is done: pages done so far, and of how many.
using WorksheetProgress = std::function<void(std::size_t page, std::size_t pages)>;

class WorksheetDocument {
 public:
  // Reads the text once to count its rows. `tables` must outlive the document.
  WorksheetDocument(const tonestaff::Tables& tables, WorksheetText text, WorksheetOptions options);

  static std::size_t SlotsPerRow(Paper paper, SheetSize size);
  static std::size_t RowsPerPage(Paper paper, SheetSize size, bool practice);
  std::size_t SheetPages() const;  // the rows' pages
  std::size_t KeyPages() const;    // the answer key's (practice only)
  std::size_t PageCount() const { return SheetPages() + KeyPages(); }
  std::size_t RowCount() const { return rows_; }
  // Lines of the text left out because they are not UTF-8 (1-based).
  const std::vector<std::size_t>& BadLines() const { return badLines_; }
  const WorksheetOptions& options() const { return options_; }

  // Paints every page onto a device whose paper the caller has set to
  // PageSize() in portrait. False when the device cannot be painted on or
  // the text cannot be read again.
  bool Paint(QPagedPaintDevice& device, const WorksheetProgress& progress = {}) const;
  QPageSize PageSize() const;

 private:
  std::size_t KeyLinesPerPage() const;
  // Reads the text again; false when it cannot be opened.
  bool ForEachRow(const std::function<void(tonestaff::WorksheetRow&&)>& row) const;
  // Reads the text again a page of `perPage` rows at a time; a text without
  // rows still makes one (empty) page. False when it cannot be opened.
  bool ForEachPage(std::size_t perPage,
                   const std::function<void(const std::vector<tonestaff::WorksheetRow>&)>& page) const;

  const tonestaff::Tables& tables_;
  WorksheetText text_;
  WorksheetOptions options_;
  std::size_t rows_ = 0;
  std::vector<std::size_t> badLines_;
};

// Writes the document as a PDF with text a viewer can search, a page at a
// time, through the engine's whole-file writer. False with a message when
// the file cannot be written; a failed write leaves the earlier file.
bool WriteWorksheetPdf(const WorksheetDocument& document, const QString& file, QString* error,
                       const WorksheetProgress& progress = {});

// The window program's side of `tonestaff-cli worksheet`:
//   --worksheet OUT.pdf [--practice] [--title T] [--paper a4|letter]
//               [--size small|medium|large] [--standard tw|cn] [--spoken]
//               [--zhuyin] FILE|-
// Messages go to standard error, progress too; gives the exit status.
int RunWorksheetCommand(const QStringList& args);
