// SPDX-License-Identifier: GPL-3.0-or-later
// Simplified to Traditional Chinese (Taiwan forms and words) with OpenCC,
// before text meets the Big5 filter: 学习汉语 becomes 學習漢語 instead of
// being left out. Qt-free; the window and the command line share it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tonestaff {

class SimplifiedToTraditional {
 public:
  // OpenCC's s2twp configuration (characters, Taiwan variants and words).
  // Throws std::runtime_error when OpenCC cannot load it.
  SimplifiedToTraditional();
  ~SimplifiedToTraditional();
  SimplifiedToTraditional(const SimplifiedToTraditional&) = delete;
  SimplifiedToTraditional& operator=(const SimplifiedToTraditional&) = delete;

  // The line in Traditional characters. A line with no Simplified character
  // comes back unchanged, so that Traditional text typed on purpose (軟件)
  // is not rewritten into Taiwan words (軟體). UTF-8 in and out.
  std::string Convert(std::string_view utf8) const;

 private:
  struct Converters;
  std::unique_ptr<Converters> converters_;
};

// One converter for the process, made on first use; nothing when OpenCC or
// its data is missing (the reason is in `error`, when given).
const SimplifiedToTraditional* SharedS2T(std::string* error = nullptr);

}  // namespace tonestaff
