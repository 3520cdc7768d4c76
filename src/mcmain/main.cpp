// tonestaff: the window. `tonestaff --render FILE.png TEXT...` saves a picture
// of the window after TEXT was typed and Enter pressed, without showing it.
// `tonestaff --worksheet OUT.pdf [OPTIONS] FILE|-` writes a worksheet for
// tonestaff-cli (see worksheet_document.h).
// `tonestaff --version` prints the version.
// `tonestaff --quit-after-first-frame` ends once the window has painted, for
// timing the start.
#include <iostream>
#include <string_view>

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include "mcmain/main_window.h"
#include "mcmain/mcmain.h"
#include "mcmain/worksheet_document.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "tonestaff " TONESTAFF_VERSION "\n";
    return 0;
  }
  const bool render = argc >= 2 && std::string_view(argv[1]) == "--render";
  const bool worksheet = argc >= 2 && std::string_view(argv[1]) == "--worksheet";
  if (render || worksheet) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen, Qt's warnings about the missing desktop session are noise;
    // the picture's own errors are printed by the window's reporter.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << '\n';
    });
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tonestaff"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tonestaff"));

  if (worksheet) {
    InstallFontSubstitutions();
    return RunWorksheetCommand(QApplication::arguments().mid(2));
  }
  if (render) {
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
      std::cerr << "usage: tonestaff --render FILE.png TEXT...\n";
      return 2;
    }
    return RenderWindowPicture(args.at(2), args.mid(3).join(QLatin1Char(' ')));
  }

  MainWindow form;
  Form1 = &form.form();
  if (argc >= 2 && std::string_view(argv[1]) == "--quit-after-first-frame") {
    // Quits from the event loop once the first paint has been handled.
    struct FirstFrame : QObject {
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
      }
    };
    form.installEventFilter(new FirstFrame);
  }
  form.show();
  return QApplication::exec();
}
