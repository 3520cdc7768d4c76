// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window keeps its settings: one folder, $XDG_CONFIG_HOME/tonestaff
// (~/.config/tonestaff), for QSettings() (tonestaff.conf) and the learner's
// history (learner.ini). Data files (the voice, under ~/.local/share) stay
// where they are.
#pragma once

#include <QString>

class QSettings;

namespace settings {

// Makes QSettings() use $XDG_CONFIG_HOME/tonestaff/tonestaff.conf. It names
// the organisation's domain, not its name: the name would move the data
// folder (QStandardPaths::AppDataLocation) too.
void UseSettingsFolder();

// The file QSettings() reads and writes.
QString SettingsFile();

// The file earlier versions wrote, with no organisation set:
// $XDG_CONFIG_HOME/Unknown Organization/tonestaff.conf.
QString OldSettingsFile();

// Moves the old file to SettingsFile() once, when there is one and no new
// file yet. Only the window calls this, as it opens; pictures and
// worksheets made on the command line leave the user's files alone.
// Returns what went wrong, or an empty text.
QString MigrateOldSettings();

// Writes `settings` to disk now. Returns an empty text, or the message for
// the status line when the settings could not be saved.
QString Save(QSettings& settings);

}  // namespace settings
