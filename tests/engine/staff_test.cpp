// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/staff.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/reading/spoken.h"

namespace tonestaff {
namespace {

// The shipped 4-bit bitmaps, read here on their own: ink is any palette
// colour darker than mid-grey.
StaffBitmap ReadShippedPicture(int tone) {
  // PICTURES_DIR is a macro defined outside this file; the pictures are named tone0.bmp and
  // upward.
  const std::string path = std::string(PICTURES_DIR) + "/tone" + std::to_string(tone) + ".bmp";
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // u32 reads a little-endian 32-bit value at a byte offset. bytes.at throws std::out_of_range
  // when a file is short or missing, so a bad picture fails the test instead of reading past the
  // end.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at))) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 1))) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 2))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + 3))) << 24;
  };
  // BMP header fields: the width is at offset 18 and the height at 22, both of which must be 80.
  EXPECT_EQ(u32(18), 80u) << path;
  EXPECT_EQ(u32(22), 80u) << path;
  EXPECT_EQ(bytes.at(28), 4) << path;  // bits per pixel
  const std::size_t pixels = u32(10);
  // The palette follows the info header, which starts at offset 14 and whose own size is stored
  // there. Offset 10 holds where the pixel data starts.
  const std::size_t palette = 14 + u32(14);
  StaffBitmap out{};
  for (int y = 0; y < 80; ++y) {
    // Rows are stored bottom-up, so y = 0 reads the last stored row. At 4 bits a pixel, 80 pixels
    // take 40 bytes, already a multiple of four, so there is no row padding.
    const std::size_t row = pixels + static_cast<std::size_t>(79 - y) * 40;  // bottom-up, 40 bytes a row
    for (int x = 0; x < 80; ++x) {
      const auto byte = static_cast<unsigned char>(bytes.at(row + static_cast<std::size_t>(x / 2)));
      // The high nibble holds the left pixel of each pair.
      const int index = x % 2 == 0 ? byte >> 4 : byte & 15;
      // Palette entries take four bytes with blue first; only that blue byte is compared with 128.
      const auto blue = static_cast<unsigned char>(bytes.at(palette + static_cast<std::size_t>(index) * 4));
      out[static_cast<std::size_t>(y * 80 + x)] = blue < 128;
    }
  }
  return out;
}

// Rows from the first to the last with note ink: head and stem.
int NoteHeight(const StaffBitmap& picture) {
  // Note ink is ink that the empty staff lacks, so staff lines never count. With no note ink, top
  // stays kStaffSize and bottom stays -1, and the result is negative.
  const StaffBitmap staff = DrawStaffPicture(kEmptyStaff);
  int top = kStaffSize, bottom = -1;
  for (int y = 0; y < kStaffSize; ++y) {
    for (int x = 0; x < kStaffSize; ++x) {
      if (InkAt(picture, x, y) && !InkAt(staff, x, y)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return bottom - top + 1;
}
// The note heads' rows: rows with more than two pixels of note ink (a stem is one).
std::vector<int> HeadRows(const StaffBitmap& picture, int fromX, int toX) {
  const StaffBitmap staff = DrawStaffPicture(kEmptyStaff);
  std::vector<int> rows;
  for (int y = 0; y < kStaffSize; ++y) {
    int ink = 0;
    // Only columns in [fromX, toX) are counted, so each half of a two-note picture can be measured
    // on its own.
    for (int x = fromX; x < toX; ++x) ink += InkAt(picture, x, y) && !InkAt(staff, x, y);
    if (ink > 2) rows.push_back(y);
  }
  return rows;
}
double HeadCentre(const StaffBitmap& picture, int fromX, int toX) {
  const auto rows = HeadRows(picture, fromX, toX);
  // -1 marks a picture with no head, which the tests' ASSERT_GT(…, 0) checks reject.
  if (rows.empty()) return -1;
  return (rows.front() + rows.back()) / 2.0;
}

// Every picture index from 0 to kTonePictureCount - 1 must match its shipped file exactly; a
// single differing pixel fails.
TEST(Staff, DrawsTheShippedTonePicturesPixelForPixel) {
  for (int tone = 0; tone < kTonePictureCount; ++tone) {
    const StaffBitmap shipped = ReadShippedPicture(tone);
    const StaffBitmap drawn = DrawStaffPicture(tone);
    int differing = 0;
    for (std::size_t k = 0; k < shipped.size(); ++k) differing += shipped[k] != drawn[k];
    EXPECT_EQ(differing, 0) << "tone " << tone;
  }
}

TEST(Staff, HalfThirdIsLowAndFalling) {
  const StaffBitmap half = DrawStaffPicture(kHalfThirdPicture);
  // The left half holds the first note and the right half the second. A larger y is lower on the
  // picture.
  const double first = HeadCentre(half, 0, 40), second = HeadCentre(half, 40, 80);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_LT(first, second) << "falls: the second note is lower";
  // Both below the staff's middle line, and no higher than the low note of 214.
  const double middle = kStaffTopLine + 2 * kStaffLineGap;
  // The middle line is the top line plus two gaps, the third of the five lines.
  EXPECT_GT(first, middle);
  // This compares against the head in the left half of picture 3, which holds that picture's first
  // note.
  EXPECT_GE(second, HeadCentre(DrawStaffPicture(3), 0, 40));
  EXPECT_NE(half, DrawStaffPicture(3));
}

TEST(Staff, NeutralIsOneShortNoteAtItsLevel) {
  // previous starts far below any row, so level 1 always passes; each higher level must then have
  // a smaller centre y.
  double previous = 1000;
  for (int level = 1; level <= 5; ++level) {
    const StaffBitmap note = DrawStaffPicture(NeutralPicture(level));
    // One head: its rows are contiguous (a line may cross it).
    const auto rows = HeadRows(note, 0, 80);
    ASSERT_FALSE(rows.empty()) << level;
    // A head spans at most eight rows, so two heads far apart would fail here.
    EXPECT_LE(rows.back() - rows.front(), 7) << level;
    // Higher for a higher level.
    const double centre = HeadCentre(note, 0, 80);
    EXPECT_LT(centre, previous) << level;
    previous = centre;
    // Short: its stem is half a tone note's.
    EXPECT_LT(NoteHeight(note), NoteHeight(DrawStaffPicture(1)) * 3 / 4) << level;
  }
}

TEST(Staff, ContourLevelsLieOnTheLines) {
  const StaffBitmap staff = DrawStaffPicture(kEmptyStaff);
  for (int level = 1; level <= 5; ++level) {
    // ContourY is truncated to a whole row, and x = 40 is the middle column of the empty staff.
    const int y = static_cast<int>(ContourY(level));
    EXPECT_TRUE(InkAt(staff, 40, y)) << level;
  }
  // Level 5 is the highest, so it has the smallest y.
  EXPECT_LT(ContourY(5), ContourY(1));
}

TEST(Staff, SpokenPicturesFollowTheWholeRun) {
  struct Case {
    const char* name;
    std::vector<int> tones;
    std::vector<int> pictures;
  };
  const Case cases[] = {
      {"ma ma ma ma: the third before another is 21", {1, 2, 3, 4}, {1, 2, kHalfThirdPicture, 4}},
      {"a third at the end is 214", {4, 3}, {4, 3}},
      {"a third before a pause is 214", {3, -1, 1}, {3, 0, 1}},
      {"neutral after the first tone: level 2", {1, 0}, {1, NeutralPicture(2)}},
      {"neutral after the third: level 4", {3, 0}, {kHalfThirdPicture, NeutralPicture(4)}},
      {"neutral after the fourth: level 1", {4, 0}, {4, NeutralPicture(1)}},
      {"neutral at the start: level 3", {0, 1}, {NeutralPicture(3), 1}},
  };
  // A pause (-1) becomes picture 0, and a neutral's picture depends on the tone before it.
  for (const Case& c : cases) EXPECT_EQ(SpokenStaffPictures(c.tones), c.pictures) << c.name;
  EXPECT_NE(NeutralPicture(1), NeutralPicture(4));
}

}  // namespace
}  // namespace tonestaff
