// SPDX-License-Identifier: GPL-3.0-or-later
// The staff under each slot: five lines, an 80-pixel square, and notes that
// trace a tone. Its geometry lives here alone: the five tone pictures the
// window shows are drawn from it (pixel for pixel the shipped bitmaps), so
// are the spoken shapes (the half third, the neutral tone), and a learner's
// contour is laid over the same lines.
#pragma once

#include <array>
#include <span>
#include <vector>

namespace tonestaff {

inline constexpr int kStaffSize = 80;      // pixels, square
inline constexpr int kStaffTopLine = 21;   // the top line's row
inline constexpr int kStaffLineGap = 10;   // rows from one line to the next
inline constexpr int kStaffLineCount = 5;

// Pictures 0..4 are the tone pictures (0: the staff without notes); the
// spoken shapes follow them.
inline constexpr int kTonePictureCount = 5;  // pictures for tone codes 0..4
inline constexpr int kEmptyStaff = 0;        // picture 0: the staff without notes
inline constexpr int kHalfThirdPicture = 5;    // a third tone said 21, before another syllable
inline constexpr int kFirstNeutralPicture = 6;  // a neutral tone at level 1 .. 5: pictures 6 .. 10
inline constexpr int kStaffPictureCount = 11;

// The picture of a neutral syllable said at `level` (1..5, clamped).
int NeutralPicture(int level);

// The row of a pitch on Chao's five levels when it is traced over the
// staff as a line: 5 on the top line down to 1 on the bottom line.
double ContourY(double level);

// One picture as ink (true) or paper, row by row.
using StaffBitmap = std::array<bool, kStaffSize * kStaffSize>;
inline bool InkAt(const StaffBitmap& bitmap, int x, int y) { return bitmap[static_cast<std::size_t>(y * kStaffSize + x)]; }

// Picture `picture` (0 .. kStaffPictureCount - 1; others give the empty staff).
StaffBitmap DrawStaffPicture(int picture);

// The picture of every syllable of a run of spoken tones (as SpokenTones
// gives them; -1 for none): the tone's own picture, the half third for a
// third tone before another syllable, and a neutral syllable's one short
// note at the level the tone before it sets. Chosen on the whole run, so a
// page edge does not change a shape.
std::vector<int> SpokenStaffPictures(std::span<const int> spokenTones);

}  // namespace tonestaff
