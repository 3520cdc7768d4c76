// SPDX-License-Identifier: GPL-3.0-or-later
// One settings folder, the old file moved only by the window, a failed save
// said in the status line, and the version in Help → About. Every test has
// configuration and data folders of its own.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "mcmain/main_window.h"
#include "mcmain/settings.h"
#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::Q;

// Private XDG folders for this process, given back afterwards.
class PrivateFolders {
 public:
  PrivateFolders() : config_(qgetenv("XDG_CONFIG_HOME")), data_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    // QSettings reads $XDG_CONFIG_HOME once per process; the programs the
    // tests start read it afresh.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
  }
  // Restores both XDG variables and points QSettings back at the saved config folder, so later
  // tests in the same process do not write into this object's temporary directory, which goes away
  // with it.
  ~PrivateFolders() {
    qputenv("XDG_CONFIG_HOME", config_);
    qputenv("XDG_DATA_HOME", data_);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(config_));
  }
  // Built from the system environment at the time of the call, so it carries the private XDG
  // folders the constructor set; the offscreen platform lets the started programs run without a
  // display.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
  }
  // Joins a relative name onto the temporary directory, e.g.
  // Path("config/tonestaff/tonestaff.conf") is that file inside the private config folder.
  QString Path(const QString& name) const { return dir.filePath(name); }
  QTemporaryDir dir;

 private:
  QByteArray config_, data_;
};

// Gives -1 when the program has not finished within 60 seconds or could not be started, otherwise
// its exit code; standard output is read only after it ended, and only when out is given.
int RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* out = nullptr) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) return -1;
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
  return p.exitCode();
}

// Makes the parent folders first; an ASSERT in this void helper returns only from the helper, so
// the calling test runs on after a failed write.
void WriteFile(const QString& path, const QByteArray& text) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(Settings, TheOldFileMovesOnceWhenTheWindowOpensNeverForAPictureOrWorksheet) {
  PrivateFolders folders;
  const QString old = folders.Path(QStringLiteral("config/Unknown Organization/tonestaff.conf"));
  const QString now = folders.Path(QStringLiteral("config/tonestaff/tonestaff.conf"));
  WriteFile(old, "[sound]\nsource=hum\n");
  const QProcessEnvironment env = folders.Environment();

  // The command-line render and worksheet runs come first and must leave the old file in place;
  // only the window start further down is expected to move it.
  ASSERT_EQ(RunProgram(QStringLiteral(CLI_PATH), {QStringLiteral("render"), Q("你好"), QStringLiteral("-o"), folders.Path(QStringLiteral("a.png"))}, env), 0);
  WriteFile(folders.Path(QStringLiteral("text.txt")), "你好\n");
  ASSERT_EQ(RunProgram(QStringLiteral(CLI_PATH), {QStringLiteral("worksheet"), folders.Path(QStringLiteral("text.txt")),
                                          QStringLiteral("-o"), folders.Path(QStringLiteral("w.pdf"))}, env), 0);
  EXPECT_TRUE(QFile::exists(old)) << "a picture or a worksheet moved the settings";
  EXPECT_FALSE(QFile::exists(now));

  ASSERT_EQ(RunProgram(QStringLiteral(TONESTAFF_PATH), {QStringLiteral("--quit-after-first-frame")}, env), 0);
  EXPECT_FALSE(QFile::exists(old));
  ASSERT_TRUE(QFile::exists(now));
  EXPECT_EQ(QSettings(now, QSettings::IniFormat).value(QStringLiteral("sound/source")).toString(), QStringLiteral("hum"));

  // Once: a later old file does not replace the settings in use.
  WriteFile(old, "[sound]\nsource=speech\n");
  // A second window start with a fresh old file holding "speech" must keep "hum", so the move
  // happens once and the old file does not override the file in use.
  ASSERT_EQ(RunProgram(QStringLiteral(TONESTAFF_PATH), {QStringLiteral("--quit-after-first-frame")}, env), 0);
  EXPECT_EQ(QSettings(now, QSettings::IniFormat).value(QStringLiteral("sound/source")).toString(), QStringLiteral("hum"));
  // The data folder is where it was.
  EXPECT_FALSE(QFile::exists(folders.Path(QStringLiteral("data/tonestaff/tonestaff"))));
}

TEST(Settings, TheWindowKeepsItsSettingsInOneFolder) {
  PrivateFolders folders;
  // Called after PrivateFolders is set up, so SettingsFile resolves inside the private config
  // folder.
  settings::UseSettingsFolder();
  EXPECT_EQ(settings::SettingsFile(), folders.Path(QStringLiteral("config/tonestaff/tonestaff.conf")));
  {
    // The window lives in its own block so it is destroyed before the checks, after whatever save
    // the hum action caused.
    MainWindow w;
    w.findChild<QAction*>(QStringLiteral("actionHum"))->trigger();
  }
  EXPECT_TRUE(QFile::exists(folders.Path(QStringLiteral("config/tonestaff/tonestaff.conf"))));
  EXPECT_FALSE(QFile::exists(folders.Path(QStringLiteral("config/Unknown Organization"))));
}

TEST(Settings, ASettingsFolderThatCannotBeWrittenIsSaidInTheStatusLine) {
  PrivateFolders folders;
  settings::UseSettingsFolder();
  // A file where the folder should be: no folder can be made, even as root.
  WriteFile(folders.Path(QStringLiteral("config/tonestaff")), "not a folder");
  // With a plain file at config/tonestaff, the settings folder cannot be created, so the save that
  // follows the hum action must fail.
  MainWindow w;
  w.findChild<QAction*>(QStringLiteral("actionHum"))->trigger();
  EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(QStringLiteral("The settings were not saved")))
      << w.statusBar()->currentMessage().toStdString();
  // Clearing the status first shows that the message after Enter comes from a later save failing
  // again, not from the one before.
  w.showStatus(QString());
  w.form().Edit1->setText(Q("你好"));
  QTest::keyClick(w.form().Edit1, Qt::Key_Return);
  EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("The settings were not saved")))
      << w.statusBar()->currentMessage().toStdString();
}

TEST(Settings, AboutShowsTheVersion) {
  QString printed;
  ASSERT_EQ(RunProgram(QStringLiteral(TONESTAFF_PATH), {QStringLiteral("--version")}, QProcessEnvironment::systemEnvironment(), &printed), 0);
  // Keeps everything after the first space of the printed line; an empty result means --version
  // printed no second word.
  const QString version = printed.trimmed().section(QLatin1Char(' '), 1);
  ASSERT_FALSE(version.isEmpty()) << printed.toStdString();

  MainWindow w;
  QString text;
  // The single-shot timer fires inside the modal event loop that trigger starts, copies the box's
  // text and accepts it so trigger returns; with no modal box, text stays empty and the check
  // fails.
  QTimer::singleShot(0, [&text] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->accept();
    }
  });
  w.findChild<QAction*>(QStringLiteral("actionAbout"))->trigger();
  EXPECT_TRUE(text.contains(version)) << text.toStdString();
}

}  // namespace
}  // namespace tonestaff
