// SPDX-License-Identifier: GPL-3.0-or-later
// The line the window shows, owned in one place. A typed line is read once,
// whole (ReadLine), and everything the window does with it asks here: the
// page of six characters shown, the tones said in running speech (worked out
// on the whole line, so that a page edge changes nothing), what a recording
// of the page is judged against, and the choices the readings popup lists.
//
// The window's Enter handler passes its six-slot display to SetLine, so the
// one walk that fills the slots also fills the session. No Qt here: the
// command line's `listen` judges against the same expectations.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/line_reading.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"

namespace tonestaff {

// One syllable a recording should hold: the slot it is drawn in (its place
// in the line for LineExpectation), its character and the tone said.
struct ExpectedSyllable {
  int slot = 0;
  Big5Text ch;
  int tone = 0;  // spoken tone: 1..4, 0 neutral
  friend bool operator==(const ExpectedSyllable&, const ExpectedSyllable&) = default;
};

// What a recording is judged against, in the order the syllables are said.
// Characters without a reading are not said and have no entry.
struct PageExpectation {
  std::vector<ExpectedSyllable> syllables;
  std::vector<int> Tones() const;
  bool empty() const { return syllables.empty(); }
};

// Every reading the tables list for a character, the default first and each
// reading once, with the word that chose the reading shown (empty for none).
struct ReadingChoices {
  Big5Text ch;
  std::vector<ReadingResult> readings;
  Big5Text word;
};
ReadingChoices ChoicesFor(const Tables& tables, const CharReading& reading);

class LineSession {
 public:
  static constexpr int kPageSize = 6;  // the window's slots

  explicit LineSession(const Tables& tables) : tables_(&tables) {}

  // Reads `big5` (double-byte characters only, as KeepDoubleByte leaves
  // them) and shows its first page. `display`, when given, sees the same walk
  // (the window's slots). Throws ConvertError on a malformed table number;
  // the session then holds an empty line.
  // A refiner reads every line after the walk (the user's words, context
  // rules); nothing is read again until the next SetLine or SetTables. The
  // refiner must outlive the session or be replaced. With one, `display`
  // sees the bare walk: the window then draws the refined page itself.
  void SetRefiner(const Refiner* refiner) { refiner_ = refiner; }
  const Refiner* refiner() const { return refiner_; }
  void SetLine(std::string_view big5, SegmentSink* display = nullptr);
  // Reads the line again with other tables (another reading standard); the
  // page stays, clamped to the new line.
  void SetTables(const Tables& tables);

  const Tables& tables() const { return *tables_; }
  const std::string& Text() const { return text_; }
  const std::vector<CharReading>& Line() const { return line_; }
  // The whole line's readings; with `spoken`, the tones said (WithSpokenTones
  // over the whole line).
  std::vector<ReadingResult> Readings(bool spoken) const;

  int PageCount() const;
  int Page() const { return page_; }
  // Goes to `page`, clamped to the line; false when the page stays.
  bool SetPage(int page);
  // The line index of the first slot of the page shown.
  std::size_t PageStart() const { return static_cast<std::size_t>(page_) * kPageSize; }
  // How many slots of the page shown hold a character.
  int PageLength() const;
  // The page shown, readings as Readings(spoken) gives them.
  std::vector<ReadingResult> PageReadings(bool spoken) const;
  // The character in slot 0..5 of the page shown; null for a blank slot.
  const CharReading* AtSlot(int slot) const;

  // The syllables of the page shown, each with the tone it is said with in
  // the whole line: what the strip's spoken tones and the model voice say.
  // (The type is named in full: inside the class the function's name hides it.)
  tonestaff::PageExpectation PageExpectation() const;
  // The same for the whole line (slot = index in the line).
  tonestaff::PageExpectation LineExpectation() const;

  // The readings popup of slot 0..5; nothing listed for a blank slot.
  ReadingChoices Choices(int slot) const;

 private:
  // Reads text_ with tables_ into line_ and spoken_; `display` sees the walk.
  void Read(SegmentSink* display);
  // Whether character i is said: it has a reading with letters.
  bool Said(std::size_t i) const;

  const Tables* tables_;
  const Refiner* refiner_ = nullptr;
  std::string text_;
  std::vector<CharReading> line_;
  std::vector<ReadingResult> spoken_;  // line_'s readings with the tones said (WithSpokenTones)
  int page_ = 0;
};

}  // namespace tonestaff
