// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/worksheet_menu.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QThread>

#include "engine/text/cp950.h"
#include "mcmain/feature_host.h"

namespace {

// Which text a command lays out: the session's current line, or a text file the user picks.
enum class Source { Line, File };

// Letter only where the locale measures in US imperial units, A4 everywhere else; it is each
// worksheet's starting paper until a printer dialog chooses one.
Paper LocalPaper() {
  const auto system = QLocale().measurementSystem();
  return system == QLocale::ImperialUSSystem ? Paper::Letter : Paper::A4;
}

// Letter only when the printer's page size is Letter; every other size, Legal included, is laid
// out as A4.
Paper PaperOf(const QPrinter& printer) {
  return printer.pageLayout().pageSize().id() == QPageSize::Letter ? Paper::Letter : Paper::A4;
}

// Only exactly one page takes the singular; zero reads "0 pages".
QString PagesText(std::size_t pages) {
  return pages == 1 ? QObject::tr("1 page") : QObject::tr("%1 pages").arg(pages);
}

QString LeftOutText(const WorksheetDocument& document) {
  QStringList lines;
  for (const std::size_t line : document.BadLines()) lines << QString::number(line);
  return QObject::tr("lines left out, not UTF-8: %1").arg(lines.join(QStringLiteral(", ")));
}

// Lays out and writes a worksheet on a worker thread. `write` gets the
// document and a progress callback and gives an error message or nothing;
// `done` phrases the outcome for the status line.
QThread* RunWorksheetJob(FeatureHost& host, std::function<WorksheetDocument()> make,
                         std::function<std::optional<QString>(const WorksheetDocument&, const WorksheetProgress&)> write,
                         std::function<QString(const WorksheetDocument&)> done) {
  // A guarded pointer, so that the queued status updates and the finished handler skip showStatus
  // once the host is gone.
  QPointer<FeatureHost> target(&host);
  host.showStatus(QObject::tr("Laying out the worksheet…"));
  // The busy cursor pushed here is popped once by the finished handler.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  // Shared between the worker, which writes the outcome, and the finished handler on the GUI
  // thread, which reads it after the thread has ended.
  auto message = std::make_shared<QString>();
  auto* thread = QThread::create([target, make = std::move(make), write = std::move(write), done = std::move(done),
                                  message] {
    // Layout also runs on the worker, so everything `make` captures by reference must outlive the
    // thread.
    const WorksheetDocument document = make();
    using Clock = std::chrono::steady_clock;
    // Set a second in the past, so that the first progress call always posts.
    auto last = Clock::now() - std::chrono::seconds(1);
    const WorksheetProgress progress = [&](std::size_t page, std::size_t pages) {
      const auto now = Clock::now();
      // At most one update each 250 ms, but the last page (page == pages) always posts: for 12
      // pages, the status line always ends at "page 12 of 12".
      if (now - last < std::chrono::milliseconds(250) && page < pages) return;
      last = now;
      // The queued call runs on the target's thread, so showStatus is never called from the
      // worker.
      QMetaObject::invokeMethod(
          target.data(),
          [target, page, pages] {
            // Checked again on the GUI thread, because the host may be destroyed between posting
            // and running.
            if (target) target->showStatus(QObject::tr("Writing the worksheet: page %1 of %2").arg(page).arg(pages));
          },
          Qt::QueuedConnection);
    };
    // An error from `write` replaces the success text from `done`.
    const auto error = write(document, progress);
    *message = error ? *error : done(document);
    // The left-out lines are added only on success, e.g. "Worksheet saved: a.pdf (3 pages); lines
    // left out, not UTF-8: 5".
    if (!error && !document.BadLines().empty()) *message += QStringLiteral("; ") + LeftOutText(document);
  });
  // With the host as context, this runs on the GUI thread; the outcome stays for 10 seconds.
  QObject::connect(thread, &QThread::finished, &host, [target, message] {
    QApplication::restoreOverrideCursor();
    if (target) target->showStatus(*message, 10000);
  });
  // The thread deletes itself after finishing, so the returned pointer is valid only until then.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  return thread;
}

// Parented to the host, so it lives as long as the menu actions that call it.
class WorksheetCommands : public QObject {
 public:
  explicit WorksheetCommands(FeatureHost& host) : QObject(&host), host_(host) {}

  // Set by InstallWorksheetMenu; Choose dereferences both, so they must be set before any action
  // fires.
  QAction* practice = nullptr;
  QActionGroup* sizes = nullptr;

  // The text and options of a worksheet of the current line or of a text
  // file the user picks; nothing when the user cancels.
  std::optional<std::pair<WorksheetText, WorksheetOptions>> Choose(Source source) {
    WorksheetOptions options;
    options.paper = LocalPaper();
    options.practice = practice->isChecked();
    // The checked size action carries its SheetSize as an int in its data; the group starts with
    // Medium checked.
    options.size = static_cast<SheetSize>(sizes->checkedAction()->data().toInt());
    // The strip as the window draws it now: pinyin or Zhuyin.
    options.strip = host_.stripOptions();
    // The readings the window shows: the user's words and the context rules.
    options.refiner = host_.session().refiner();
    if (source == Source::Line) {
      // The session text is CP950; it is turned into UTF-8 for both the title and the worksheet
      // text.
      if (host_.session().Text().empty()) {
        Error(QObject::tr("Type a line and press Enter first."));
        return std::nullopt;
      }
      std::string utf8 = tonestaff::Cp950ToUtf8(host_.session().Text());
      options.title = QString::fromStdString(utf8);
      return std::make_pair(WorksheetTextOf(std::move(utf8)), options);
    }
    const QString name = QFileDialog::getOpenFileName(host_.dialogParent(), QObject::tr("Text for a worksheet"), QString(),
                                                      QObject::tr("Text files (*.txt);;All files (*)"));
    if (name.isEmpty()) return std::nullopt;
    // Opened only to report an unreadable file now, in a dialog; the QFile closes at scope end,
    // and the worksheet reads the file by name later.
    QFile in(name);
    if (!in.open(QIODevice::ReadOnly)) {
      Error(QObject::tr("Cannot open %1: %2").arg(name, in.errorString()));
      return std::nullopt;
    }
    options.title = QFileInfo(name).fileName();
    return std::make_pair(WorksheetTextFile(name.toStdString()), options);
  }

  // Both dialogs are answered on the GUI thread before any work moves to the worker.
  void SavePdf(Source source) {
    auto chosen = Choose(source);
    if (!chosen) return;
    const QString file = QFileDialog::getSaveFileName(host_.dialogParent(), QObject::tr("Save worksheet"),
                                                      QStringLiteral("worksheet.pdf"),
                                                      QObject::tr("PDF files (*.pdf)"));
    if (file.isEmpty()) return;
    WriteWorksheetInBackground(host_, std::move(chosen->first), std::move(chosen->second), file);
  }

  void Print(Source source, bool preview) {
    auto chosen = Choose(source);
    if (!chosen) return;
    // Shared because the worker paints to it after Print returns; the write lambda keeps a copy
    // alive.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(chosen->second.paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4));
    // The layout lambdas hold this reference on the worker, so the host's tables must outlive the
    // job.
    const tonestaff::Tables& tables = host_.tables();
    // The pages are laid out for the whole sheet; the printer's own margins
    // are the page's margins.
    auto prepare = [](QPrinter& device, const WorksheetDocument& document) {
      device.setFullPage(true);
      device.setPageOrientation(QPageLayout::Portrait);
      device.setPageSize(document.PageSize());
    };
    if (preview) {
      // Qt's preview asks for its pages on the GUI thread, in its own dialog.
      QPrintPreviewDialog dialog(printer.get(), host_.dialogParent());
      // Each repaint lays out again with the paper the preview's printer has now, so a paper
      // change in the preview gives a new layout; the captures by reference are used only while
      // exec() runs here.
      QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* device) {
        WorksheetOptions options = chosen->second;
        options.paper = PaperOf(*device);
        const WorksheetDocument document(tables, chosen->first, options);
        prepare(*device, document);
        if (!document.Paint(*device)) Error(QObject::tr("The printer could not be used."));
      });
      dialog.exec();
      return;
    }
    QPrintDialog dialog(printer.get(), host_.dialogParent());
    dialog.setWindowTitle(QObject::tr("Print worksheet"));
    // A cancelled dialog starts no job.
    if (dialog.exec() != QDialog::Accepted) return;
    WorksheetOptions options = chosen->second;
    // Read after the dialog, so the page size chosen there picks Letter or A4.
    options.paper = PaperOf(*printer);
    // The text and options are copied into the layout lambda; the returned thread is not kept.
    RunWorksheetJob(
        host_, [&tables, text = chosen->first, options] { return WorksheetDocument(tables, text, options); },
        [printer, prepare](const WorksheetDocument& document, const WorksheetProgress& progress) -> std::optional<QString> {
          prepare(*printer, document);
          if (!document.Paint(*printer, progress)) return QObject::tr("The printer could not be used.");
          return std::nullopt;
        },
        [](const WorksheetDocument& document) {
          return QObject::tr("Worksheet sent to the printer (%1)").arg(PagesText(document.PageCount()));
        });
  }

 private:
  // A modal warning over the host's dialog parent.
  void Error(const QString& message) { QMessageBox::warning(host_.dialogParent(), QObject::tr("Worksheet"), message); }

  FeatureHost& host_;
};

}  // namespace

QThread* WriteWorksheetInBackground(FeatureHost& host, WorksheetText text, WorksheetOptions options,
                                    const QString& file) {
  const tonestaff::Tables& tables = host.tables();
  return RunWorksheetJob(
      host, [&tables, text = std::move(text), options] { return WorksheetDocument(tables, text, options); },
      [file](const WorksheetDocument& document, const WorksheetProgress& progress) -> std::optional<QString> {
        QString error;
        // The text WriteWorksheetPdf fills in becomes the status message.
        if (!WriteWorksheetPdf(document, file, &error, progress)) return error;
        return std::nullopt;
      },
      [file](const WorksheetDocument& document) {
        return QObject::tr("Worksheet saved: %1 (%2)").arg(QFileInfo(file).fileName(), PagesText(document.PageCount()));
      });
}

void InstallWorksheetMenu(FeatureHost& host) {
  auto* commands = new WorksheetCommands(host);
  QMenu* file = host.fileMenu();
  // The submenu and a separator go above the File menu's last action; when the menu is empty,
  // `before` is null and both are appended.
  QAction* before = file->actions().isEmpty() ? nullptr : file->actions().constLast();  // above Quit
  QMenu* menu = new QMenu(QObject::tr("&Worksheet"), file);
  menu->setObjectName(QStringLiteral("worksheetMenu"));
  file->insertMenu(before, menu);
  file->insertSeparator(before);

  // The key text goes through tr, so a translation can change the shortcut.
  auto add = [&](const QString& text, const char* keys, const char* name, auto handler) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(QKeySequence(QObject::tr(keys)));
    // With `commands` as context, each connection lasts as long as the command object.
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
  menu->addSeparator();
  // An action group is exclusive by default, so exactly one size stays checked.
  commands->sizes = new QActionGroup(menu);
  const std::pair<QString, SheetSize> sizes[] = {{QObject::tr("&Small Slots"), SheetSize::Small},
                                                 {QObject::tr("&Medium Slots"), SheetSize::Medium},
                                                 {QObject::tr("&Large Slots (the Window's Size)"), SheetSize::Large}};
  for (const auto& [text, size] : sizes) {
    QAction* action = menu->addAction(text);
    action->setCheckable(true);
    // Read back in Choose with a static_cast to SheetSize.
    action->setData(static_cast<int>(size));
    action->setChecked(size == SheetSize::Medium);
    commands->sizes->addAction(action);
  }
}
