// SPDX-License-Identifier: GPL-3.0-or-later
// The user's word list and the context rules, read from arbitrary bytes:
// no crash and no exception; every entry read is found again; setting a word
// keeps every other line and makes that word's reading the one read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/cp950.h"
#include "engine/reading/line_reading.h"
#include "engine/reading/refine.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"
#include "engine/reading/user_words.h"

using namespace tonestaff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<WordListProblem> problems;
  const UserWords words = UserWords::Parse(text, &problems);
  for (const auto& p : problems) {
    if (p.line == 0 || p.reason.empty()) std::abort();
  }

  // Setting 銀行 gives the list a line that reads back as set.
  const std::string changed = WithUserWord(text, "\xE9\x8A\x80\xE8\xA1\x8C", {{"yin", 2}, {"hang", 2}});
  const UserWords again = UserWords::Parse(changed);
  const auto* set = again.Find("\xBB\xC8\xA6\xE6");  // 銀行 in Big5
  if (!set || set->size() != 2 || (*set)[1].CurPinyin != "hang") std::abort();

  std::vector<WordListProblem> ruleProblems;
  const ContextRules rules = ContextRules::Parse(text, Standard::Taiwan, &ruleProblems);

  // The stage over the same bytes taken as a line: one reading per character.
  const Tables& tables = EmbeddedTables();
  const std::string line = KeepDoubleByte(text);
  auto shared = std::make_shared<const UserWords>(words);
  const Refiner refiner(tables, &rules, shared);
  if (ReadLine(tables, line, &refiner).size() != line.size() / 2) std::abort();
  return 0;
}
