// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/line_session.h"

#include "engine/reading/refine.h"

#include <algorithm>

#include "engine/reading/spoken.h"

namespace tonestaff {

std::vector<int> PageExpectation::Tones() const {
  std::vector<int> tones;
  tones.reserve(syllables.size());
  for (const auto& s : syllables) tones.push_back(s.tone);
  return tones;
}

// Reads on from the character's first reading row for as long as the rows name the same character,
// so this relies on a character's rows lying together in the reading list. A repeated
// pinyin-and-tone pair is listed once, so the first row (the default) comes first. A character
// with no row gets its character and word but no readings.
ReadingChoices ChoicesFor(const Tables& tables, const CharReading& reading) {
  ReadingChoices choices{reading.ch, {}, reading.word};
  const RowList& rows = tables.DanziList();
  const auto first = tables.FirstReadingRow(reading.ch);
  if (!first) return choices;
  for (std::size_t row = *first; row < rows.size(); ++row) {
    const ReadingRowParts parts = SplitReadingRow(rows[row]);
    if (parts.ch != reading.ch) break;
    ReadingResult r;
    r.CurChar = reading.ch;
    r.CurPinyin = parts.pinyin;
    r.CurTone = ToneCode(parts.mark);
    const bool listed = std::any_of(choices.readings.begin(), choices.readings.end(), [&](const ReadingResult& c) {
      return c.CurPinyin == r.CurPinyin && c.CurTone == r.CurTone;
    });
    if (!listed) choices.readings.push_back(std::move(r));
  }
  return choices;
}

void LineSession::Read(SegmentSink* display) {
  // Both are cleared before the walk, so a ConvertError from WalkLine leaves the session with an
  // empty line rather than the previous one.
  line_.clear();
  spoken_.clear();
  // The walk, then whatever refines its readings, then the tones said: every
  // way the session reads a line passes here.
  line_ = WalkLine(*tables_, text_, display);
  if (refiner_) refiner_->Apply(text_, line_);
  std::vector<ReadingResult> readings;
  readings.reserve(line_.size());
  for (const CharReading& c : line_) readings.push_back(c.reading);
  spoken_ = WithSpokenTones(readings);
}

void LineSession::SetLine(std::string_view big5, SegmentSink* display) {
  text_.assign(big5);
  // A new line always opens on its first page.
  page_ = 0;
  Read(display);
}

void LineSession::SetTables(const Tables& tables) {
  tables_ = &tables;
  // The page is kept across the new read and clamped afterwards. PageCount is at least 1, so the
  // clamp's upper bound is never below 0.
  const int page = page_;
  Read(nullptr);
  page_ = std::clamp(page, 0, PageCount() - 1);
}

std::vector<ReadingResult> LineSession::Readings(bool spoken) const {
  // The spoken readings are stored, while the plain ones are rebuilt from line_ on every call.
  if (spoken) return spoken_;
  std::vector<ReadingResult> readings;
  readings.reserve(line_.size());
  for (const CharReading& c : line_) readings.push_back(c.reading);
  return readings;
}

// i indexes spoken_, which Read fills from line_'s readings.
bool LineSession::Said(std::size_t i) const { return spoken_[i].CurTone >= 0 && !spoken_[i].CurPinyin.empty(); }

int LineSession::PageCount() const {
  // This is rounding-up division. 13 characters give (13+5)/6 = 3 pages, and an empty line still
  // counts as one page.
  return line_.empty() ? 1 : static_cast<int>((line_.size() + kPageSize - 1) / kPageSize);
}

bool LineSession::SetPage(int page) {
  // With 13 characters, SetPage(5) clamps to page 2. Asking for the page already shown returns
  // false.
  const int target = std::clamp(page, 0, PageCount() - 1);
  if (target == page_) return false;
  page_ = target;
  return true;
}

int LineSession::PageLength() const {
  // The min guards a page start past the line's end. With 13 characters on page 2, start is 12 and
  // the length is 1.
  const std::size_t start = std::min(PageStart(), line_.size());
  return static_cast<int>(std::min<std::size_t>(kPageSize, line_.size() - start));
}

std::vector<ReadingResult> LineSession::PageReadings(bool spoken) const {
  std::vector<ReadingResult> all = Readings(spoken);
  const auto start = static_cast<std::ptrdiff_t>(std::min(PageStart(), all.size()));
  return {all.begin() + start, all.begin() + start + PageLength()};
}

const CharReading* LineSession::AtSlot(int slot) const {
  if (slot < 0 || slot >= PageLength()) return nullptr;
  return &line_[PageStart() + static_cast<std::size_t>(slot)];
}

tonestaff::PageExpectation LineSession::PageExpectation() const {
  tonestaff::PageExpectation expectation;
  // Slot numbers are relative to the page. Unsaid characters are skipped, so the slots listed can
  // have gaps.
  for (int slot = 0; slot < PageLength(); ++slot) {
    const std::size_t i = PageStart() + static_cast<std::size_t>(slot);
    if (Said(i)) expectation.syllables.push_back({slot, line_[i].ch, spoken_[i].CurTone});
  }
  return expectation;
}

tonestaff::PageExpectation LineSession::LineExpectation() const {
  tonestaff::PageExpectation expectation;
  for (std::size_t i = 0; i < line_.size(); ++i) {
    if (Said(i)) expectation.syllables.push_back({static_cast<int>(i), line_[i].ch, spoken_[i].CurTone});
  }
  return expectation;
}

ReadingChoices LineSession::Choices(int slot) const {
  const CharReading* c = AtSlot(slot);
  return c ? ChoicesFor(*tables_, *c) : ReadingChoices{};
}

}  // namespace tonestaff
