#include "annotate.h"

#include "cp950.h"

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

std::string ReadingToken(const ReadingResult& r, bool marks) {
  // Letters as the table writes them, lower-cased, without stray spaces.
  std::string pinyin;
  for (char c : r.CurPinyin) {
    if (c != ' ') pinyin += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (r.CurTone < 0 || pinyin.empty()) return "-";
  if (marks) return MarkedPinyin(pinyin, r.CurTone);
  return pinyin + static_cast<char>('0' + (r.CurTone == 0 ? 5 : r.CurTone));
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
    const auto& readings = collector.readings();
    for (std::size_t k = 0; k < run.size() / 2; ++k) {
      AppendToken(out, k < readings.size() ? ReadingToken(readings[k], marks_) : "-");
    }
    run.clear();
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    const auto big5 = cp >= 0x80 ? CodePointToCp950(cp) : std::nullopt;
    if (big5 && big5->size() == 2) {
      run += *big5;
    } else {
      flush();
      AppendToken(out, "-");
    }
  }
  flush();
  return out;
}

}  // namespace tonestaff
