// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/voice_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "engine/text/atomic_file.h"

namespace tonestaff {

namespace {

// Writes and read-modify-writes of voice files in this process, one at a
// time (the main window and the practice window record on threads of their
// own).
std::mutex& WriteLock() {
  // A function-local static is built on first use, and its start-up is thread-safe. WriteVoiceFile
  // and LearnFromRecording share this one mutex.
  static std::mutex lock;
  return lock;
}

// The caller must already hold WriteLock(). LearnFromRecording calls this while it holds the lock,
// and a std::mutex cannot be taken twice by one thread.
void WriteLocked(const std::filesystem::path& path, const VoiceFile& voice) {
  const std::string json = VoiceFileToJson(voice);
  // Failures from making the directory or replacing the file come back as VoiceFileError, so
  // callers catch one type.
  try {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    ReplaceFile(path, [&json](std::ostream& out) { out << json; });
  } catch (const std::exception& e) {
    throw VoiceFileError(e.what());
  }
}

}  // namespace

std::optional<VoiceFile> ReadVoiceFile(const std::filesystem::path& path) {
  std::error_code ec;
  // An error from exists() (ec set) does not count as "no file". The code falls through, so
  // opening the file reports the reason.
  if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw VoiceFileError(path.string() + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  // Only a read error sets badbit. Empty content goes on to the JSON parser, which decides whether
  // it is valid.
  if (in.bad()) throw VoiceFileError(path.string() + ": cannot be read");
  try {
    return VoiceFileFromJson(text.str());
  } catch (const std::exception& e) {
    throw VoiceFileError(path.string() + ": " + e.what());
  }
}

void WriteVoiceFile(const std::filesystem::path& path, const VoiceFile& voice) {
  const std::lock_guard<std::mutex> hold(WriteLock());
  WriteLocked(path, voice);
}

std::optional<VoiceFile> LearnFromRecording(const std::filesystem::path& path, const RecordingAnalysis& analysis) {
  if (analysis.problem != RecordingProblem::kNone) return std::nullopt;
  // The lock is held across the read, the learning and the write. Without it, a second recorder
  // could read the same old file and overwrite this update.
  const std::lock_guard<std::mutex> hold(WriteLock());
  std::optional<VoiceFile> voice = ReadVoiceFile(path);
  if (!voice) return std::nullopt;
  const int before = voice->learnedCount;
  LearnRange(*voice, analysis.frames);
  // An unchanged learnedCount means the recording added nothing, so the file is not rewritten.
  if (voice->learnedCount == before) return std::nullopt;
  WriteLocked(path, *voice);
  return voice;
}

}  // namespace tonestaff
