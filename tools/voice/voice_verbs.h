// The spoken-tone verbs of tonestaff-cli: track, calibrate, listen.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "engine/tables.h"

namespace tonestaff::cli {

// One line per 10 ms frame: TIME_S<TAB>F0_HZ, F0 0 where unvoiced.
int TrackVerb(const std::string& wav, std::ostream& out);

// Writes the voice range found in a recording of 媽 麻 馬 罵 to `voicePath`.
int CalibrateVerb(const std::string& wav, const std::string& voicePath, std::ostream& out);

// One verdict per syllable of `expectUtf8`.
int ListenVerb(const std::string& wav, const std::string& expectUtf8, const Tables& tables,
               const std::optional<std::string>& voicePath, bool json, std::ostream& out);

}  // namespace tonestaff::cli
