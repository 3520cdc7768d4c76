#include "engine/annotate.h"

#include "engine/cp950.h"
#include "engine/spoken.h"
#include "engine/zhuyin.h"

namespace tonestaff {

namespace {

// Collects every reading of a walk, without the window's six-slot limit.
class ReadingCollector : public SegmentSink {
 public:
  explicit ReadingCollector(const Tables& tables) : tables_(tables) {}
  void BeginSlots() override { readings_.clear(); }
  void ShowSingleRun(std::string_view text) override {
    for (std::size_t i = 0; i < text.size(); i += 2) readings_.push_back(LookupReading(tables_, text.substr(i, 2)));
  }
  void ShowWordRun(const CizuRow& row) override {
    for (auto& r : ReadingsOfWord(row)) readings_.push_back(std::move(r));
  }
  void FinishSlots() override {}
  const std::vector<ReadingResult>& readings() const { return readings_; }

 private:
  const Tables& tables_;
  std::vector<ReadingResult> readings_;
};

void AppendToken(std::string& out, std::string_view token) {
  if (!out.empty()) out += ' ';
  out += token;
}

}  // namespace

std::string ReadingToken(const ReadingResult& r, Spelling spelling) {
  // Letters as the table writes them, lower-cased, without stray spaces.
  std::string pinyin;
  for (char c : r.CurPinyin) {
    if (c != ' ') pinyin += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (r.CurTone < 0 || pinyin.empty()) return "-";
  if (spelling == Spelling::kMarks) return MarkedPinyin(pinyin, r.CurTone);
  if (spelling == Spelling::kZhuyin) {
    std::string zhuyin = Zhuyin(pinyin, r.CurTone);
    return zhuyin.empty() ? "-" : zhuyin;
  }
  return pinyin + static_cast<char>('0' + (r.CurTone == 0 ? 5 : r.CurTone));
}

std::uint16_t LineAnnotator::DoubleByteCode(char32_t cp) {
  // Asked of iconv once per code point of the Basic Multilingual Plane;
  // 0 in the cache means not asked yet (no double-byte code is 0 or 1).
  if (cp > 0xFFFF) return kNoCode;
  if (bmp_.empty()) bmp_.assign(0x10000, 0);
  auto& cached = bmp_[cp];
  if (cached == 0) {
    const auto big5 = CodePointToCp950(cp);
    cached = big5 && big5->size() == 2 ? CharCode(*big5) : kNoCode;
  }
  return cached;
}

std::string LineAnnotator::AnnotateLine(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) throw EncodingError("the text is not valid UTF-8");
  std::string out;
  std::string run;
  ReadingCollector collector(tables_);
  auto flush = [&] {
    if (run.empty()) return;
    ProcessInput(tables_, run, collector);
    // A walk gives one reading per character; a malformed word row could
    // give fewer, and the line still gets a token for each.
    std::vector<ReadingResult> readings = collector.readings();
    if (spoken_) {
      const std::vector<int> tones = SpokenTones(readings);
      for (std::size_t k = 0; k < readings.size(); ++k) {
        if (tones[k] >= 0) readings[k].CurTone = tones[k];
      }
    }
    for (std::size_t k = 0; k < run.size() / 2; ++k) {
      AppendToken(out, k < readings.size() ? ReadingToken(readings[k], spelling_) : "-");
    }
    run.clear();
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    const std::uint16_t code = cp >= 0x80 ? DoubleByteCode(cp) : kNoCode;
    if (code != kNoCode) {
      run.push_back(static_cast<char>(code >> 8));
      run.push_back(static_cast<char>(code & 0xFF));
    } else {
      flush();
      AppendToken(out, "-");
    }
  }
  flush();
  return out;
}

}  // namespace tonestaff
