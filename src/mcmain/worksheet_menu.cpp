// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/worksheet_menu.h"

#include <optional>
#include <string>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "engine/cp950.h"
#include "engine/worksheet.h"
#include "mcmain/main_window.h"
#include "mcmain/worksheet_document.h"

namespace {

enum class Source { Line, File };

Paper LocalPaper() {
  const auto system = QLocale().measurementSystem();
  return system == QLocale::ImperialUSSystem ? Paper::Letter : Paper::A4;
}

class WorksheetCommands : public QObject {
 public:
  explicit WorksheetCommands(MainWindow& window) : QObject(&window), window_(window) {}

  QAction* practice = nullptr;

  // The worksheet of the current line or of a text file the user picks;
  // nothing when the user cancels or the file cannot be read.
  std::optional<WorksheetDocument> Document(Source source, Paper paper) {
    WorksheetOptions options;
    options.paper = paper;
    options.practice = practice->isChecked();
    // The strip as the window draws it now: pinyin or Zhuyin, its tone marks.
    options.strip = window_.form().Display().painter().Options();
    std::string utf8;
    if (source == Source::Line) {
      if (window_.form().InputText().empty()) {
        Error(QObject::tr("Type a line and press Enter first."));
        return std::nullopt;
      }
      utf8 = tonestaff::Cp950ToUtf8(window_.form().InputText());
      options.title = QString::fromStdString(utf8);
    } else {
      const QString name = QFileDialog::getOpenFileName(&window_, QObject::tr("Text for a worksheet"), QString(),
                                                        QObject::tr("Text files (*.txt);;All files (*)"));
      if (name.isEmpty()) return std::nullopt;
      QFile in(name);
      if (!in.open(QIODevice::ReadOnly)) {
        Error(QObject::tr("Cannot open %1: %2").arg(name, in.errorString()));
        return std::nullopt;
      }
      const QByteArray bytes = in.readAll();
      utf8.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      options.title = QFileInfo(name).fileName();
    }
    try {
      return WorksheetDocument(tonestaff::LayoutWorksheet(window_.form().CurrentTables(), utf8, false, window_.form().CurrentRefiner()), options);
    } catch (const tonestaff::EncodingError&) {
      Error(QObject::tr("The file is not UTF-8 text."));
    } catch (const std::exception& e) {
      Error(QString::fromStdString(e.what()));
    }
    return std::nullopt;
  }

  void SavePdf(Source source) {
    const auto document = Document(source, LocalPaper());
    if (!document) return;
    const QString file = QFileDialog::getSaveFileName(&window_, QObject::tr("Save worksheet"),
                                                      QStringLiteral("worksheet.pdf"),
                                                      QObject::tr("PDF files (*.pdf)"));
    if (file.isEmpty()) return;
    QString error;
    if (!WriteWorksheetPdf(*document, file, &error)) {
      Error(error);
      return;
    }
    window_.showStatus(QObject::tr("Worksheet saved: %1 (%n page(s))", nullptr, static_cast<int>(document->PageCount()))
                           .arg(QFileInfo(file).fileName()),
                       5000);
  }

  void Print(Source source, bool preview) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(LocalPaper() == Paper::Letter ? QPageSize::Letter : QPageSize::A4));
    const auto paperOf = [&printer] {
      return printer.pageLayout().pageSize().id() == QPageSize::Letter ? Paper::Letter : Paper::A4;
    };
    auto document = Document(source, paperOf());
    if (!document) return;
    auto paint = [&](QPrinter* device) {
      // The pages are laid out for the whole sheet; the printer's own
      // margins are the page's margins.
      device->setFullPage(true);
      device->setPageOrientation(QPageLayout::Portrait);
      WorksheetOptions options = document->options();
      if (options.paper != paperOf()) {
        options.paper = paperOf();
        auto rows = document->Rows();
        document.emplace(std::move(rows), options);
      }
      device->setPageSize(document->PageSize());
      if (!document->Paint(*device)) Error(QObject::tr("The printer could not be used."));
    };
    if (preview) {
      QPrintPreviewDialog dialog(&printer, &window_);
      QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, paint);
      dialog.exec();
      return;
    }
    QPrintDialog dialog(&printer, &window_);
    dialog.setWindowTitle(QObject::tr("Print worksheet"));
    if (dialog.exec() != QDialog::Accepted) return;
    paint(&printer);
    window_.showStatus(QObject::tr("Worksheet sent to the printer"), 5000);
  }

 private:
  void Error(const QString& message) {
    QMessageBox::warning(&window_, QObject::tr("Worksheet"), message);
  }

  MainWindow& window_;
};

}  // namespace

void InstallWorksheetMenu(MainWindow& window) {
  auto* commands = new WorksheetCommands(window);
  QMenu* file = window.fileMenu();
  QAction* before = file->actions().isEmpty() ? nullptr : file->actions().constLast();  // above Quit
  QMenu* menu = new QMenu(QObject::tr("&Worksheet"), file);
  menu->setObjectName(QStringLiteral("worksheetMenu"));
  file->insertMenu(before, menu);
  file->insertSeparator(before);

  auto add = [&](const QString& text, const char* keys, const char* name, auto handler) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(QObject::tr(keys)));
    QObject::connect(action, &QAction::triggered, commands, handler);
    return action;
  };
  add(QObject::tr("Save Line as &PDF..."), "Ctrl+E", "actionWorksheetLinePdf",
      [commands] { commands->SavePdf(Source::Line); });
  add(QObject::tr("Save Text File as P&DF..."), "Ctrl+Shift+E", "actionWorksheetFilePdf",
      [commands] { commands->SavePdf(Source::File); });
  menu->addSeparator();
  add(QObject::tr("P&rint Line..."), "Ctrl+P", "actionWorksheetLinePrint",
      [commands] { commands->Print(Source::Line, false); });
  add(QObject::tr("Print &Text File..."), "Ctrl+Shift+F", "actionWorksheetFilePrint",
      [commands] { commands->Print(Source::File, false); });
  add(QObject::tr("Print Pre&view of Line..."), "Ctrl+Alt+P", "actionWorksheetLinePreview",
      [commands] { commands->Print(Source::Line, true); });
  add(QObject::tr("Print Previe&w of Text File..."), "Ctrl+Alt+F", "actionWorksheetFilePreview",
      [commands] { commands->Print(Source::File, true); });
  menu->addSeparator();
  commands->practice = menu->addAction(QObject::tr("P&ractice: Empty Strips and Staffs, Answer Key"));
  commands->practice->setObjectName(QStringLiteral("actionWorksheetPractice"));
  commands->practice->setShortcut(QKeySequence(QObject::tr("Ctrl+Shift+W")));
  commands->practice->setCheckable(true);
}
