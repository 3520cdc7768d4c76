// SPDX-License-Identifier: GPL-3.0-or-later
// Worksheets: a whole text on A4 or Letter pages, in rows of six slots drawn
// as the window draws them, with a title line, the date and page numbers.
// The practice variant leaves the strips and staffs empty for the learner
// and ends with an answer key. Pages go to any paged device: a PDF writer
// or a printer.
#pragma once

#include <cstddef>
#include <vector>

#include <QDate>
#include <QPageSize>
#include <QString>

#include "engine/display.h"
#include "engine/worksheet.h"

class QPagedPaintDevice;

enum class Paper { A4, Letter };

struct WorksheetOptions {
  QString title;
  // How the strips write a reading (Zhuyin, standard tone marks), as in the window.
  tonestaff::StripOptions strip;
  QDate date = QDate::currentDate();
  Paper paper = Paper::A4;
  bool practice = false;
};

class WorksheetDocument {
 public:
  WorksheetDocument(std::vector<tonestaff::WorksheetRow> rows, WorksheetOptions options);

  std::size_t RowsPerPage() const;
  std::size_t SheetPages() const;  // the rows' pages
  std::size_t KeyPages() const;    // the answer key's (practice only)
  std::size_t PageCount() const { return SheetPages() + KeyPages(); }
  const WorksheetOptions& options() const { return options_; }
  const std::vector<tonestaff::WorksheetRow>& Rows() const { return rows_; }

  // Paints every page onto a device whose paper the caller has set to
  // PageSize() in portrait. False when the device cannot be painted on.
  bool Paint(QPagedPaintDevice& device) const;
  QPageSize PageSize() const;

 private:
  std::size_t KeyLinesPerPage() const;

  std::vector<tonestaff::WorksheetRow> rows_;
  WorksheetOptions options_;
};

// Writes the document as a PDF with text a viewer can search. False with a
// message when the file cannot be written; a failed write leaves no file.
bool WriteWorksheetPdf(const WorksheetDocument& document, const QString& file, QString* error);

// The window program's side of `tonestaff-cli worksheet`:
//   --worksheet OUT.pdf [--practice] [--title T] [--paper a4|letter]
//               [--standard tw|cn] [--spoken] [--zhuyin] FILE|-
// Messages go to standard error; gives the exit status.
int RunWorksheetCommand(const QStringList& args);
