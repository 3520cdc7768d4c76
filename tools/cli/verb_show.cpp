// SPDX-License-Identifier: GPL-3.0-or-later
// show TEXT...: the six slots of the window after TEXT is typed and Enter pressed.
#include <iostream>

#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/text/cp950.h"
#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"
#include "engine/reading/lookup.h"
#include "engine/reading/refine.h"
#include "engine/text/text.h"

namespace tonestaff::cli {

namespace {

// Show encodes the operands joined by spaces into code page 950, with simplified-to-traditional
// conversion when WithS2T applies it. ShowLine then fills a SlotRuns built over the tables and a
// RecordingCanvas, and the six slots are read back from runs.Slots() afterwards.
int Show(const Invocation& inv) {
  // Utf8ToCp950 refuses text that is not valid UTF-8.
  const Cp950Result big5 = Utf8ToCp950(WithS2T(inv, JoinOperands(inv.operands)));
  // Characters with no Big5 form are only reported on standard error. The remaining text still
  // goes through and the exit status stays 0.
  if (big5.dropped > 0) {
    std::cerr << "tonestaff-cli: note: " << big5.dropped << " character(s) without a Big5 form were left out\n";
  }
  const Tables& tables = TablesOf(inv);
  RecordingCanvas canvas;
  // runs takes the same tables and canvas that ShowLine works with, so it must be built before the
  // call and read only after it.
  SlotRuns runs(tables, canvas);
  // The control characters are trimmed before KeepDoubleByte runs, so only non-ASCII two-byte Big5
  // characters reach the window, as the help text says.
  ShowLine(tables, KeepDoubleByte(TrimControl(big5.big5)), RefinerOf(inv), runs);
  std::string out;
  // There is one row per slot, k = 0 to kSlotCount-1. The index is cast to size_t because Slots()
  // is indexed with an unsigned type.
  for (int k = 0; k < kSlotCount; ++k) {
    const SlotView& s = runs.Slots()[static_cast<std::size_t>(k)];
    // Each row is slot, picture, the character back in UTF-8, the pinyin as DisplayPinyin renders
    // it, and the tone. A blank slot 5 prints 5, 0, the ideographic space, an empty field and -1.
    out += std::to_string(k) + '\t' + std::to_string(s.picture) + '\t' + Cp950ToUtf8(s.ch) + '\t' +
           DisplayPinyin(s.pinyin) + '\t' + std::to_string(s.tone) + '\n';
  }
  // All six rows are gathered into one string and printed with a single call.
  Print(out);
  return 0;
}

}  // namespace

// The Verb is a function-local static: it is built on the first call, and later calls return the
// same object.
const Verb& ShowVerb() {
  static const Verb verb{
      "show",
      "show [OPTIONS] [--] TEXT...",
      "                         Show the six slots of the window after TEXT (the\n"
      "                         arguments joined by spaces) is typed and Enter pressed:\n"
      "                         the line is trimmed and only characters of code page\n"
      "                         950 (Big5) other than ASCII are kept. Prints six lines,\n"
      "                         one per slot, tab-separated:\n"
      "                           slot (0-5), staff picture (0-4), character, pinyin\n"
      "                           as the strip shows it, tone code (-1..4)\n"
      "                         A blank slot: picture 0, the ideographic space, empty\n"
      "                         pinyin, tone -1.\n",
      {S2TOption()},
      &Show};
  return verb;
}

}  // namespace tonestaff::cli
