// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/display/staff.h"

#include <algorithm>

#include "engine/reading/spoken.h"

namespace tonestaff {

namespace {

// A note head: seven rows of at most two runs of ink, in columns counted
// from the stem (negative to its left). A row with to < from is empty.
struct Run {
  int from = 0, to = -1;
};
using Head = std::array<std::array<Run, 2>, 7>;

// The heads as they were drawn by hand for the tone pictures. A head on a
// line hides its middle row under the line; where such a head is set in a
// space, the middle row joins the rows beside it.
constexpr Head kOpenHead = {{{{{4, 9}}}, {{{2, 5}, {8, 10}}}, {{{1, 3}, {8, 10}}}, {{{0, 2}, {8, 10}}},
                             {{{0, 2}, {7, 9}}}, {{{0, 2}, {5, 8}}}, {{{0, 6}}}}};
constexpr Head kStemDownHead = {{{{{4, 8}}}, {{{2, 9}}}, {{{1, 9}}}, {{{0, 9}}}, {{{0, 8}}}, {{{0, 7}}}, {{{0, 5}}}}};
constexpr Head kStemDownNarrowHead = {
    {{{{3, 7}}}, {{{1, 8}}}, {{{1, 8}}}, {{{0, 8}}}, {{{0, 7}}}, {{{0, 7}}}, {{{0, 5}}}}};
constexpr Head kStemUpHead = {
    {{{{-5, 0}}}, {{{-7, 0}}}, {{{-8, 0}}}, {{{-9, 0}}}, {{{-9, -1}}}, {{{-9, -2}}}, {{{-8, -4}}}}};
constexpr Head kStemUpNarrowHead = {
    {{{{-5, 0}}}, {{{-7, 0}}}, {{{-7, 0}}}, {{{-8, 0}}}, {{{-8, -1}}}, {{{-8, -1}}}, {{{-7, -3}}}}};

// A note: its head's top row and the column of its stem, which runs from
// row stemFrom to row stemTo (both drawn).
struct Note {
  const Head* head = nullptr;
  int stemX = 0;
  int headTop = 0;
  int stemFrom = 0, stemTo = 0;
};

// The row a note's head is centred on for a level of Chao's scale, as the
// tone pictures set them: 5 in the top space, 3 in the second space, 1 on
// the fourth line, 4 and 2 at the staff places between.
constexpr int kNoteCentre[6] = {0, 51, 46, 36, 31, 26};
constexpr int kHeadHalf = 3;
constexpr int kShortStem = 13;  // a neutral note's stem, half a full one

constexpr int NoteTop(int level) { return kNoteCentre[level] - kHeadHalf; }

// The notes of the tone pictures 1..4 (55, 35, 214, 51) and the half third.
struct NoteList {
  std::array<Note, 2> notes;
  int count = 0;
};
constexpr NoteList kToneNotes[5] = {
    {},
    {{{{&kOpenHead, 15, 23, 30, 55}}}, 1},
    {{{{&kStemDownHead, 19, 33, 40, 65}, {&kStemDownHead, 54, 23, 30, 56}}}, 2},
    {{{{&kStemUpHead, 27, 48, 22, 47}, {&kStemDownNarrowHead, 53, 33, 40, 65}}}, 2},
    {{{{&kStemDownHead, 19, 23, 30, 56}, {&kStemUpNarrowHead, 61, 48, 22, 47}}}, 2},
};
// 21: a stem-up note at level 2, then the low note that ends the fourth tone.
constexpr NoteList kHalfThirdNotes = {
    {{{&kStemUpHead, 27, NoteTop(2), kStaffTopLine + 1, NoteTop(2) - 1}, kToneNotes[4].notes[1]}}, 2};

// A neutral syllable: one note in the middle of the staff with a short stem,
// up below the middle line and down above it, as notes are written.
Note NeutralNote(int level) {
  const int top = NoteTop(level);
  if (kNoteCentre[level] > kStaffTopLine + 2 * kStaffLineGap) {
    return {&kStemUpHead, 44, top, top - kShortStem, top - 1};
  }
  return {&kStemDownHead, 35, top, top + 7, top + 6 + kShortStem};
}

void Ink(StaffBitmap& bitmap, int x, int y) {
  if (x >= 0 && x < kStaffSize && y >= 0 && y < kStaffSize) bitmap[static_cast<std::size_t>(y * kStaffSize + x)] = true;
}

void DrawNote(StaffBitmap& bitmap, const Note& note) {
  for (int row = 0; row < 7; ++row) {
    for (const Run& run : (*note.head)[static_cast<std::size_t>(row)]) {
      for (int dx = run.from; dx <= run.to; ++dx) Ink(bitmap, note.stemX + dx, note.headTop + row);
    }
  }
  for (int y = note.stemFrom; y <= note.stemTo; ++y) Ink(bitmap, note.stemX, y);
}

// The five lines, closed on the left by a vertical line; the staff is open
// on the right, where the next slot's staff closes it.
void DrawLines(StaffBitmap& bitmap) {
  for (int line = 0; line < kStaffLineCount; ++line) {
    for (int x = 0; x < kStaffSize; ++x) Ink(bitmap, x, kStaffTopLine + line * kStaffLineGap);
  }
  for (int y = kStaffTopLine; y <= kStaffTopLine + (kStaffLineCount - 1) * kStaffLineGap; ++y) Ink(bitmap, 0, y);
}

}  // namespace

int NeutralPicture(int level) { return kFirstNeutralPicture + std::clamp(level, 1, 5) - 1; }

double ContourY(double level) { return kStaffTopLine + (5 - level) * kStaffLineGap; }

StaffBitmap DrawStaffPicture(int picture) {
  StaffBitmap bitmap{};
  DrawLines(bitmap);
  if (picture >= 1 && picture <= 4) {
    const NoteList& list = kToneNotes[picture];
    for (int k = 0; k < list.count; ++k) DrawNote(bitmap, list.notes[static_cast<std::size_t>(k)]);
  } else if (picture == kHalfThirdPicture) {
    for (const Note& note : kHalfThirdNotes.notes) DrawNote(bitmap, note);
  } else if (picture >= kFirstNeutralPicture && picture < kStaffPictureCount) {
    DrawNote(bitmap, NeutralNote(picture - kFirstNeutralPicture + 1));
  }
  return bitmap;
}

std::vector<int> SpokenStaffPictures(std::span<const int> spokenTones) {
  std::vector<int> pictures(spokenTones.size(), 0);
  for (std::size_t i = 0; i < spokenTones.size(); ++i) {
    const int tone = spokenTones[i];
    if (tone < 0 || tone > 4) continue;
    const ToneContour contour = SpokenContour(spokenTones, i);
    if (tone == 0) {
      pictures[i] = NeutralPicture(static_cast<int>(contour.levels[0] + 0.5));
    } else if (tone == 3 && contour.points == 2) {
      pictures[i] = kHalfThirdPicture;
    } else {
      pictures[i] = tone;
    }
  }
  return pictures;
}

}  // namespace tonestaff
