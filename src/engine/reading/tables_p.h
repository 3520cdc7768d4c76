// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the tables: the words of one index range as the walk matches them.
// Only the engine's own sources include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tonestaff {

// The word rows of one index range, ready for matching: for each shape
// (Before, After) the first row of every word, and the first row whose
// numbers do not convert.
struct RangeWords {
  struct Shape {
    int before = 0, after = 0;
    std::unordered_map<std::string_view, std::size_t> firstRow;  // word -> row
  };
  std::vector<Shape> shapes;
  // Most windows of the input fail on one character beside the key: the
  // word's first character, or the one after the key when it comes first.
  // For each such position (relative to the key) and character, the shapes
  // whose words have it there.
  std::vector<int> edgePositions;
  // An open-addressing table from EdgeKey to a run of `shapeIndexes`: one
  // probe in contiguous memory for the common case of no such edge.
  struct EdgeSlot {
    std::uint32_t key = 0;
    std::uint32_t begin = 0;
    std::uint32_t count = 0;  // 0: an empty slot
  };
  std::vector<EdgeSlot> edgeSlots;  // a power of two in size
  std::vector<std::uint32_t> shapeIndexes;
  std::span<const std::uint32_t> ShapesWithEdge(std::uint32_t key) const;
  std::optional<std::size_t> firstBadRow;
  std::string badMessage;  // the conversion error of that row
};

// The position of a shape's edge character relative to the key, and the
// lookup key of a position and character in RangeWords' edge table.
inline int EdgePosition(int before, int after) { return before > 0 ? -before : (after > 0 ? 1 : 0); }
inline std::uint32_t EdgeKey(int position, std::uint16_t code) {
  return static_cast<std::uint32_t>(position + 0x8000) << 16 | code;
}

}  // namespace tonestaff
