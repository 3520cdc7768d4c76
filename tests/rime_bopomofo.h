// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: the spelling algebra of the Bopomofo schema of Rime
// (Debian's rime-data-bopomofo), read from the installed files and applied
// here, as an independent reference for Zhuyin.
#pragma once

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/unicode.h"

namespace tonestaff::testing {

inline constexpr const char* kRimeDir = "/usr/share/rime-data";

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(NextCodePoint(utf8, pos));
  return out;
}

inline std::string Utf8(char32_t cp) {
  std::string out;
  AppendUtf8(out, cp);
  return out;
}

// A Rime "xlit|from|to|" rule: character k of `from` becomes character k of `to`.
inline std::map<char32_t, std::string> Transliteration(const std::string& rule) {
  const std::regex xlit(R"(xlit\|([^|]*)\|([^|]*)\|)");
  std::smatch m;
  if (!std::regex_search(rule, m, xlit)) return {};
  const auto from = CodePoints(m[1].str());
  const auto to = CodePoints(m[2].str());
  std::map<char32_t, std::string> map;
  for (std::size_t k = 0; k < from.size() && k < to.size(); ++k) map[from[k]] = Utf8(to[k]);
  return map;
}

// The schema's way from a Terra pinyin syllable with its tone digit ("xing2")
// to what its editor shows: the pinyin_to_zhuyin rewrites, then the keyboard
// map to keys, then the keys to Zhuyin.
class RimeBopomofo {
 public:
  RimeBopomofo() {
    std::istringstream algebra(ReadText(std::string(kRimeDir) + "/zhuyin.yaml"));
    std::string line, section;
    const std::regex xform(R"(^\s*-\s*xform/([^/]*)/([^/]*)/)");
    while (std::getline(algebra, line)) {
      if (!line.empty() && line[0] != ' ' && line.back() == ':') section = line.substr(0, line.size() - 1);
      std::smatch m;
      if (section == "pinyin_to_zhuyin" && std::regex_search(line, m, xform)) {
        rewrites_.emplace_back(std::regex(m[1].str()), m[2].str());
      }
      if (section == "keymap_bopomofo" && line.find("xlit|") != std::string::npos) keys_ = Transliteration(line);
    }
    std::istringstream schema(ReadText(std::string(kRimeDir) + "/bopomofo.schema.yaml"));
    bool inTranslator = false;
    while (std::getline(schema, line)) {
      if (!line.empty() && line[0] != ' ') inTranslator = line == "translator:";
      if (inTranslator && line.find("xlit|") != std::string::npos) symbols_ = Transliteration(line);
    }
  }

  bool loaded() const { return rewrites_.size() > 20 && keys_.size() > 40 && symbols_.size() > 40; }

  // Zhuyin with the schema's tone marks: ˉ ˊ ˇ ˋ ˙ after the symbols.
  std::string Spell(const std::string& syllableWithDigit) const {
    std::string s = syllableWithDigit;
    for (const auto& [pattern, replacement] : rewrites_) s = std::regex_replace(s, pattern, replacement);
    std::string out;
    for (char c : s) {
      auto key = keys_.find(static_cast<unsigned char>(c));
      if (key == keys_.end()) return "?" + s;  // a letter the schema cannot type
      auto symbol = symbols_.find(static_cast<unsigned char>(key->second[0]));
      if (symbol == symbols_.end()) return "?" + s;
      out += symbol->second;
    }
    return out;
  }

 private:
  std::vector<std::pair<std::regex, std::string>> rewrites_;
  std::map<char32_t, std::string> keys_, symbols_;
};

// The schema marks tone 1 with ˉ and the neutral tone with ˙ after the
// symbols; in print tone 1 is unmarked and ˙ stands before the symbols.
inline std::string AsPrinted(std::string rime) {
  const std::string level = "ˉ", neutral = "˙";
  if (rime.ends_with(level)) return rime.substr(0, rime.size() - level.size());
  if (rime.ends_with(neutral)) return neutral + rime.substr(0, rime.size() - neutral.size());
  return rime;
}

}  // namespace tonestaff::testing
