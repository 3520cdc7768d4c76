// SPDX-License-Identifier: GPL-3.0-or-later
// Files replaced whole: each is written in full beside its target under a
// temporary name, and only then renamed into place, so that a reader never
// sees a half-written file and a failed run leaves the earlier one standing.
// This is the one place for that rule, and its exceptions:
// - a target that exists and is neither a regular file nor a directory (a
//   device such as /dev/null or /dev/full, a FIFO) is written where it
//   stands, because renaming over it would replace the device with a file;
//   a write error there is an error like any other;
// - a symbolic link is followed: the file it leads to is replaced, and the
//   link stays a link.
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

// One file for a writer that opens files by name (a PDF writer, a library
// that streams pages): WritePath() is where to write, the temporary file
// beside the target or the device itself; Commit() puts it in place.
// Destroyed without Commit(), it leaves the earlier file as it was.
class FileReplacement {
 public:
  explicit FileReplacement(const std::filesystem::path& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  const std::filesystem::path& WritePath() const { return write_; }
  bool InPlace() const { return write_ == target_; }
  // Throws ReplaceError naming the target when the rename fails.
  void Commit();

 private:
  std::filesystem::path target_, write_;
};

// Where a write to `path` really goes: the end of its chain of symbolic links.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// True when `path` (links followed) is written where it stands: it exists
// and is neither a regular file nor a directory.
bool WrittenInPlace(const std::filesystem::path& path);

}  // namespace tonestaff
