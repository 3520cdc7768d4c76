// SPDX-License-Identifier: GPL-3.0-or-later
// Files replaced whole: each is written in full beside its target under a
// temporary name, and only then renamed into place, so that a reader never
// sees a half-written file and a failed run leaves the earlier one standing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>

namespace tonestaff {

// What could not be written or put in place: the index of the file in the
// set, and a message naming its path and the system's reason.
class ReplaceError : public std::runtime_error {
 public:
  ReplaceError(std::size_t file, const std::string& message) : std::runtime_error(message), file_(file) {}
  std::size_t file() const { return file_; }

 private:
  std::size_t file_;
};

struct FileToWrite {
  std::filesystem::path path;
  std::function<void(std::ostream&)> write;
};

// Replaces the files as a set: all are written first, and the earlier ones
// are replaced only when every new one is complete. When a step fails, the
// earlier files stand whole (a file that was not there stays absent), no
// temporary file is left behind, and ReplaceError (or whatever a write
// function threw) is thrown.
void ReplaceFiles(std::span<const FileToWrite> files);

// One file, the same way.
void ReplaceFile(const std::filesystem::path& path, std::function<void(std::ostream&)> write);

}  // namespace tonestaff
