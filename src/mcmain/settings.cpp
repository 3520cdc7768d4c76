// SPDX-License-Identifier: GPL-3.0-or-later
#include "mcmain/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace settings {

namespace {

// This exists only to give tr() the context "Settings" for these messages.
struct Settings {
  Q_DECLARE_TR_FUNCTIONS(Settings)
};

QString ConfigHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

}  // namespace

void UseSettingsFolder() {
  // Without an organisation name QSettings takes the domain as the folder.
  if (QCoreApplication::organizationName().isEmpty()) {
    QCoreApplication::setOrganizationDomain(QStringLiteral("tonestaff"));
  }
}

QString SettingsFile() { return QSettings().fileName(); }

QString OldSettingsFile() { return ConfigHome() + QStringLiteral("/Unknown Organization/tonestaff.conf"); }

QString MigrateOldSettings() {
  const QString old = OldSettingsFile();
  const QString now = SettingsFile();
  // Nothing is moved when both paths are the same, when there is no old file, or when a new file
  // already exists, so an existing file is never overwritten.
  if (old == now || !QFileInfo(old).isFile() || QFileInfo::exists(now)) return {};
  if (!QDir().mkpath(QFileInfo(now).absolutePath()) || !QFile::rename(old, now)) {
    return Settings::tr("The old settings in %1 could not be moved to %2").arg(old, now);
  }
  // The folder held nothing else of ours; another program's files keep it.
  QDir().rmdir(QFileInfo(old).absolutePath());
  return {};
}

QString Save(QSettings& settings) {
  // Status is read only after sync has tried to write the file.
  settings.sync();
  switch (settings.status()) {
    case QSettings::AccessError:
      return Settings::tr("The settings were not saved to %1: it cannot be written").arg(settings.fileName());
    case QSettings::FormatError:
      return Settings::tr("The settings were not saved to %1: it is damaged").arg(settings.fileName());
    // NoError gives an empty text.
    default: return {};
  }
}

}  // namespace settings
