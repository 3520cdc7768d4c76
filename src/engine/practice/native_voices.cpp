// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/practice/native_voices.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "engine/text/cp950.h"
#include "engine/reading/spoken.h"
#include "engine/text/text.h"
#include "engine/text/unicode.h"
#include "engine/practice/tone_pair.h"

namespace tonestaff {

namespace {

// Each tab closes a field. "a\t\tb" gives three fields with an empty middle one, a trailing tab
// gives an empty last field, and a line with no tab is one field.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const auto tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Lines without the header and without a trailing carriage return.
template <typename Visit>
void ForEachRow(std::istream& in, Visit visit) {
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the very first line can be the header, and only if it starts with "file\t". A first
    // line of data is kept, and empty lines are skipped without counting as skipped rows.
    const bool header = first && line.starts_with("file\t");
    first = false;
    if (header || line.empty()) continue;
    visit(std::string_view(line));
  }
}

// Gives keys such as "ma3". NormalizeLetters keeps no digits and the tone is one digit, so two
// different letter/tone pairs never give the same key.
std::string SyllableKey(std::string_view letters, int tone) { return std::string(letters) + std::to_string(tone); }

// The word of speaker B whose characters lie apart in the recording (the
// pattern 一…也…): its file name marks the gaps with "_".
bool IsPattern(const NativeWord& w) { return w.file.find('_') != std::string::npos; }

// A negative tone or empty pinyin means the tables gave no reading.
bool HasReading(const ReadingResult& r) { return r.CurTone >= 0 && !r.CurPinyin.empty(); }

// The line's letters and spoken drill tones (0 where a character has no reading).
struct LineSounds {
  std::vector<std::string> letters;
  std::vector<int> tones;
};

// SpokenTones runs over the whole line, so neighbour changes show up (你好, 3 3, said 2 3). A
// negative spoken tone is treated like no reading. Both vectors run parallel to `line`.
LineSounds SoundsOf(std::span<const CharReading> line) {
  std::vector<ReadingResult> readings;
  readings.reserve(line.size());
  for (const auto& c : line) readings.push_back(c.reading);
  const std::vector<int> spoken = SpokenTones(readings);
  LineSounds s;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool has = HasReading(line[i].reading) && spoken[i] >= 0;
    s.letters.push_back(has ? NormalizeLetters(PinyinLetters(line[i].reading.CurPinyin)) : std::string());
    s.tones.push_back(has ? ToDrillTone(spoken[i]) : 0);
  }
  return s;
}

// The caller must ensure that first + w.spoken.size() fits in s.tones. PlanNative's Big5 match and
// the size check in BuiltInDrillWords give this. Any position without a reading rejects the word.
bool Agrees(const NativeWord& w, const LineSounds& s, std::size_t first) {
  for (std::size_t j = 0; j < w.spoken.size(); ++j) {
    if (s.tones[first + j] == 0 || w.letters[j] != s.letters[first + j] || w.spoken[j] != s.tones[first + j]) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Works byte by byte. Example: "Lü3" becomes 'l', then the two-byte ü becomes 'v' (++i skips its
// second byte), and the digit is dropped, giving "lv". Any byte that is not a-z after lowering is
// dropped.
std::string NormalizeLetters(std::string_view pinyin) {
  std::string out;
  for (std::size_t i = 0; i < pinyin.size(); ++i) {
    const char c = AsciiLower(pinyin[i]);
    if (pinyin.substr(i).starts_with("\xC3\xBC") || pinyin.substr(i).starts_with("\xC3\x9C")) {  // ü Ü
      out += 'v';
      ++i;
    } else if (c == 'u' && i + 1 < pinyin.size() && pinyin[i + 1] == ':') {
      out += 'v';
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out += c;
    }
  }
  return out;
}

std::optional<std::filesystem::path> NativeVoices::FindDirectory() {
  // An empty value is ignored, as if the variable were unset.
  if (const char* env = std::getenv("TONESTAFF_VOICES_DIR"); env && *env) return std::filesystem::path(env);
  std::error_code ec;
  const std::filesystem::path installed = "/usr/share/tonestaff/voices";
  // Either index file makes the installed directory count. A filesystem error (ec) counts as not
  // found.
  if (std::filesystem::exists(installed / "syllables.tsv", ec) || std::filesystem::exists(installed / "words.tsv", ec)) {
    return installed;
  }
#if defined(TONESTAFF_BUILD_DIR) && defined(TONESTAFF_BUILD_VOICES_DIR)
  // Only a program run from the build tree looks beside the source tree.
  const auto self = std::filesystem::canonical("/proc/self/exe", ec);
  // The "/" appended below stops a sibling such as ".../build2" from passing as ".../build".
  const std::string build = std::filesystem::path(TONESTAFF_BUILD_DIR).lexically_normal().string();
  if (!ec && self.string().starts_with(build + "/") &&
      std::filesystem::is_directory(TONESTAFF_BUILD_VOICES_DIR, ec)) {
    return std::filesystem::path(TONESTAFF_BUILD_VOICES_DIR);
  }
#endif
  return std::nullopt;
}

NativeVoices NativeVoices::Load(const std::filesystem::path& dir) {
  // A missing index leaves its stream unopened. getline on it fails at once, so Parse sees no rows
  // for that speaker.
  const auto open = [&](const char* name, std::ifstream& in) {
    const auto path = dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    in.open(path, std::ios::binary);
    if (!in) throw FileError("cannot read " + path.string());
  };
  std::ifstream syllables, words;
  open("syllables.tsv", syllables);
  open("words.tsv", words);
  return Parse(syllables, words, dir);
}

NativeVoices NativeVoices::Parse(std::istream& syllables, std::istream& words, const std::filesystem::path& dir) {
  NativeVoices v;
  v.dir_ = dir;
  ForEachRow(syllables, [&](std::string_view line) {
    const auto f = SplitTabs(line);
    const std::string letters = f.size() >= 3 ? NormalizeLetters(f[1]) : std::string();
    // Only a one-character tone field is read. "10" or a non-digit falls outside 1..4 and the row
    // is skipped.
    const int tone = f.size() >= 3 && f[2].size() == 1 ? f[2][0] - '0' : 0;
    if (letters.empty() || tone < 1 || tone > 4 || f[0].empty()) {
      ++v.skipped_;
      return;
    }
    // The first row for a letters-and-tone key wins. Later duplicates are neither stored nor
    // counted as skipped.
    if (v.syllableIndex_.emplace(SyllableKey(letters, tone), v.syllables_.size()).second) {
      v.syllables_.push_back({std::string(f[0]), letters, tone});
    }
  });
  ForEachRow(words, [&](std::string_view line) {
    const auto f = SplitTabs(line);
    if (f.size() < 4 || f[0].empty()) {
      ++v.skipped_;
      return;
    }
    NativeWord w;
    w.file = f[0];
    w.traditional = f[1];
    Cp950Result big5;
    try {
      big5 = Utf8ToCp950(f[1]);
    } catch (const EncodingError&) {  // not UTF-8: a damaged row
      ++v.skipped_;
      return;
    }
    w.big5 = big5.big5;
    std::string_view lexical = f[2];
    // Splits on single spaces. Empty pieces from doubled spaces give no letters and are dropped.
    while (!lexical.empty()) {
      const auto space = lexical.find(' ');
      const std::string letters = NormalizeLetters(lexical.substr(0, space));
      if (!letters.empty()) w.letters.push_back(letters);
      lexical = space == std::string_view::npos ? std::string_view() : lexical.substr(space + 1);
    }
    // The index writes the neutral tone 0; 5 is read the same.
    std::string digits(f[3]);
    std::ranges::replace(digits, '0', '5');
    const auto spoken = ParseTones(digits);
    // Every character two bytes in Big5, one syllable each (no erhua).
    const std::size_t chars = w.big5.size() / 2;
    // Example: 朋友 is 4 Big5 bytes, so chars is 2, and it needs two letter groups ("peng you") and
    // two tones ("23"). Any single-byte character, dropped character or count mismatch rejects the
    // row.
    if (big5.dropped > 0 || chars == 0 || KeepDoubleByte(w.big5) != w.big5 || !spoken ||
        spoken->size() != chars || w.letters.size() != chars) {
      ++v.skipped_;
      return;
    }
    w.spoken = *spoken;
    // Pattern words are kept in words_, so Words() lists them. They are left out of the index and
    // of longest_, so PlanNative never picks them.
    if (!IsPattern(w)) {
      // A multimap, so several recordings of the same text are all kept.
      v.wordIndex_.emplace(w.big5, v.words_.size());
      v.longest_ = std::max(v.longest_, chars);
    }
    v.words_.push_back(std::move(w));
  });
  return v;
}

const NativeSyllable* NativeVoices::FindSyllable(std::string_view letters, int tone) const {
  const auto it = syllableIndex_.find(SyllableKey(letters, tone));
  return it == syllableIndex_.end() ? nullptr : &syllables_[it->second];
}

std::vector<const NativeWord*> NativeVoices::FindWords(std::string_view big5) const {
  std::vector<std::pair<std::size_t, const NativeWord*>> found;
  const auto [from, to] = wordIndex_.equal_range(std::string(big5));
  for (auto it = from; it != to; ++it) found.emplace_back(it->second, &words_[it->second]);
  // Pairs sort by their index first, and indexes are distinct, so the pointers never decide the
  // order.
  std::ranges::sort(found);  // index order, whatever the hash order
  std::vector<const NativeWord*> words;
  for (const auto& [i, w] : found) words.push_back(w);
  return words;
}

NativePlan PlanNative(const NativeVoices& voices, std::span<const CharReading> line) {
  NativePlan plan;
  const LineSounds s = SoundsOf(line);
  // Runs of synthetic characters merge into one piece. Pieces are appended left to right, so the
  // last piece always ends just before i.
  const auto synthetic = [&](std::size_t i) {
    if (!plan.pieces.empty() && plan.pieces.back().source == NativePiece::Source::Synthetic) {
      ++plan.pieces.back().count;
    } else {
      plan.pieces.push_back({NativePiece::Source::Synthetic, i, 1, {}});
    }
  };
  std::size_t i = 0;
  while (i < line.size()) {
    if (s.tones[i] == 0) {  // no reading: a pause
      synthetic(i++);
      continue;
    }
    bool done = false;
    // Tries the longest candidate first, down to one character. If LongestWord() is 0 the loop
    // does not run, and len >= 1 stops size_t from wrapping below zero.
    for (std::size_t len = std::min(voices.LongestWord(), line.size() - i); len >= 1 && !done; --len) {
      std::string big5;
      for (std::size_t j = i; j < i + len; ++j) big5 += line[j].ch;
      for (const NativeWord* w : voices.FindWords(big5)) {
        // Among several recordings of the text, the first that agrees in index order is used.
        if (!Agrees(*w, s, i)) continue;
        plan.pieces.push_back({NativePiece::Source::Word, i, len, w->file});
        i += len;
        done = true;
        break;
      }
    }
    if (done) continue;
    // A neutral tone (5) never looks up speaker A, whose syllables only have tones 1..4.
    if (s.tones[i] <= 4) {
      if (const NativeSyllable* a = voices.FindSyllable(s.letters[i], s.tones[i])) {
        plan.pieces.push_back({NativePiece::Source::Syllable, i, 1, a->file});
        ++i;
        continue;
      }
    }
    // Example entry: "了 le5". The UTF-8 character, then its letters and drill tone.
    plan.fallbacks.push_back(Cp950ToUtf8(line[i].ch) + " " + s.letters[i] + std::to_string(s.tones[i]));
    synthetic(i++);
  }
  return plan;
}

std::vector<NativeDrillItem> BuiltInDrillWords(const NativeVoices& voices, const Tables& tables) {
  std::vector<NativeDrillItem> items;
  std::set<std::string> seen;
  for (const NativeWord& w : voices.Words()) {
    // Several recordings of the same Traditional text give one item, from the first that agrees.
    if (IsPattern(w) || seen.contains(w.traditional)) continue;
    const std::vector<CharReading> line = ReadLine(tables, w.big5);
    // Agrees reads positions 0..n-1 of the line, so the tables' reading must have exactly one
    // character per spoken tone.
    if (line.size() != w.spoken.size()) continue;
    const LineSounds s = SoundsOf(line);
    if (!Agrees(w, s, 0)) continue;
    seen.insert(w.traditional);
    std::vector<int> lexical;
    // Lexical tones come from the tables' CurTone and are not the spoken ones. GroupByTonePair
    // relies on this.
    for (const auto& c : line) lexical.push_back(ToDrillTone(c.reading.CurTone));
    items.push_back({w.traditional, w.letters, w.spoken, std::move(lexical), w.file});
  }
  return items;
}

std::vector<NativeDrillItem> TextDrillItems(const NativeVoices& voices, const Tables& tables, std::string_view utf8) {
  std::vector<NativeDrillItem> items;
  std::set<std::string> seen;
  const auto add = [&](std::span<const CharReading> run) {
    if (run.empty()) return;
    NativeDrillItem item;
    const LineSounds s = SoundsOf(run);
    for (std::size_t i = 0; i < run.size(); ++i) {
      item.text += Cp950ToUtf8(run[i].ch);
      item.letters.push_back(s.letters[i]);
      item.tones.push_back(s.tones[i]);
      item.lexical.push_back(ToDrillTone(run[i].reading.CurTone));
    }
    // Duplicate text is dropped before the costlier planning step.
    if (!seen.insert(item.text).second) return;
    const NativePlan plan = PlanNative(voices, run);
    // A file is set only when one recording covers the whole run. Any split plan leaves it empty.
    if (plan.pieces.size() == 1 && plan.pieces[0].source != NativePiece::Source::Synthetic) {
      item.file = plan.pieces[0].file;
    }
    items.push_back(std::move(item));
  };
  for (const std::string_view line : SplitLineViews(utf8)) {
    // Characters without a Big5 form are dropped, and single-byte ones are removed, before the
    // tables read the line.
    const std::vector<CharReading> read = ReadLine(tables, KeepDoubleByte(Utf8ToCp950(line).big5));
    std::size_t start = 0;
    // i runs up to read.size() inclusive, so the last run is flushed. Each character without a
    // reading ends a run and joins no item. Two such characters in a row give an empty run, which
    // add ignores.
    for (std::size_t i = 0; i <= read.size(); ++i) {
      if (i < read.size() && HasReading(read[i].reading)) continue;
      add(std::span(read).subspan(start, i - start));
      start = i + 1;
    }
  }
  return items;
}

std::vector<std::vector<std::size_t>> GroupByTonePair(std::span<const NativeDrillItem> items) {
  std::vector<std::vector<std::size_t>> groups(kTonePairs);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].lexical.size() != 2) continue;
    // Items whose lexical pair TonePairIndex refuses are left in no group.
    if (const auto pair = TonePairIndex(items[i].lexical)) groups[*pair].push_back(i);
  }
  return groups;
}

std::vector<std::string> FourToneSyllables(const NativeVoices& voices) {
  std::map<std::string, unsigned> tones;
  // Bit t is set for tone t. The std::map keeps the letters sorted for the result.
  for (const auto& s : voices.Syllables()) tones[s.letters] |= 1u << s.tone;
  std::vector<std::string> full;
  for (const auto& [letters, mask] : tones) {
    // 0b11110 is bits 1..4. Parse keeps only tones 1..4, so bit 0 is never set.
    if (mask == 0b11110) full.push_back(letters);
  }
  return full;
}

}  // namespace tonestaff
