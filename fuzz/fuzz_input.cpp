// A typed line and an annotated line of arbitrary bytes over the real tables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/annotate.h"
#include "engine/cp950.h"
#include "engine/display.h"
#include "engine/lookup.h"
#include "engine/tables.h"
#include "engine/text.h"

using namespace tonestaff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Tables& tables = EmbeddedTables();
  RecordingCanvas canvas;
  SlotRuns runs(tables, canvas);
  // The bytes as Big5, as Enter hands them over.
  ProcessInput(tables, KeepDoubleByte(TrimControl(bytes)), runs);
  if (runs.CaptionText().size() != 2 * kSlotCount) __builtin_trap();
  // The bytes as a UTF-8 line for annotate.
  LineAnnotator annotator(tables, size % 2 == 1);
  try {
    const std::string out = annotator.AnnotateLine(bytes);
    if (!IsValidUtf8(out)) __builtin_trap();
  } catch (const EncodingError&) {
    if (IsValidUtf8(bytes)) __builtin_trap();
  }
  return 0;
}
