// tonestaff: the window. `tonestaff --render FILE.png TEXT...` saves a picture
// of the window after TEXT was typed and Enter pressed, without showing it.
// `tonestaff --quit-after-first-frame` ends once the window has painted, for
// timing the start. `tonestaff --render-judged FILE.png RECORDING.wav VOICE.json
// TEXT...` saves the whole window with the recording judged against TEXT.
#include <iostream>
#include <string_view>

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include "mcmain/main_window.h"
#include "mcmain/mcmain.h"
#include "mcmain/record_feature.h"

int main(int argc, char** argv) {
  const bool render = argc >= 2 && (std::string_view(argv[1]) == "--render" || std::string_view(argv[1]) == "--render-judged");
  if (render) {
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

  if (render && std::string_view(argv[1]) == "--render") {
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
      std::cerr << "usage: tonestaff --render FILE.png TEXT...\n";
      return 2;
    }
    return RenderWindowPicture(args.at(2), args.mid(3).join(QLatin1Char(' ')));
  }

  if (argc >= 2 && std::string_view(argv[1]) == "--render-judged") {
    const QStringList args = QApplication::arguments();
    if (args.size() < 6) {
      std::cerr << "usage: tonestaff --render-judged FILE.png RECORDING.wav VOICE.json|\"\" TEXT...\n";
      return 2;
    }
    return RenderJudgedPicture(args.at(2), args.at(3), args.at(4), args.mid(5).join(QLatin1Char(' ')));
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
