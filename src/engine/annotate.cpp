// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/annotate.h"

#include "engine/cp950.h"
#include "engine/unicode.h"
#include "engine/spoken.h"
#include "engine/text.h"
#include "engine/zhuyin.h"

namespace tonestaff {

namespace {

// Space-separated tokens, handed on in pieces of about kChunk bytes.
class TokenOutput {
 public:
  explicit TokenOutput(const LineAnnotator::Writer& write) : write_(write) { buffer_.reserve(kChunk + 64); }
  void Add(std::string_view token) {
    if (!first_) buffer_ += ' ';
    first_ = false;
    buffer_ += token;
    if (buffer_.size() >= kChunk) {
      write_(buffer_);
      buffer_.clear();
    }
  }
  void Finish() { write_(buffer_); }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  const LineAnnotator::Writer& write_;
  std::string buffer_;
  bool first_ = true;
};

// Writes the token of every reading of a walk as it comes, without the
// window's six-slot limit. Spoken tones depend on the readings around each
// character, so with them a run's readings are kept until Finish.
class TokenWriter : public SegmentSink {
 public:
  TokenWriter(const Tables& tables, Spelling spelling, bool spoken, TokenOutput& out)
      : tables_(tables), spelling_(spelling), spoken_(spoken), out_(out) {}
  void BeginSlots() override {
    count_ = 0;
    kept_.clear();
  }
  void ShowSingleRun(std::string_view text) override {
    for (std::size_t i = 0; i < text.size(); i += 2) Add(LookupReading(tables_, text.substr(i, 2)));
  }
  void ShowWordRun(const CizuRow& row) override {
    for (auto& r : ReadingsOfWord(row)) Add(std::move(r));
  }
  void FinishSlots() override {
    if (!spoken_) return;
    for (const ReadingResult& r : WithSpokenTones(kept_)) out_.Add(ReadingToken(r, spelling_));
    kept_.clear();
  }
  std::size_t count() const { return count_; }

 private:
  void Add(ReadingResult r) {
    ++count_;
    if (spoken_) kept_.push_back(std::move(r));
    else out_.Add(ReadingToken(r, spelling_));
  }

  const Tables& tables_;
  Spelling spelling_;
  bool spoken_;
  TokenOutput& out_;
  std::size_t count_ = 0;
  std::vector<ReadingResult> kept_;
};

}  // namespace

std::string ReadingToken(const ReadingResult& r, Spelling spelling) {
  const std::string pinyin = PinyinLetters(r.CurPinyin);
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

void LineAnnotator::AnnotateLine(std::string_view utf8, const Writer& write) {
  if (!IsValidUtf8(utf8)) throw EncodingError("the text is not valid UTF-8");
  TokenOutput out(write);
  TokenWriter tokens(tables_, spelling_, spoken_, out);
  // Every double-byte character comes from at least two bytes of UTF-8, so
  // this is room for the longest run; pages not written are never touched.
  std::string run;
  run.reserve(utf8.size());
  auto flush = [&] {
    if (run.empty()) return;
    ProcessInput(tables_, run, tokens);
    // A walk gives one reading per character; a malformed word row could
    // give fewer, and the line still gets a token for each.
    for (std::size_t k = tokens.count(); k < run.size() / 2; ++k) out.Add("-");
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
      out.Add("-");
    }
  }
  flush();
  out.Finish();
}

std::string LineAnnotator::AnnotateLine(std::string_view utf8) {
  std::string all;
  AnnotateLine(utf8, [&all](std::string_view piece) { all += piece; });
  return all;
}

}  // namespace tonestaff
