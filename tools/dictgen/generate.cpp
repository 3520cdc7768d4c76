// SPDX-License-Identifier: GPL-3.0-or-later
#include "dictgen/generate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

#include "engine/text/unicode.h"

namespace dictgen {
namespace {

using Text = std::u32string;

// Readings of one character gathered from all sources.
struct CharReadings {
  std::vector<std::pair<Syllable, double>> terra;  // Terra's rows in file order, weight -1 when none
  std::vector<Syllable> mandarin;                  // Unihan kMandarin (Taiwan value last)
  std::vector<Syllable> fallback;                  // other single-character readings, in source order
  std::set<Syllable> known;                        // every reading a source gives
  std::optional<Syllable> taiwanNote;              // CC-CEDICT's Taiwan reading of the character
  std::vector<std::pair<Syllable, double>> pinlu;  // Unihan kHanyuPinlu, mapped to Taiwan's where a note says
  std::set<Syllable> alone;                        // CC-CEDICT's readings of the character as a word of its own
  std::set<Syllable> particles;                    // ... those it calls a particle, in the neutral tone (得 de)
  std::map<Syllable, int> wordUse;                 // how many Terra words read it so
  std::map<Syllable, int> cedictUse;               // how many CC-CEDICT words read it so
  std::map<Syllable, double> textUse;              // how often running text's words read it so
  std::optional<Syllable> def;
};

struct Word {
  Text text;
  std::vector<Syllable> syllables;
};

// One reading of a word as a source gives it.
struct Variant {
  std::vector<Syllable> syllables;
  double weight = -1;
  int rank = 0;  // 0: Taiwan note, 1: Terra (or its Taiwan-form copy), 2: other CC-CEDICT words
  std::size_t order = 0;
};

bool IsNumeral(char32_t c) {
  return std::u32string_view(U"\u3007\u96f6\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341\u767e"
                             U"\u5343\u842c\u5104\u5169")  // 〇零一二三四五六七八九十百千萬億兩
             .find(c) != std::u32string_view::npos;
}

// CC-CEDICT writes 一 and 不 in their base tones; the word list gives the
// spoken ones, as Terra does: 不 before a fourth tone is bu2; 一 is yi2
// before a fourth tone and yi4 before the others, except inside a number
// or after 第 (一一, 十一, 第一) and at the end of the word.
void ApplySandhi(const std::u32string& text, std::vector<Syllable>& syl) {
  constexpr char32_t kYi = U'\u4e00', kBu = U'\u4e0d', kDi = U'\u7b2c';
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const int next = syl[i + 1].tone;
    if (text[i] == kBu && syl[i].letters == "bu" && syl[i].tone == 4 && next == 4) {
      syl[i].tone = 2;
    } else if (text[i] == kYi && syl[i].letters == "yi" && syl[i].tone == 1 && next != 0 &&
               !IsNumeral(text[i + 1]) && !(i > 0 && (IsNumeral(text[i - 1]) || text[i - 1] == kDi))) {
      syl[i].tone = next == 4 ? 2 : 4;
    }
  }
}

class Generator {
 public:
  Generator(const Sources& s, const Conversions& c, const Options& o) : src_(s), conv_(c), opt_(o) {}

  Dictionary Run() {
    CollectTaiwanNotes();
    CollectCharacters();
    CollectWordVariants();
    CountTextUse();
    CountWordEdges();
    ChooseDefaults();
    CollectCedictWords();
    ChooseWords();
    if (opt_.pruneWords) PruneWords();
    if (opt_.keyFirstCharacters) KeyFirstCharacters();
    return Write();
  }

 private:
  // CC-CEDICT single characters whose whole entry has a Taiwan pronunciation
  // note: in Taiwan the character reads so wherever the source reads it the
  // mainland way.
  void CollectTaiwanNotes() {
    if (!src_.cedict || opt_.charNotes == Options::CharNotes::None) return;
    auto note = [&](char32_t c, const Syllable& from, const Syllable& to) {
      if (!chars_[c].taiwanNote) chars_[c].taiwanNote = to;
      cedictNotes_[c].emplace(from, to);
      if (opt_.charNotes == Options::CharNotes::Full) notes_[c].emplace(from, to);
    };
    for (const CedictEntry& e : src_.cedict->entries) {
      // A name's note (法 Fa3 in 法國) says nothing about the common word.
      if (!e.taiwan || e.text.size() != 1 || e.properNoun || e.syllables[0] == (*e.taiwan)[0]) continue;
      note(e.text[0], e.syllables[0], (*e.taiwan)[0]);
    }
    if (!opt_.confirmedAlsoNotes) return;
    // A character's "also pr." reading that a word's Taiwan note gives for
    // it (熟 shú, also shóu; 成熟 Taiwan pr. chéng shóu) is Taiwan's reading
    // of the character, as if the character had the note itself.
    std::map<char32_t, std::set<std::pair<Syllable, Syllable>>> also;
    for (const CedictEntry& e : src_.cedict->entries)
      if (e.also && e.text.size() == 1 && !e.properNoun) also[e.text[0]].emplace(e.syllables[0], (*e.also)[0]);
    for (const CedictEntry& e : src_.cedict->entries) {
      if (!e.taiwan || e.text.size() < 2 || e.properNoun) continue;
      for (std::size_t i = 0; i < e.text.size(); ++i) {
        const char32_t c = e.text[i];
        const Syllable& from = e.syllables[i];
        const Syllable& to = (*e.taiwan)[i];
        auto it = also.find(c);
        if (from == to || it == also.end() || !it->second.count({from, to}) || cedictNotes_[c].count(from)) continue;
        note(c, from, to);
      }
    }
  }

  using Notes = std::map<char32_t, std::map<Syllable, Syllable>>;

  // The reading with the character notes applied (Full mode; CC-CEDICT's
  // own words always take its notes).
  Syllable Taiwan(char32_t c, const Syllable& s, const Notes* notes = nullptr) const {
    if (!notes) notes = &notes_;
    auto it = notes->find(c);
    if (it == notes->end()) return s;
    auto jt = it->second.find(s);
    return jt == it->second.end() ? s : jt->second;
  }

  std::vector<Syllable> Taiwan(const Text& text, const std::vector<Syllable>& syl,
                               const Notes* notes = nullptr) const {
    std::vector<Syllable> out;
    for (std::size_t i = 0; i < text.size(); ++i) out.push_back(Taiwan(text[i], syl[i], notes));
    return out;
  }

  void CollectCharacters() {
    for (const Entry& e : src_.terra.chars) {
      CharReadings& r = chars_[e.text[0]];
      Syllable s = Taiwan(e.text[0], e.syllables[0]);
      auto same = std::find_if(r.terra.begin(), r.terra.end(), [&](const auto& p) { return p.first == s; });
      if (same == r.terra.end()) {
        r.terra.emplace_back(s, e.weight);
      } else if (e.weight >= 0) {
        same->second = std::max(same->second, 0.0) + e.weight;  // two readings merged by a Taiwan note
      }
      r.known.insert(s);
    }
    for (const auto& [cp, u] : src_.unihan) {
      if (u.mandarin.empty() && u.others.empty() && u.pinlu.empty()) continue;
      CharReadings& r = chars_[cp];
      for (const Syllable& s : u.mandarin) {
        r.mandarin.push_back(Taiwan(cp, s));
        r.known.insert(r.mandarin.back());
      }
      for (const Syllable& s : u.others) {
        r.fallback.push_back(Taiwan(cp, s));
        r.known.insert(r.fallback.back());
      }
      for (const auto& [s, n] : u.pinlu) {
        // The corpus is the mainland's: in Taiwan a character reads the way
        // CC-CEDICT's note on it says (危 wēi is wéi).
        const Syllable tw = Taiwan(cp, Taiwan(cp, s), &cedictNotes_);
        auto same = std::find_if(r.pinlu.begin(), r.pinlu.end(), [&](const auto& p) { return p.first == tw; });
        if (same == r.pinlu.end()) r.pinlu.emplace_back(tw, n);
        else same->second += n;
        r.known.insert(tw);
      }
    }
    if (src_.cedict) {
      for (const CedictEntry& e : src_.cedict->entries) {
        if (e.text.size() != 1) {
          for (std::size_t i = 0; i < e.text.size(); ++i) ++chars_[e.text[i]].cedictUse[e.syllables[i]];
          continue;
        }
        CharReadings& r = chars_[e.text[0]];
        r.alone.insert(e.syllables[0]);
        if (e.particle && e.syllables[0].tone == 0) r.particles.insert(e.syllables[0]);
        r.fallback.push_back(e.taiwan ? (*e.taiwan)[0] : Taiwan(e.text[0], e.syllables[0]));
        r.known.insert(r.fallback.back());
      }
    }
    // A character that code page 950 lacks lends its readings to its Taiwan
    // standard form (爲 to 為): they become other readings of that form.
    std::vector<std::pair<char32_t, Syllable>> lent;
    for (const auto& [cp, r] : chars_) {
      if (Big5(cp)) continue;
      Text tw = conv_.toTaiwan(Text(1, cp));
      if (tw.size() != 1 || tw[0] == cp || !Big5(tw[0])) continue;
      for (const auto& [s, w] : r.terra) lent.emplace_back(tw[0], s);
    }
    for (const auto& [cp, s] : lent) chars_[cp].known.insert(s);
  }

  const std::string* Big5(char32_t cp) {
    auto it = big5_.find(cp);
    if (it == big5_.end()) {
      std::optional<std::string> b = conv_.toBig5(cp);
      it = big5_.emplace(cp, b && b->size() == 2 ? *b : std::string()).first;
    }
    return it->second.empty() ? nullptr : &it->second;
  }

  // A word's reading, and the same for its Taiwan standard form.
  void AddVariant(const Text& text, std::vector<Syllable> syl, double weight, int rank) {
    variants_[text].push_back(Variant{syl, weight, rank, variantOrder_++});
    Text tw = conv_.toTaiwan(text);
    if (tw != text && tw.size() == text.size())
      variants_[tw].push_back(Variant{std::move(syl), weight, rank, variantOrder_++});
  }

  void CollectWordVariants() {
    for (const Entry& e : src_.terra.phrases) {
      std::vector<Syllable> syl = Taiwan(e.text, e.syllables);
      for (std::size_t i = 0; i < e.text.size(); ++i) ++chars_[e.text[i]].wordUse[syl[i]];
      AddVariant(e.text, std::move(syl), e.weight, TerraRank());
    }
  }

  // Word variants rank by source: a Taiwan note 0, then Terra's and
  // CC-CEDICT's in the standard's order.
  int TerraRank() const { return opt_.cedictWordsFirst ? 2 : 1; }
  int CedictRank() const { return opt_.cedictWordsFirst ? 1 : 2; }

  // A CC-CEDICT word's reading with the character notes applied and 一 and
  // 不 in their spoken tones.
  std::vector<Syllable> CedictReading(const CedictEntry& e) const {
    std::vector<Syllable> syl = Taiwan(e.text, e.syllables);
    ApplySandhi(e.text, syl);
    return syl;
  }

  // How often running text reads each character each way: every source
  // word (Terra's, CC-CEDICT's) with a frequency adds it to the reading of
  // each character on which all its sources agree. The counts come from the
  // mainland's text, so CC-CEDICT's word notes stay out; character notes
  // apply as everywhere.
  void CountTextUse() {
    if (!src_.frequencies) return;
    std::map<Text, std::vector<std::vector<Syllable>>> readings;
    for (const auto& [text, vs] : variants_)
      for (const Variant& v : vs) readings[text].push_back(v.syllables);
    if (src_.cedict)
      for (const CedictEntry& e : src_.cedict->entries)
        if (e.text.size() > 1) {
          const std::vector<Syllable> syl = CedictReading(e);
          readings[e.text].push_back(syl);
          Text tw = conv_.toTaiwan(e.text);
          if (tw != e.text && tw.size() == e.text.size()) readings[tw].push_back(syl);
        }
    for (const auto& [text, rs] : readings) {
      const double f = Frequency(text);
      if (f <= 0) continue;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const bool agree = std::all_of(rs.begin(), rs.end(), [&](const auto& r) { return r[i] == rs[0][i]; });
        if (agree) chars_[text[i]].textUse[rs[0][i]] += f;
      }
    }
  }

  // How many counted words end in each character and start with each.
  void CountWordEdges() {
    if (!src_.frequencies || opt_.crossingRatio <= 0) return;
    for (const auto& [w, f] : src_.frequencies->count) {
      if (w.empty()) continue;
      wordsEnding_[w.back()] += f;
      wordsStarting_[w.front()] += f;
      allWords_ += f;
    }
  }

  // A two-character word that running text meets more often across two
  // words than as one: the count of the words ending in its first character
  // times that of the words starting with its second, over the count of all
  // words (as if the two were independent), against crossingRatio times its
  // own count + 1.
  bool MostlyCrossing(const Text& text) const {
    if (text.size() != 2 || !src_.frequencies) return false;
    auto get = [](const std::map<char32_t, double>& m, char32_t c) {
      auto it = m.find(c);
      return it == m.end() ? 0.0 : it->second;
    };
    const double crossing = get(wordsEnding_, text[0]) * get(wordsStarting_, text[1]) / std::max(allWords_, 1.0);
    return crossing > opt_.crossingRatio * (Frequency(text) + 1);
  }

  // How often running text uses a word; 0 where the list does not have it.
  double Frequency(const Text& text) const {
    auto f = src_.frequencies->count.find(text);
    return f == src_.frequencies->count.end() ? 0 : f->second;
  }

  // The Taiwan readings of CC-CEDICT's word notes and, when asked, its words.
  // In its words a character whose default is the Taiwan reading of a note
  // takes that reading where CC-CEDICT gives the mainland one.
  void CollectCedictWords() {
    if (!src_.cedict) return;
    for (const CedictEntry& e : src_.cedict->entries) {
      if (e.text.size() < 2) continue;
      if (e.taiwan && opt_.wordNotes) {
        std::vector<Syllable> tw = *e.taiwan;
        ApplySandhi(e.text, tw);
        AddVariant(e.text, std::move(tw), -1, 0);
      }
      if (!opt_.cedictPhrases) continue;
      std::vector<Syllable> syl = CedictReading(e);
      for (std::size_t i = 0; i < e.text.size(); ++i) {
        Syllable tw = Taiwan(e.text[i], syl[i], &cedictNotes_);
        const Syllable* d = Default(e.text[i]);
        if (d && *d == tw) syl[i] = tw;
        // A default the Taiwan rules moved off the corpus' reading takes
        // CC-CEDICT's words along (流血 liú xiě, 血糖 xiě táng).
        auto m = moved_.find(e.text[i]);
        if (opt_.cedictWordsFollowMoved && m != moved_.end() && syl[i] == m->second.first) syl[i] = m->second.second;
      }
      if (opt_.fullTonesInCedictWords && !InTerra(e.text)) {
        for (std::size_t i = 0; i < e.text.size(); ++i) {
          const Syllable* d = Default(e.text[i]);
          if (syl[i].tone == 0 && d && d->letters == syl[i].letters) syl[i] = *d;
        }
      }
      AddVariant(e.text, std::move(syl), -1, CedictRank());
    }
  }

  bool IsParticle(char32_t c, const Syllable& s) const {
    auto it = chars_.find(c);
    return it != chars_.end() && it->second.particles.count(s);
  }

  // Terra has the word, or its Taiwan standard form.
  bool InTerra(const Text& text) const {
    auto has = [&](const Text& t) {
      auto it = variants_.find(t);
      return it != variants_.end() &&
             std::any_of(it->second.begin(), it->second.end(), [&](const Variant& v) { return v.rank == TerraRank(); });
    };
    return has(text) || has(conv_.toTaiwan(text));
  }

  // Terra's reading of the highest weight, ties broken as below.
  Syllable TerraDefault(const CharReadings& r, bool mainland) const {
    double best = -1;
    for (const auto& [s, w] : r.terra) best = std::max(best, std::max(w, 0.0));
    // Among Terra's readings of the highest weight: one that CC-CEDICT
    // gives as Taiwan's, then the one running text's words use most (as the
    // word frequencies count them), then Unihan's Taiwan value (for the
    // mainland its first value), then the one most CC-CEDICT words use, then
    // Unihan's only value, then the one most Terra words use, then Terra's
    // order. usesBeforeUnihan puts CC-CEDICT's use before Unihan's values.
    auto count = [](const std::map<Syllable, int>& m, const Syllable& s) {
      auto it = m.find(s);
      return it == m.end() ? 0 : it->second;
    };
    auto rank = [&](const Syllable& s) {
      const bool taiwanValue = mainland ? !r.mandarin.empty() && r.mandarin.front() == s
                                        : r.mandarin.size() == 2 && r.mandarin.back() == s;
      const bool unihanValue = r.mandarin.size() == 1 && r.mandarin.front() == s;
      const int used = count(r.cedictUse, s);
      auto it = r.textUse.find(s);
      const double text = opt_.frequencyTies && it != r.textUse.end() ? it->second : 0.0;
      if (opt_.tieBreak == Options::TieBreak::CedictUse && opt_.usesBeforeUnihan)
        return std::make_tuple(r.taiwanNote == s, text, used, int(taiwanValue), unihanValue, count(r.wordUse, s));
      if (opt_.tieBreak == Options::TieBreak::CedictUse)
        return std::make_tuple(r.taiwanNote == s, text, int(taiwanValue), used, unihanValue, count(r.wordUse, s));
      return std::make_tuple(r.taiwanNote == s, text, int(taiwanValue || unihanValue), 0, false, used);
    };
    const Syllable* pick = nullptr;
    for (const auto& [s, w] : r.terra) {
      if (std::max(w, 0.0) != best) continue;
      if (!pick || rank(s) > rank(*pick)) pick = &s;
    }
    return *pick;
  }

  void ChooseDefaults() {
    const bool mainland = opt_.standard == Options::Standard::Mainland;
    for (auto& [cp, r] : chars_) {
      if (opt_.runningText && !r.pinlu.empty()) {
        // A neutral tone counts only where it is a particle or suffix of its
        // own (地 de, 子 zi); elsewhere the corpus counts the last syllable
        // of words that only the mainland reads so (認識 rènshi, 時候
        // shíhou), and those words have rows of their own.
        const std::pair<Syllable, double>* best = nullptr;
        for (const auto& p : r.pinlu) {
          if (p.first.tone == 0 && !r.alone.count(p.first)) continue;
          if (!best || p.second > best->second) best = &p;  // equal counts: Unihan's order
        }
        // Terra's percentages stand where one reading has the majority.
        const bool majority = std::any_of(r.terra.begin(), r.terra.end(),
                                          [&](const auto& p) { return p.second > opt_.terraMajority; });
        if (best && (opt_.runningTextOverWeights || !majority || best->first.tone == 0)) r.def = best->first;
      }
      // Taiwan: the corpus counts the mainland's running text. It cannot
      // vote against a Taiwan reading it never counts (誰 shéi), and where
      // Terra's words, which are Taiwan's, read a character otherwise
      // (血 xiě, 識 shì, 載 zài), they win unless the corpus' count is
      // overwhelming (還 hái, 都 dōu, 給 gěi) or its choice is a particle.
      if (!mainland && opt_.runningText && !r.pinlu.empty()) {
        if (!r.def && !r.terra.empty()) r.def = TerraDefault(r, mainland);
        auto uses = [&](const Syllable& s) {
          auto it = r.wordUse.find(s);
          return it == r.wordUse.end() ? 0 : it->second;
        };
        const Syllable* top = nullptr;  // the reading most of Terra's words use
        for (const auto& [s, w] : r.terra)
          if (!top || uses(s) > uses(*top)) top = &s;
        if (opt_.taiwanValueOverCorpus && r.mandarin.size() == 2 && r.mandarin.back() != r.mandarin.front() &&
            Pinlu(cp, r.mandarin.back()) == 0) {
          moved_[cp] = {*r.def, r.mandarin.back()};
          r.def = r.mandarin.back();
        } else if (opt_.terraWordsOverCorpus > 0 && r.def && top && *top != *r.def && r.def->tone != 0 &&
                   uses(*top) >= opt_.terraWordsMinimum && uses(*top) >= opt_.terraWordsOverCorpus * uses(*r.def) &&
                   Pinlu(cp, *r.def) < opt_.corpusOverTerraWords * Pinlu(cp, *top)) {
          moved_[cp] = {*r.def, *top};
          r.def = *top;
        }
      }
      if (r.def) {
      } else if (!r.terra.empty()) {
        r.def = TerraDefault(r, mainland);
      } else if (!r.mandarin.empty()) {
        r.def = mainland ? r.mandarin.front() : r.mandarin.back();
      } else if (!r.fallback.empty()) {
        r.def = r.fallback.front();
      } else if (!r.wordUse.empty()) {
        auto most = std::max_element(r.wordUse.begin(), r.wordUse.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
        r.def = most->first;
      }
    }
  }

  // A two-character word whose second character is a function word of
  // running text read the rare way (到了 dào liǎo, 天都 tiān dū): inside a
  // sentence it is mostly two words (到了 dào le, 每天都 měitiān dōu).
  // 著 (zhe 10,643, zhù 275) stays below the ratio: 名著, 顯著 are words.
  bool EndsInRareReading(const Text& text, const std::vector<Syllable>& syl) const {
    if (text.size() != 2) return false;
    const Syllable* def = Default(text.back());
    if (!def || syl.back() == *def) return false;
    const double common = Pinlu(text.back(), *def);
    return common >= 1000 && common >= opt_.rareEndingRatio * Pinlu(text.back(), syl.back());
  }

  // How often kHanyuPinlu's corpus reads a character so; 0 where it does not count it.
  double Pinlu(char32_t cp, const Syllable& s) const {
    auto it = chars_.find(cp);
    if (it == chars_.end()) return 0;
    for (const auto& [r, n] : it->second.pinlu)
      if (r == s) return n;
    return 0;
  }

  const Syllable* Default(char32_t cp) const {
    auto it = chars_.find(cp);
    return it == chars_.end() || !it->second.def ? nullptr : &*it->second.def;
  }

  int Agreement(const Text& text, const std::vector<Syllable>& syl) const {
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const Syllable* d = Default(text[i]);
      n += d && *d == syl[i];
    }
    return n;
  }

  // One reading per word: a Taiwan note wins; else the heaviest Terra
  // variant; without weights the one that agrees most with the default
  // readings; CC-CEDICT's plain reading only for a word Terra lacks.
  void ChooseWords() {
    std::set<Text> names, common;
    if (src_.cedict && opt_.dropNames)
      for (const CedictEntry& e : src_.cedict->entries)
        if (e.text.size() > 1) (e.properNoun ? names : common).insert(e.text);
    const int terraRank = TerraRank();
    for (auto& [text, vs] : variants_) {
      bool big5 = true;
      for (char32_t c : text) big5 = big5 && Big5(c) && Default(c);
      if (!big5 || (names.count(text) && !common.count(text))) continue;
      int bestRank = 3;
      for (const Variant& v : vs) bestRank = std::min(bestRank, v.rank);
      const Variant* pick = nullptr;
      // CC-CEDICT (or a Taiwan note) gives the variant's reading as well.
      auto cedictGives = [&](const Variant& v) {
        return std::any_of(vs.begin(), vs.end(), [&](const Variant& o) {
          return o.rank != v.rank && o.rank != terraRank && o.syllables == v.syllables;
        });
      };
      auto attested = [&](const Variant& v) { return opt_.attestedWords && cedictGives(v); };
      auto neutral = [&](const Variant& v) {
        return opt_.neutralWords &&
               std::any_of(v.syllables.begin(), v.syllables.end(), [](const Syllable& s) { return s.tone == 0; });
      };
      // Taiwan: agreement with the defaults first; between variants that
      // agree as well, the one CC-CEDICT also gives (什麼 shén me, not shé me).
      auto attestedOnTies = [&](const Variant& v) { return opt_.attestedTies && cedictGives(v); };
      // Taiwan: where Terra's readings of a word part on full tones (睡覺
      // shuì jiào or shuì jué), the one CC-CEDICT gives wins over agreement
      // with the defaults; where they part only on a neutral tone (頭髮
      // tóufǎ or tóufa) CC-CEDICT's mainland habit says nothing.
      auto attestedFull = [&](const Variant& v) {
        if (!opt_.attestedFullTones || !attestedOnTies(v)) return false;
        return std::all_of(vs.begin(), vs.end(), [&](const Variant& o) {
          if (&o == &v || o.rank != v.rank || o.syllables == v.syllables) return true;
          for (std::size_t i = 0; i < text.size(); ++i)
            if (o.syllables[i] != v.syllables[i] && o.syllables[i].tone != 0 && v.syllables[i].tone != 0) return true;
          return false;
        });
      };
      // Taiwan: where they part only on full against neutral tones (not a
      // particle's) and CC-CEDICT gives only the full one (瓜子 guāzǐ).
      auto attestedNotNeutral = [&](const Variant& v) {
        if (!opt_.attestedFullOverNeutral || !attestedOnTies(v)) return false;
        return std::all_of(vs.begin(), vs.end(), [&](const Variant& o) {
          if (&o == &v || o.rank != v.rank || o.syllables == v.syllables) return true;
          if (cedictGives(o)) return false;
          for (std::size_t i = 0; i < text.size(); ++i)
            if (o.syllables[i] != v.syllables[i] &&
                (o.syllables[i].tone != 0 || v.syllables[i].tone == 0 ||
                 o.syllables[i].letters != v.syllables[i].letters || IsParticle(text[i], o.syllables[i])))
              return false;
          return true;
        });
      };
      // Where Terra's readings part on a full tone and CC-CEDICT gives them
      // all, the corpus' bound on how often running text reads the word so;
      // 0 elsewhere. 一 and 不 carry their spoken tones in words, which the
      // corpus does not count apart.
      auto corpusBound = [&](const Variant& v) {
        if (!opt_.corpusBoundTies || !cedictGives(v)) return 0.0;
        double bound = std::numeric_limits<double>::infinity();
        bool fullTones = false;
        for (const Variant& o : vs) {
          if (&o == &v || o.rank != v.rank || o.syllables == v.syllables) continue;
          if (!cedictGives(o)) return 0.0;
          for (std::size_t i = 0; i < text.size(); ++i) {
            if (o.syllables[i] == v.syllables[i]) continue;
            if (text[i] == U'一' || text[i] == U'不') return 0.0;
            fullTones = fullTones || (o.syllables[i].tone != 0 && v.syllables[i].tone != 0);
            bound = std::min(bound, Pinlu(text[i], v.syllables[i]));
          }
        }
        return fullTones ? bound : 0.0;
      };
      auto key = [&](const Variant& v) {
        return std::make_tuple(v.weight, attested(v), neutral(v), attestedFull(v) || attestedNotNeutral(v),
                               corpusBound(v), Agreement(text, v.syllables), attestedOnTies(v));
      };
      for (const Variant& v : vs) {
        if (v.rank != bestRank) continue;
        if (!pick || key(v) > key(*pick)) pick = &v;
      }
      std::vector<Syllable> syl = pick->syllables;
      if (opt_.rareEndingRatio > 0 && EndsInRareReading(text, syl)) {
        const bool terra = std::any_of(vs.begin(), vs.end(), [&](const Variant& v) { return v.rank == terraRank; });
        const bool cedict = std::any_of(vs.begin(), vs.end(), [&](const Variant& v) { return v.rank != terraRank; });
        if (!(terra && cedict) && (opt_.crossingRatio <= 0 || MostlyCrossing(text))) continue;
      }
      // Terra's words, like CC-CEDICT's, read a character the way a note
      // gives for Taiwan where that reading is the character's default.
      if (opt_.wordsFollowNotes && pick->rank == terraRank) {
        for (std::size_t i = 0; i < text.size(); ++i) {
          Syllable tw = Taiwan(text[i], syl[i], &cedictNotes_);
          if (tw == *Default(text[i])) syl[i] = tw;
        }
      }
      reference_.push_back(Word{text, std::move(syl)});
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (reference_.back().syllables[i] != *Default(text[i])) {
          kept_.push_back(reference_.size() - 1);
          break;
        }
      }
    }
    counts_.candidateWords = kept_.size();
  }

  // The word rows the table builder makes for a set of words, in the order
  // the lookup tries them: per key character, by "Before,After,Word+Syllables".
  struct Row {
    std::string order;
    std::size_t word;  // index into reference_
    int before, after;
  };
  using RowMap = std::unordered_map<char32_t, std::vector<Row>>;

  // The builder makes a row for a character of a word when the word reads it
  // other than its first danzi line, or when that line is listed twice.
  bool Keyed(char32_t c, const Syllable& s) const { return s != *Default(c) || keyedDefaults_.count(c); }

  // The builder leaves out rows longer than it reads back.
  static constexpr std::size_t kMaxRowBytes = 100;

  void AddRows(std::size_t w, RowMap& rows, std::optional<char32_t> only = std::nullopt) {
    const Word& word = reference_[w];
    std::string tail;
    for (char32_t c : word.text) tail += *Big5(c);
    for (const Syllable& s : word.syllables) tail += Big5Syllable(s);
    const int n = static_cast<int>(word.text.size());
    for (int i = 0; i < n; ++i) {
      if ((only && word.text[i] != *only) || !Keyed(word.text[i], word.syllables[i])) continue;
      Row row{std::to_string(i) + "," + std::to_string(n - 1 - i) + "," + tail, w, i, n - 1 - i};
      if (row.order.size() > kMaxRowBytes) continue;
      rows[word.text[i]].push_back(std::move(row));
    }
  }

  static void SortRows(std::vector<Row>& v) {
    std::sort(v.begin(), v.end(), [](const Row& a, const Row& b) { return a.order < b.order; });
    v.erase(std::unique(v.begin(), v.end(), [](const Row& a, const Row& b) { return a.order == b.order; }), v.end());
  }

  RowMap MakeRows(const std::vector<std::size_t>& words) {
    RowMap rows;
    for (std::size_t w : words) AddRows(w, rows);
    for (auto& [k, v] : rows) SortRows(v);
    return rows;
  }

  // Reads one source word with the lookup's walk over the rows; returns how
  // many of its syllables come out wrong. With gain, adds to each matched
  // word how many syllables it made right minus how many it made wrong,
  // compared with the default readings.
  int ReadBack(const RowMap& rows, const Word& ref, std::map<std::size_t, double>* gain, double weight = 1) const {
    const Text& t = ref.text;
    const int n = static_cast<int>(t.size());
    std::vector<bool> right(n);
    for (int i = 0; i < n; ++i) right[i] = *Default(t[i]) == ref.syllables[i];
    int base = 0;
    for (int i = 0; i < n; ++i) {
      auto it = rows.find(t[i]);
      if (it == rows.end()) continue;
      for (const Row& row : it->second) {
        if (row.before > i - base || row.after > n - 1 - i) continue;
        const Word& w = reference_[row.word];
        if (t.compare(i - row.before, w.text.size(), w.text) != 0) continue;
        long delta = 0;
        for (int k = 0; k < static_cast<int>(w.text.size()); ++k) {
          const int p = i - row.before + k;
          const bool now = w.syllables[k] == ref.syllables[p];
          delta += static_cast<long>(now) - static_cast<long>(right[p]);
          right[p] = now;
        }
        if (gain) (*gain)[row.word] += weight * static_cast<double>(delta);
        base = i + row.after + 1;
        i = base - 1;
        break;
      }
    }
    int wrong = 0;
    for (int i = 0; i < n; ++i) wrong += !right[i];
    return wrong;
  }

  // How much a source word counts when words are dropped: running text's
  // common words more than rare ones (衣服 yīfu against 脫衣服 and
  // 衣服縫邊, which read 服 fú).
  double Weight(const Word& ref) const {
    if (opt_.frequencyWeight <= 0 || !src_.frequencies) return 1;
    return 1 + opt_.frequencyWeight * std::log1p(Frequency(ref.text));
  }

  // Reads every source word back and scores each word that matched.
  std::map<std::size_t, double> Simulate(const std::vector<std::size_t>& words) {
    const RowMap rows = MakeRows(words);
    std::map<std::size_t, double> gain;
    counts_.simulatedSyllables = counts_.simulatedWrong = 0;
    for (const Word& ref : reference_) {
      counts_.simulatedWrong += ReadBack(rows, ref, &gain, Weight(ref));
      counts_.simulatedSyllables += ref.text.size();
    }
    return gain;
  }

  // Drops the words whose matches, over all source words, make more
  // syllables wrong than right (a short word that wins inside longer words
  // where its characters read otherwise), until no such word is left.
  void PruneWords() {
    for (int round = 0; round < 20; ++round) {
      auto gain = Simulate(kept_);
      std::vector<std::size_t> next;
      for (std::size_t w : kept_) {
        auto it = gain.find(w);
        if (it == gain.end() || it->second >= 0) next.push_back(w);
      }
      if (next.size() == kept_.size()) break;
      kept_ = std::move(next);
    }
    counts_.prunedWords = counts_.candidateWords - kept_.size();
  }

  // A longer word loses to a shorter one inside it when the walk meets the
  // shorter word's key first (一次 inside 第一次). Listing the first
  // character's default reading a second time makes that character a key,
  // so the walk meets the longer word, or a word that starts it, there.
  // For each first character of a source word that reads back wrong, the
  // generator tries this with the source words that start the wrong words
  // and read all their characters by default (they block the inner word),
  // keeps it when it makes fewer syllables of the source words containing
  // the affected keys wrong, and then drops the blocking words it can do
  // without, longest first.
  void KeyFirstCharacters() {
    std::map<Text, std::size_t> byText;
    std::unordered_map<char32_t, std::vector<std::size_t>> containing;
    for (std::size_t w = 0; w < reference_.size(); ++w) {
      byText.emplace(reference_[w].text, w);
      std::set<char32_t> seen(reference_[w].text.begin(), reference_[w].text.end());
      for (char32_t c : seen) containing[c].push_back(w);
    }
    std::vector<char> kept(reference_.size());
    for (std::size_t w : kept_) kept[w] = 1;
    auto allDefault = [&](std::size_t w) {
      const Word& word = reference_[w];
      for (std::size_t i = 0; i < word.text.size(); ++i)
        if (word.syllables[i] != *Default(word.text[i])) return false;
      return true;
    };
    RowMap rows = MakeRows(kept_);
    // The rows of the given keys made again from the kept words.
    auto remake = [&](const std::set<char32_t>& keys) {
      for (char32_t k : keys) rows.erase(k);
      std::set<std::size_t> words;
      for (char32_t k : keys) {
        auto it = containing.find(k);
        if (it == containing.end()) continue;
        for (std::size_t w : it->second)
          if (kept[w]) words.insert(w);
      }
      for (std::size_t w : words)
        for (char32_t k : keys) AddRows(w, rows, k);
      for (char32_t k : keys) {
        auto it = rows.find(k);
        if (it != rows.end()) SortRows(it->second);
      }
    };
    auto wrongWith = [&](const std::set<char32_t>& keys) {
      std::set<std::size_t> words;
      for (char32_t k : keys) {
        auto it = containing.find(k);
        if (it != containing.end()) words.insert(it->second.begin(), it->second.end());
      }
      long wrong = 0;
      for (std::size_t w : words) wrong += ReadBack(rows, reference_[w], nullptr);
      return wrong;
    };
    // The keys a word's rows go under.
    auto keysOf = [&](std::size_t w, std::set<char32_t>& keys) {
      const Word& word = reference_[w];
      for (std::size_t i = 0; i < word.text.size(); ++i)
        if (Keyed(word.text[i], word.syllables[i])) keys.insert(word.text[i]);
    };
    auto countRows = [&](const std::set<char32_t>& keys) {
      std::size_t n = 0;
      for (char32_t k : keys) {
        auto it = rows.find(k);
        if (it != rows.end()) n += it->second.size();
      }
      return n;
    };

    for (int round = 0; round < 3; ++round) {
      std::map<char32_t, std::set<std::size_t>> blockers;  // by the character to become a key
      for (std::size_t w = 0; w < reference_.size(); ++w) {
        const Word& word = reference_[w];
        if (word.text.size() < 2 || ReadBack(rows, word, nullptr) == 0) continue;
        // The first character; with keyInnerCharacters also one inside the
        // word, where a word that starts there is met before the shorter
        // word that ends there (爺爺 inside 老爺爺, not 老爺).
        const std::size_t last = opt_.keyInnerCharacters ? word.text.size() - 2 : 0;
        for (std::size_t k = 0; k <= last; ++k) {
          const char32_t c = word.text[k];
          if (keyedDefaults_.count(c) || word.syllables[k] != *Default(c)) continue;
          std::set<std::size_t> b;
          for (std::size_t len = 2; k + len <= word.text.size(); ++len) {
            auto it = byText.find(word.text.substr(k, len));
            if (it == byText.end()) continue;
            const Word& start = reference_[it->second];
            if (!std::equal(start.syllables.begin(), start.syllables.end(), word.syllables.begin() + k)) continue;
            // A kept word needs only the new key for the walk to meet it.
            if (kept[it->second] || allDefault(it->second)) b.insert(it->second);
          }
          if (!b.empty()) blockers[c].insert(b.begin(), b.end());
        }
      }
      std::size_t accepted = 0;
      for (const auto& [c, found] : blockers) {
        std::set<char32_t> keys{c};
        keyedDefaults_.insert(c);
        for (std::size_t w : found) keysOf(w, keys);
        keyedDefaults_.erase(c);
        const long before = wrongWith(keys);
        const std::size_t rowsBefore = countRows(keys);
        keyedDefaults_.insert(c);
        std::vector<std::size_t> added;
        for (std::size_t w : found)
          if (!kept[w]) {
            kept[w] = 1;
            added.push_back(w);
          }
        remake(keys);
        long after = wrongWith(keys);
        const auto costs = [&](long wrong) {
          const double added = static_cast<double>(countRows(keys)) - static_cast<double>(rowsBefore);
          return added > opt_.rowsPerSyllable * static_cast<double>(before - wrong);
        };
        if (after >= before || costs(after)) {
          keyedDefaults_.erase(c);
          for (std::size_t w : added) kept[w] = 0;
          remake(keys);
          continue;
        }
        ++accepted;
        // Longest first: a shorter word that starts a longer one blocks for both.
        std::sort(added.begin(), added.end(), [&](std::size_t a, std::size_t b) {
          return std::make_pair(reference_[b].text.size(), a) < std::make_pair(reference_[a].text.size(), b);
        });
        for (std::size_t w : added) {
          std::set<char32_t> its;
          keysOf(w, its);
          kept[w] = 0;
          remake(its);
          const long without = wrongWith(keys);
          if (without > after || costs(without)) {
            kept[w] = 1;
            remake(its);
          } else {
            after = without;
          }
        }
      }
      if (accepted == 0) break;
    }
    kept_.clear();
    for (std::size_t w = 0; w < reference_.size(); ++w)
      if (kept[w]) kept_.push_back(w);
    counts_.keyedDefaults = keyedDefaults_.size();
    Simulate(kept_);
  }

  Dictionary Write() {
    Dictionary d;
    std::map<std::string, std::set<Syllable>> used;  // readings the kept words use, by Big5 character
    std::set<std::string> cizu;
    for (std::size_t w : kept_) {
      const Word& word = reference_[w];
      std::string line;
      for (char32_t c : word.text) line += *Big5(c);
      for (std::size_t i = 0; i < word.text.size(); ++i) {
        line += Big5Syllable(word.syllables[i]);
        used[*Big5(word.text[i])].insert(word.syllables[i]);
      }
      cizu.insert(line);
    }
    d.cizu.assign(cizu.begin(), cizu.end());
    std::map<std::string, std::pair<char32_t, const CharReadings*>> byCode;
    for (const auto& [cp, r] : chars_)
      if (r.def && Big5(cp) && tonestaff::IsHan(cp)) byCode.emplace(*Big5(cp), std::make_pair(cp, &r));
    for (const auto& [ch, entry] : byCode) {
      const auto& [cp, r] = entry;
      d.danzi.push_back(ch + Big5Syllable(*r->def));
      if (keyedDefaults_.count(cp)) d.danzi.push_back(d.danzi.back());
      std::set<Syllable> others = r->known;
      auto u = used.find(ch);
      if (u != used.end()) others.insert(u->second.begin(), u->second.end());
      others.erase(*r->def);
      for (const Syllable& s : others) d.danzi.push_back(ch + Big5Syllable(s));
    }
    d.counts = counts_;
    d.counts.characters = byCode.size();
    d.counts.readingRows = d.danzi.size();
    d.counts.words = d.cizu.size();
    return d;
  }

  const Sources& src_;
  const Conversions& conv_;
  const Options& opt_;
  Notes notes_, cedictNotes_;
  std::map<char32_t, double> wordsEnding_, wordsStarting_;
  double allWords_ = 0;
  std::size_t variantOrder_ = 0;
  std::map<char32_t, CharReadings> chars_;
  std::map<char32_t, std::string> big5_;
  std::map<Text, std::vector<Variant>> variants_;
  std::vector<Word> reference_;
  std::vector<std::size_t> kept_;
  std::set<char32_t> keyedDefaults_;
  std::map<char32_t, std::pair<Syllable, Syllable>> moved_;  // Taiwan defaults moved off the corpus' reading: from, to  // characters whose default reading is listed twice
  Counts counts_;
};

}  // namespace

Dictionary Generate(const Sources& sources, const Conversions& conv, const Options& options) {
  return Generator(sources, conv, options).Run();
}

}  // namespace dictgen
