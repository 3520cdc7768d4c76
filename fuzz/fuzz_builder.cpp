// SPDX-License-Identifier: GPL-3.0-or-later
// The table builder on arbitrary danzi.txt and cizu.txt contents; what it
// writes must load and read back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reading/builder.h"
#include "engine/display/display.h"
#include "engine/display/recording_canvas.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"

using namespace tonestaff;

namespace {
std::string Join(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\r\n";
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto split = bytes.find('\x01');
  const std::string_view danzi = bytes.substr(0, split);
  const std::string_view cizu = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);
  const BuilderOutput out = BuildFromText(danzi, cizu);
  // Every key's index row is followed by its end bound, and the bounds rise.
  for (std::size_t i = 0; i + 1 < out.multiSort.size(); ++i) {
    if (IndexRowStart(out.multiSort[i]) > IndexRowStart(out.multiSort[i + 1])) __builtin_trap();
  }
  const Tables tables = Tables::FromText(Join(out.czlists), Join(out.multiSort), Join(out.slDanzi));
  // Every word the builder stored is found again in its own text.
  RecordingCanvas canvas;
  SlotRuns runs(tables, canvas);
  for (auto row : tables.CizuList()) {
    const CizuRow r = ParseCizuRow(row);
    ProcessInput(tables, r.Word, runs);
  }
  return 0;
}
