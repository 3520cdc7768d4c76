// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace tonestaff {

namespace {

// A file written beside its target under a temporary name.
struct PendingFile {
  std::filesystem::path target, temp, backup;
  bool inPlace = false;  // a device or FIFO, already written
};

void RemoveQuietly(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

std::string TempSuffix() { return ".tmp" + std::to_string(::getpid()); }

// Writes to `file` (the temporary file, or a device in place); the message
// names `shown`, the path the caller asked for.
void WriteTo(std::size_t index, const std::filesystem::path& file, const std::filesystem::path& shown,
             const FileToWrite& what) {
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) {
    what.write(out);
    out.flush();
  }
  int error = errno;
  if (out) {
    out.close();  // a device may report its error only here
    error = errno;
  }
  if (!out) {
    throw ReplaceError(index, "cannot write " + shown.string() + ": " + std::strerror(error ? error : EIO));
  }
}

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  // A loop of links stops here and fails later with the system's reason.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) break;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

bool WrittenInPlace(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

FileReplacement::FileReplacement(const std::filesystem::path& target) : target_(FollowLinks(target)) {
  write_ = target_;
  if (!WrittenInPlace(target_)) write_ += TempSuffix();
}

FileReplacement::~FileReplacement() {
  if (!InPlace()) RemoveQuietly(write_);
}

void FileReplacement::Commit() {
  if (InPlace()) return;
  if (::rename(write_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    throw ReplaceError(0, "cannot replace " + target_.string() + ": " + std::strerror(error));
  }
  write_ = target_;
}

// Each earlier file is kept under a second name (a hard link) until the new
// set stands, so that a rename that fails half-way can put the earlier set
// back whole.
void ReplaceFiles(std::span<const FileToWrite> files) {
  const std::string suffix = TempSuffix();
  std::vector<PendingFile> pending;
  pending.reserve(files.size());
  auto cleanUp = [&] {
    for (auto& f : pending) {
      RemoveQuietly(f.temp);
      RemoveQuietly(f.backup);
    }
  };
  try {
    for (std::size_t k = 0; k < files.size(); ++k) {
      PendingFile& f = pending.emplace_back();
      f.target = FollowLinks(files[k].path);
      if (WrittenInPlace(f.target)) {
        f.inPlace = true;
        WriteTo(k, f.target, files[k].path, files[k]);
        continue;
      }
      f.temp = f.target;
      f.temp += suffix;
      WriteTo(k, f.temp, files[k].path, files[k]);
    }
    for (auto& f : pending) {
      if (f.inPlace) continue;
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::symlink_status(f.target, ec))) continue;
      f.backup = f.target;
      f.backup += suffix + ".old";
      if (::link(f.target.c_str(), f.backup.c_str()) != 0) f.backup.clear();  // a directory, or no hard links
    }
    for (std::size_t k = 0; k < pending.size(); ++k) {
      PendingFile& f = pending[k];
      if (f.inPlace) continue;
      if (::rename(f.temp.c_str(), f.target.c_str()) != 0) {
        const int error = errno;
        // Put back what was already replaced.
        for (std::size_t j = 0; j < k; ++j) {
          if (pending[j].inPlace) continue;
          if (!pending[j].backup.empty()) ::rename(pending[j].backup.c_str(), pending[j].target.c_str());
          else RemoveQuietly(pending[j].target);
        }
        throw ReplaceError(k, "cannot replace " + f.target.string() + ": " + std::strerror(error));
      }
      f.temp.clear();
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

void ReplaceFile(const std::filesystem::path& path, std::function<void(std::ostream&)> write) {
  const FileToWrite file{path, std::move(write)};
  ReplaceFiles({&file, 1});
}

}  // namespace tonestaff
