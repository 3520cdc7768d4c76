// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/zhuyin.h"

#include <array>
#include <utility>

#include "engine/text/text.h"

namespace tonestaff {

namespace {

// A syllable is an initial (possibly none) and a final. The finals are keyed
// as pinyin writes them after an initial; y/w spellings and the ü that j, q
// and x write as u are brought to that form first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kInitials = {{
    {"zh", "ㄓ"}, {"ch", "ㄔ"}, {"sh", "ㄕ"},
    {"b", "ㄅ"}, {"p", "ㄆ"}, {"m", "ㄇ"}, {"f", "ㄈ"},
    {"d", "ㄉ"}, {"t", "ㄊ"}, {"n", "ㄋ"}, {"l", "ㄌ"},
    {"g", "ㄍ"}, {"k", "ㄎ"}, {"h", "ㄏ"},
    {"j", "ㄐ"}, {"q", "ㄑ"}, {"x", "ㄒ"},
    {"r", "ㄖ"}, {"z", "ㄗ"}, {"c", "ㄘ"}, {"s", "ㄙ"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 39> kFinals = {{
    {"a", "ㄚ"}, {"o", "ㄛ"}, {"e", "ㄜ"}, {"eh", "ㄝ"},
    {"ai", "ㄞ"}, {"ei", "ㄟ"}, {"ao", "ㄠ"}, {"ou", "ㄡ"},
    {"an", "ㄢ"}, {"en", "ㄣ"}, {"ang", "ㄤ"}, {"eng", "ㄥ"}, {"er", "ㄦ"},
    {"ong", "ㄨㄥ"},
    {"i", "ㄧ"}, {"ia", "ㄧㄚ"}, {"io", "ㄧㄛ"}, {"ie", "ㄧㄝ"}, {"iai", "ㄧㄞ"},
    {"iao", "ㄧㄠ"}, {"iu", "ㄧㄡ"}, {"ian", "ㄧㄢ"}, {"in", "ㄧㄣ"},
    {"iang", "ㄧㄤ"}, {"ing", "ㄧㄥ"}, {"iong", "ㄩㄥ"},
    {"u", "ㄨ"}, {"ua", "ㄨㄚ"}, {"uo", "ㄨㄛ"}, {"uai", "ㄨㄞ"}, {"ui", "ㄨㄟ"},
    {"uan", "ㄨㄢ"}, {"un", "ㄨㄣ"}, {"uang", "ㄨㄤ"}, {"ueng", "ㄨㄥ"},
    {"v", "ㄩ"}, {"ve", "ㄩㄝ"}, {"van", "ㄩㄢ"}, {"vn", "ㄩㄣ"},
}};

// Syllables without a vowel letter (interjections such as 嗯, 呣, 哼, 噷).
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNasals = {{
    {"m", "ㄇ"}, {"n", "ㄣ"}, {"ng", "ㄫ"}, {"hm", "ㄏㄇ"}, {"hng", "ㄏㄫ"},
}};

template <std::size_t N>
std::string_view Find(const std::array<std::pair<std::string_view, std::string_view>, N>& table,
                      std::string_view key) {
  for (const auto& [k, v] : table) {
    if (k == key) return v;
  }
  return {};
}

// The final as it stands after an initial, for a syllable written with y or w.
std::string FinalOfYW(std::string_view s) {
  if (s.starts_with("yu")) return "v" + std::string(s.substr(2));     // yu yue yuan yun
  if (s.starts_with("yi")) return "i" + std::string(s.substr(2));     // yi yin ying
  if (s.starts_with("y")) {
    if (s == "you") return "iu";
    if (s == "yong") return "iong";
    return "i" + std::string(s.substr(1));                             // ya yo ye yai yao yan yang
  }
  if (s.starts_with("wu")) return "u" + std::string(s.substr(2));
  if (s == "wei") return "ui";
  if (s == "wen") return "un";
  if (s == "weng") return "ueng";
  return "u" + std::string(s.substr(1));                               // wa wo wai wan wang
}

}  // namespace

std::string ZhuyinSymbols(std::string_view pinyin) {
  const std::string s = PinyinLetters(pinyin);
  if (s.empty()) return {};
  if (auto nasal = Find(kNasals, s); !nasal.empty()) return std::string(nasal);
  if (s[0] == 'y' || s[0] == 'w') {
    if (s.size() < 2) return {};
    const auto final = Find(kFinals, FinalOfYW(s));
    return std::string(final);
  }
  std::string_view initial;
  std::string_view rest = s;
  for (const auto& [letters, symbol] : kInitials) {
    if (rest.starts_with(letters)) {
      initial = symbol;
      rest.remove_prefix(letters.size());
      break;
    }
  }
  // Without an initial only the finals that start with a, o or e stand alone
  // (a, e, er, ou ...); the others are written with y or w.
  if (initial.empty()) return rest[0] == 'a' || rest[0] == 'o' || rest[0] == 'e' ? std::string(Find(kFinals, rest)) : "";
  if (rest.empty()) return {};
  // zhi chi shi ri zi ci si: the initial alone.
  if (rest == "i" && (initial == "ㄓ" || initial == "ㄔ" || initial == "ㄕ" || initial == "ㄖ" || initial == "ㄗ" ||
                      initial == "ㄘ" || initial == "ㄙ")) {
    return std::string(initial);
  }
  // j, q and x write ü as u.
  std::string final(rest);
  const bool palatal = initial == "ㄐ" || initial == "ㄑ" || initial == "ㄒ";
  if (palatal && final[0] == 'u') final[0] = 'v';
  // j, q and x take only the finals of i and ü; of the others only n and l take ü.
  if (palatal && final[0] != 'i' && final[0] != 'v') return {};
  if (!palatal && final[0] == 'v' && initial != "ㄋ" && initial != "ㄌ") return {};
  const auto symbols = Find(kFinals, final);
  if (symbols.empty()) return {};
  return std::string(initial) + std::string(symbols);
}

std::string_view ZhuyinToneMark(int tone) {
  switch (tone) {
    case 0: return "˙";
    case 2: return "ˊ";
    case 3: return "ˇ";
    case 4: return "ˋ";
    default: return {};
  }
}

std::string Zhuyin(std::string_view pinyin, int tone) {
  std::string symbols = ZhuyinSymbols(pinyin);
  if (symbols.empty()) return symbols;
  if (tone == 0) return std::string(ZhuyinToneMark(0)) + symbols;
  return symbols + std::string(ZhuyinToneMark(tone));
}

}  // namespace tonestaff
