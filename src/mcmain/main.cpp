// SPDX-License-Identifier: GPL-3.0-or-later
// tonestaff: the window. `tonestaff --render FILE.png TEXT...` saves a picture
// of the window after TEXT was typed and Enter pressed, without showing it.
// `tonestaff --worksheet OUT.pdf [OPTIONS] FILE|-` writes a worksheet for
// tonestaff-cli (see worksheet_document.h).
// `tonestaff --version` prints the version.
// `tonestaff --quit-after-first-frame` ends once the window has painted, for
// timing the start. `tonestaff --render-judged FILE.png RECORDING.wav VOICE.json
// TEXT...` saves the whole window with the recording judged against TEXT.
#include <iostream>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "mcmain/learner.h"
#include "mcmain/main_window.h"
#include "mcmain/mcmain.h"
#include "mcmain/reading_choice.h"
#include "mcmain/record_feature.h"
#include "mcmain/settings.h"
#include "mcmain/worksheet_document.h"
#include "engine/reading/line_session.h"
#include <optional>

namespace {

// The client area alone after the text was entered, as `render` draws it:
// pixel for pixel the window's, with the options of the call.
int RenderFormPicture(const JudgedPicture& picture) {
  const tonestaff::Standard standard = picture.standard;
  std::optional<tonestaff::LineSession> session;
  auto prepare = [&](TForm1& form) {
    if (standard != tonestaff::Standard::Taiwan) {
      form.SetTableSource([standard]() -> const tonestaff::Tables& { return tonestaff::EmbeddedTables(standard); });
      form.FollowStandard(standard);
    }
    form.Display().painter().SetOptions({picture.zhuyin, false});
    if (picture.s2t) form.InputFilter = [](const QString& typed) { return ConvertS2T(typed); };
    // The session reads the whole line for a later page.
    session.emplace(form.CurrentTables());
    form.SetSession(&*session);
  };
  auto finish = [&](TForm1& form) {
    form.SetSession(nullptr);
    if (picture.page > session->PageCount()) {
      std::cerr << "tonestaff: the line has " << session->PageCount() << " page(s), not " << picture.page << '\n';
      return false;
    }
    if (picture.page > 1) {
      session->SetPage(picture.page - 1);
      form.Display().ShowReadings(session->PageReadings(false));
    }
    return true;
  };
  return RenderWindowPicture(picture.file, picture.text, prepare, finish);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "tonestaff " TONESTAFF_VERSION "\n";
    return 0;
  }
  const bool render = argc >= 2 && std::string_view(argv[1]) == "--render";
  const bool worksheet = argc >= 2 && std::string_view(argv[1]) == "--worksheet";
  const bool judged = argc >= 2 && std::string_view(argv[1]) == "--render-judged";
  // The command line's choice of words and rules comes right after the mode
  // option; it is taken out so that the rest reads as before.
  std::vector<char*> kept(argv, argv + argc);
  if (render || worksheet || judged) {
    QStringList options;
    for (int i = 1; i < argc; ++i) options << QString::fromUtf8(argv[i]);
    const qsizetype before = options.size();
    QString problem;
    if (!TakeReadingOptions(options, &problem)) {
      std::cerr << "tonestaff: " << problem.toStdString() << '\n';
      return 2;
    }
    kept.erase(kept.begin() + 2, kept.begin() + 2 + (before - options.size()));
    argc = static_cast<int>(kept.size());
    kept.push_back(nullptr);
    argv = kept.data();
  } else {
    ProcessReadingChoice().userList = true;
  }
  if (render || worksheet || judged) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen, Qt's warnings about the missing desktop session are noise;
    // the picture's own errors are printed by the window's reporter.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
      if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << message.toStdString() << '\n';
    });
  }

  // A picture's words are all this program's own: the toolkit sees only the
  // program's name, so that text such as "-platform xcb" stays text.
  int toolkitArgc = render || judged ? 1 : argc;
  QApplication app(toolkitArgc, argv);
  QApplication::setApplicationName(QStringLiteral("tonestaff"));
  QApplication::setApplicationVersion(QStringLiteral(TONESTAFF_VERSION));
  settings::UseSettingsFolder();
  QGuiApplication::setDesktopFileName(QStringLiteral("tonestaff"));

  if (worksheet) {
    InstallFontSubstitutions();
    return RunWorksheetCommand(QApplication::arguments().mid(2));
  }
  if (render || judged) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromUtf8(argv[i]);
    const qsizetype files = render ? 1 : 3;  // FILE.png, or FILE.png RECORDING.wav VOICE.json
    if (args.size() < 2 + files) {
      std::cerr << (render ? "usage: tonestaff --render FILE.png [--zhuyin] [--s2t] [--page N] [--standard tw|cn] -- TEXT...\n"
                           : "usage: tonestaff --render-judged FILE.png RECORDING.wav VOICE.json|\"\" [OPTIONS] -- TEXT...\n");
      return 2;
    }
    // Options between the files and "--" ask for more than the default
    // picture; without "--" every word after the files is text.
    JudgedPicture picture;
    picture.file = args.at(2);
    if (judged) {
      picture.wav = args.at(3);
      picture.voice = args.at(4);
    }
    qsizetype text = 2 + files;
    if (args.mid(text).contains(QStringLiteral("--"))) {
      for (; text < args.size() && args.at(text) != QStringLiteral("--"); ++text) {
        const QString& option = args.at(text);
        if (option == QStringLiteral("--zhuyin")) {
          picture.zhuyin = true;
        } else if (option == QStringLiteral("--s2t")) {
          picture.s2t = true;
        } else if (option == QStringLiteral("--page") && text + 1 < args.size()) {
          picture.page = args.at(++text).toInt();
        } else if (option == QStringLiteral("--standard") && text + 1 < args.size()) {
          const auto parsed = tonestaff::ParseStandard(args.at(++text).toStdString());
          if (!parsed) {
            std::cerr << "tonestaff: unknown reading standard\n";
            return 2;
          }
          picture.standard = *parsed;
        } else {
          std::cerr << "tonestaff: unknown render option " << option.toStdString() << '\n';
          return 2;
        }
      }
      ++text;  // past "--"
    }
    picture.text = args.mid(text).join(QLatin1Char(' '));
    if (judged) return RenderJudgedPicture(picture);
    return RenderFormPicture(picture);
  }

  // Menus and messages in the user's language where a translation exists.
  QTranslator translator;
  if (translator.load(QLocale(), QStringLiteral("tonestaff"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
    QApplication::installTranslator(&translator);
  }

  // Settings an earlier version left elsewhere move when the window opens.
  const QString moveProblem = settings::MigrateOldSettings();
  MainWindow form;
  if (!moveProblem.isEmpty()) {
    std::cerr << "tonestaff: " << moveProblem.toStdString() << '\n';
    form.showStatus(moveProblem);
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--quit-after-first-frame") {
    // Quits from the event loop once the first paint has been handled.
    struct FirstFrame : QObject {
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
      }
    };
    auto* firstFrame = new FirstFrame;
    firstFrame->setParent(&form);  // goes with the window
    form.installEventFilter(firstFrame);
  }
  form.show();
  return QApplication::exec();
}
