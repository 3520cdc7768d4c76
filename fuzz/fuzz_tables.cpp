// SPDX-License-Identifier: GPL-3.0-or-later
// Row parsers and table loading on arbitrary bytes, then a walk over them.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"

using namespace tonestaff;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Four parts split at 0x01 bytes: word table, index, reading table, typed line.
  std::string_view parts[4];
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    const auto end = i == 3 ? bytes.size() : bytes.find('\x01', at);
    parts[i] = bytes.substr(at, (end == std::string_view::npos ? bytes.size() : end) - at);
    at = end == std::string_view::npos ? bytes.size() : std::min(end + 1, bytes.size());
  }
  const Tables tables = Tables::FromText(parts[0], parts[1], parts[2]);
  for (auto row : tables.CizuList()) {
    try {
      const CizuRow r = ParseCizuRow(row);
      (void)ReadingsOfWord(r);
    } catch (const ConvertError&) {
    } catch (const std::invalid_argument&) {
    }
  }
  for (auto row : tables.DanziList()) (void)SplitReadingRow(row);
  RecordingCanvas canvas;
  SlotRuns runs(tables, canvas);
  try {
    ProcessInput(tables, KeepDoubleByte(parts[3]), runs);
  } catch (const ConvertError&) {
  }
  return 0;
}
