// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/atomic_file.h"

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
};

void RemoveQuietly(const std::filesystem::path& path) {
  if (path.empty()) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

void WriteTemp(std::size_t index, const PendingFile& file, const FileToWrite& what) {
  std::ofstream out(file.temp, std::ios::binary | std::ios::trunc);
  if (out) {
    what.write(out);
    out.flush();
  }
  const int error = errno;
  if (!out) throw ReplaceError(index, "cannot write " + file.temp.string() + ": " + std::strerror(error));
}

}  // namespace

// Each earlier file is kept under a second name (a hard link) until the new
// set stands, so that a rename that fails half-way can put the earlier set
// back whole.
void ReplaceFiles(std::span<const FileToWrite> files) {
  const std::string suffix = ".tmp" + std::to_string(::getpid());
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
      f.target = files[k].path;
      f.temp = f.target;
      f.temp += suffix;
      WriteTemp(k, f, files[k]);
    }
    for (auto& f : pending) {
      std::error_code ec;
      if (!std::filesystem::exists(std::filesystem::symlink_status(f.target, ec))) continue;
      f.backup = f.target;
      f.backup += suffix + ".old";
      if (::link(f.target.c_str(), f.backup.c_str()) != 0) f.backup.clear();  // a directory, or no hard links
    }
    for (std::size_t k = 0; k < pending.size(); ++k) {
      PendingFile& f = pending[k];
      if (::rename(f.temp.c_str(), f.target.c_str()) != 0) {
        const int error = errno;
        // Put back what was already replaced.
        for (std::size_t j = 0; j < k; ++j) {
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
