// SPDX-License-Identifier: GPL-3.0-or-later
// A typed line and an annotated line of arbitrary bytes over the real tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/annotate.h"
#include "engine/text/cp950.h"
#include "engine/text/unicode.h"
#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"
#include "engine/text/text.h"

using namespace tonestaff;

namespace {

// The double-byte Big5 form of each code point of valid UTF-8, converted one
// at a time: empty for a code point that has none.
std::vector<std::string> CharacterByCharacter(std::string_view utf8) {
  std::vector<std::string> forms;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto big5 = CodePointToCp950(NextCodePoint(utf8, pos));
    forms.push_back(big5 && big5->size() == 2 ? *big5 : std::string());
  }
  return forms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Tables& tables = EmbeddedTables();
  RecordingCanvas canvas;
  SlotRuns runs(tables, canvas);
  // The bytes as Big5, as Enter hands them over.
  ProcessInput(tables, KeepDoubleByte(TrimControl(bytes)), runs);
  if (runs.CaptionText().size() != 2 * kSlotCount) __builtin_trap();

  if (IsValidUtf8(bytes)) {
    const auto forms = CharacterByCharacter(bytes);
    // The bytes typed into the window: the caption shows the first six
    // characters that have a double-byte form, each where the plain
    // conversion puts it (or the blank of a character without a reading),
    // so no character can pair with its neighbour.
    const Cp950Result typed = Utf8ToCp950(bytes);
    ProcessInput(tables, KeepDoubleByte(TrimControl(typed.big5)), runs);
    std::size_t slot = 0;
    for (const auto& form : forms) {
      if (form.empty() || slot == kSlotCount) continue;
      const std::string shown = runs.CaptionText().substr(2 * slot, 2);
      if (shown != form && !(shown == kIdeographicSpace && !tables.FirstReadingRow(form))) __builtin_trap();
      ++slot;
    }

    // The bytes as a line for annotate: one token per code point, "-" for
    // every code point without a double-byte form.
    LineAnnotator annotator(tables, size % 2 == 1);
    const std::string out = annotator.AnnotateLine(bytes);
    if (!IsValidUtf8(out)) __builtin_trap();
    std::vector<std::string_view> tokens;
    for (std::size_t start = 0;;) {
      const auto space = out.find(' ', start);
      tokens.push_back(std::string_view(out).substr(start, space - start));
      if (space == std::string::npos) break;
      start = space + 1;
    }
    if (forms.empty() ? !out.empty() : tokens.size() != forms.size()) __builtin_trap();
    for (std::size_t k = 0; k < tokens.size() && k < forms.size(); ++k) {
      if (forms[k].empty() && tokens[k] != "-") __builtin_trap();
    }
  } else {
    LineAnnotator annotator(tables, false);
    try {
      annotator.AnnotateLine(bytes);
      __builtin_trap();
    } catch (const EncodingError&) {
    }
  }
  return 0;
}
