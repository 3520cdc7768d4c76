// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/annotate.h"

#include <algorithm>

#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/reading/refine.h"
#include "engine/text/unicode.h"
#include "engine/reading/spoken.h"
#include "engine/text/text.h"
#include "engine/reading/zhuyin.h"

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

  void Add(ReadingResult r) {
    ++count_;
    if (spoken_) kept_.push_back(std::move(r));
    else out_.Add(ReadingToken(r, spelling_));
  }


 private:
  const Tables& tables_;
  Spelling spelling_;
  bool spoken_;
  TokenOutput& out_;
  std::size_t count_ = 0;
  std::vector<ReadingResult> kept_;
};

// The walk's readings of a run kept for the refining stage, and handed on
// in pieces, so that a run of any length needs a bounded number of readings
// besides its text. The run's whole text stays the context of every piece.
class RefiningWriter : public SegmentSink {
 public:
  // `pending` is the annotator's buffer, empty, kept from run to run so that
  // its room is made once.
  // The run was looked at up to its first place the stage could change, `first`.
  RefiningWriter(const Tables& tables, std::string_view run, const Refiner& refiner, TokenWriter& out,
                 std::vector<CharReading>& pending, std::size_t first)
      : tables_(tables), run_(run), refiner_(refiner), out_(out), pending_(pending), scanned_(first + 1), last_(first) {}
  void BeginSlots() override { out_.BeginSlots(); }
  void ShowSingleRun(std::string_view text) override {
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      const std::string_view ch = text.substr(i, 2);
      if (Clear(1)) {
        out_.Add(LookupReading(tables_, ch));
        ++first_;
        continue;
      }
      // The character itself is in the reading; the stage reads the run's text.
      pending_.push_back({{}, LookupReading(tables_, ch), {}, -1});
      Pass();
    }
  }
  void ShowWordRun(const CizuRow& row) override {
    auto readings = ReadingsOfWord(row);
    if (Clear(readings.size())) {
      for (auto& r : readings) out_.Add(std::move(r));
      first_ += readings.size();
      return;
    }
    for (std::size_t k = 0; k < readings.size(); ++k) {
      pending_.push_back({{}, std::move(readings[k]), row.Word, static_cast<int>(k)});
    }
    Pass();
  }
  void FinishSlots() override {
    Flush(pending_.size());
    out_.FinishSlots();
  }
 private:
  static constexpr std::size_t kPiece = 4096;
  static constexpr std::size_t kMargin = 64;  // readings kept back for the next piece at least
  // Characters after a piece end where nothing the stage could change may
  // stand: a split of a word starting there reads the segment before it.
  static constexpr std::size_t kClear = 2;

  // Whether what the stage could do at the last place it could change stays
  // within the readings kept: a word of the user's ends before `end`, and a
  // split there has the two segments after its word to read its right half
  // with (a segment starts after the one right after the word).
  bool TailClear(std::size_t end) const {
    const std::size_t words = refiner_.Words() ? refiner_.Words()->MaxLength() : 0;
    if (last_ + std::max<std::size_t>(words, 3) > end) return false;
    for (std::size_t i = last_ + 3; i < end; ++i) {
      if (pending_[i - first_].positionInWord <= 0) return true;
    }
    return false;
  }

  // Most characters are nowhere near one the stage could change: their
  // readings go straight on. Where one is near, readings wait until the
  // text after them is clear again, and are refined together.
  void ScanTo(std::size_t end) {
    for (const std::size_t chars = run_.size() / 2; scanned_ < std::min(end + kClear, chars); ++scanned_) {
      if (refiner_.MayChange(run_, scanned_)) last_ = scanned_;
    }
  }
  // Whether the next `count` readings can go on as the walk made them: none
  // wait, and nothing the stage could change is among or just after them.
  bool Clear(std::size_t count) {
    if (!pending_.empty()) return false;
    ScanTo(first_ + count);
    return last_ < first_;
  }
  void Pass() {
    const std::size_t end = first_ + pending_.size();
    ScanTo(end);
    if (last_ < first_) return Emit(pending_, pending_.size());
    if (TailClear(end)) return Flush(pending_.size());
    MaybeFlush();
  }

  // Refines every pending reading, but hands on only those before a place
  // where the whole line's refining would read the same: no word (the walk's,
  // a split's or the user's) runs across it, and nothing the stage acts on
  // starts just after it, where a split would look back past it. The rest
  // waits, unrefined, for the next piece.
  void MaybeFlush() {
    if (pending_.size() < 2 * kPiece) return;
    scratch_.assign(pending_.begin(), pending_.end());
    refiner_.Apply(run_, scratch_, first_);
    std::size_t cut = pending_.size() - kMargin;
    for (; cut > kPiece; --cut) {
      if (pending_[cut].positionInWord > 0 || scratch_[cut].positionInWord > 0) continue;
      bool clear = true;
      for (std::size_t i = cut; i < cut + kClear && clear; ++i) {
        clear = !refiner_.MayChange(run_, first_ + i);
      }
      if (clear) break;
    }
    // A run with no such place for a long way is cut anyway, at a word's edge.
    if (cut == kPiece && pending_.size() < 16 * kPiece) return;
    Emit(scratch_, cut);
  }
  void Flush(std::size_t cut) {
    refiner_.Apply(run_, std::span<CharReading>(pending_.data(), cut), first_);
    Emit(pending_, cut);
  }
  void Emit(std::vector<CharReading>& refined, std::size_t cut) {
    for (std::size_t k = 0; k < cut; ++k) out_.Add(std::move(refined[k].reading));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(cut));
    first_ += cut;
  }

  const Tables& tables_;
  std::string_view run_;
  const Refiner& refiner_;
  TokenWriter& out_;
  std::vector<CharReading>& pending_;
  std::vector<CharReading> scratch_;
  std::size_t first_ = 0;  // the run's index of pending_[0]
  std::size_t scanned_;  // characters of the run looked at by MayChange
  std::size_t last_;     // the last of them the stage could change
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
    // A run the stage could change nowhere is walked as without it.
    const std::size_t chars = run.size() / 2;
    std::size_t change = chars;
    for (const std::size_t k : candidates_) {
      if (refiner_->MayChange(run, k)) {
        change = k;
        break;
      }
    }
    candidates_.clear();
    if (refiner_ && change < chars) {
      pending_.clear();
      RefiningWriter refining(tables_, run, *refiner_, tokens, pending_, change);
      ProcessInput(tables_, run, refining);
    } else {
      ProcessInput(tables_, run, tokens);
    }
    // A walk gives one reading per character; a malformed word row could
    // give fewer, and the line still gets a token for each.
    for (std::size_t k = tokens.count(); k < run.size() / 2; ++k) out.Add("-");
    run.clear();
  };
  // Only characters the stage has rules or words for are looked at again.
  const Refiner* refiner = refiner_ && refiner_->Active() ? refiner_ : nullptr;
  candidates_.clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    const std::uint16_t code = cp >= 0x80 ? DoubleByteCode(cp) : kNoCode;
    if (code != kNoCode) {
      if (refiner && refiner->Candidate(code)) candidates_.push_back(run.size() / 2);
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
