// Readings for whole lines of UTF-8 text: one token per code point, found by
// the same walk the window uses, but over the whole line with no slot limit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lookup.h"
#include "tables.h"

namespace tonestaff {

// The token of one reading: pinyin and tone digit ("hang2", "nv3", 5 for the
// neutral tone), or with marks "háng", "nǚ"; "-" when there is no reading.
std::string ReadingToken(const ReadingResult& r, bool marks);

class LineAnnotator {
 public:
  LineAnnotator(const Tables& tables, bool marks) : tables_(tables), marks_(marks) {}

  // Space-separated tokens, one per code point. Runs of characters that have
  // a double-byte Big5 form are walked together; any other code point is "-"
  // and ends a run. Throws EncodingError when the line is not valid UTF-8.
  std::string AnnotateLine(std::string_view utf8);

 private:
  const Tables& tables_;
  bool marks_;
};

}  // namespace tonestaff
