// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the engine tests: Big5 from UTF-8 literals, through the
// same conversion the program uses at its edges.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/cp950.h"

namespace tonestaff::testing {

inline std::string B5(std::string_view utf8) { return Utf8ToCp950(utf8).big5; }
inline std::string U8(std::string_view big5) { return Cp950ToUtf8(big5); }

// Lines in UTF-8 as one Big5 text, each line ended by CR LF.
inline std::string B5Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) out += B5(l) + "\r\n";
  return out;
}

inline std::vector<std::string> B5Rows(std::initializer_list<std::string_view> lines) {
  std::vector<std::string> out;
  for (auto l : lines) out.push_back(B5(l));
  return out;
}

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("tonestaff-test-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  void Write(const std::string& name, std::string_view content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tonestaff::testing

#include "engine/reading/builder.h"
#include "engine/reading/tables.h"

namespace tonestaff::testing {

inline std::string JoinRows(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\r\n";
  return out;
}

// Tables made by the real builder from danzi and cizu lines written in UTF-8.
inline Tables BuiltTables(std::initializer_list<std::string_view> danzi,
                          std::initializer_list<std::string_view> cizu) {
  const BuilderOutput out = BuildFromText(B5Lines(danzi), B5Lines(cizu));
  return Tables::FromText(JoinRows(out.czlists), JoinRows(out.multiSort), JoinRows(out.slDanzi));
}

// Tables given row by row in UTF-8.
inline Tables RowTables(std::initializer_list<std::string_view> cizu, std::initializer_list<std::string_view> index,
                        std::initializer_list<std::string_view> danzi) {
  return Tables::FromText(B5Lines(cizu), B5Lines(index), B5Lines(danzi));
}

// What a run of a program gave: exit status (-1 when it did not exit) and
// its standard output and error.
struct CliRun {
  int status = -1;
  std::string out, err;
};

// A word quoted for sh.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

}  // namespace tonestaff::testing
