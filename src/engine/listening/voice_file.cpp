// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/voice_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/text/atomic_file.h"

namespace tonestaff {

std::optional<VoiceFile> ReadVoiceFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw VoiceFileError(path.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw VoiceFileError(path.string() + ": cannot be read");
  try {
    return VoiceFileFromJson(text.str());
  } catch (const std::exception& e) {
    throw VoiceFileError(path.string() + ": " + e.what());
  }
}

void WriteVoiceFile(const std::filesystem::path& path, const VoiceFile& voice) {
  const std::string json = VoiceFileToJson(voice);
  try {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    ReplaceFile(path, [&json](std::ostream& out) { out << json; });
  } catch (const std::exception& e) {
    throw VoiceFileError(e.what());
  }
}

}  // namespace tonestaff
