// SPDX-License-Identifier: GPL-3.0-or-later
// The five tone pictures compiled into the program: a five-line staff and the
// notes that trace each tone.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QFile>
#include <gtest/gtest.h>

#include "engine/reading/spoken.h"
#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::IsInk;
using testing::TonePicture;

constexpr int kStaffLines[] = {21, 31, 41, 51, 61};
constexpr int kSpace = 10;  // from one staff line to the next

bool OnStaff(int x, int y) {
  return std::find(std::begin(kStaffLines), std::end(kStaffLines), y) != std::end(kStaffLines) ||
         (x == 0 && y >= kStaffLines[0] && y <= kStaffLines[4]);
}

// A note as the picture shows it: the head's box, whether it is hollow, and
// the stem: its column and the row it ends on.
struct Note {
  QRect head;
  bool hollow = false;
  int stemX = -1, stemEnd = -1;
};

// Reads the notes off a picture. Each note is a run of columns holding ink
// off the staff; its head is the rows where that ink is three or more pixels
// wide (the stem is one), its stem the column whose ink reaches farthest.
std::vector<Note> ReadNotes(const QImage& p) {
  auto inkOff = [&](int x, int y) { return !OnStaff(x, y) && IsInk(p.pixel(x, y)); };
  auto columnHasInk = [&](int x) {
    for (int y = 0; y < p.height(); ++y)
      if (inkOff(x, y)) return true;
    return false;
  };
  std::vector<Note> notes;
  for (int x = 0; x < p.width();) {
    if (!columnHasInk(x)) { ++x; continue; }
    int right = x;
    while (right + 1 < p.width() && columnHasInk(right + 1)) ++right;
    Note n;
    int top = p.height(), bottom = -1;
    for (int y = 0; y < p.height(); ++y) {
      int first = -1, last = -1;
      for (int c = x; c <= right; ++c) {
        if (!inkOff(c, y)) continue;
        if (first < 0) first = c;
        last = c;
      }
      if (first < 0 || last - first < 2) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    int headLeft = right, headRight = x;
    for (int y = top; y <= bottom; ++y)
      for (int c = x; c <= right; ++c)
        if (inkOff(c, y) || (OnStaff(c, y) && IsInk(p.pixel(c, y - 1)) && IsInk(p.pixel(c, y + 1)))) {
          headLeft = std::min(headLeft, c);
          headRight = std::max(headRight, c);
        }
    n.head = QRect(QPoint(headLeft, top), QPoint(headRight, bottom));
    // Hollow: white in the middle of the head (next to it when a line runs there).
    const QPoint c = n.head.center();
    n.hollow = !IsInk(p.pixel(c.x(), OnStaff(c.x(), c.y()) ? c.y() - 1 : c.y()));
    // The stem: the column whose ink runs farthest from the head's middle row.
    const int middle = (top + bottom) / 2;
    int longest = 0;
    for (int c = x; c <= right; ++c) {
      for (int step : {-1, 1}) {
        int y = middle;
        while (y + step >= 0 && y + step < p.height() && IsInk(p.pixel(c, y + step))) y += step;
        if (OnStaff(c, y)) y -= step;  // a stem that meets a line ends beside it
        if (std::abs(y - middle) > longest) {
          longest = std::abs(y - middle);
          n.stemX = c;
          n.stemEnd = y;
        }
      }
    }
    notes.push_back(n);
    x = right + 1;
  }
  return notes;
}

// The pitch levels a tone's notes stand for, from its contour as spoken
// alone: the start and the end, a dipping tone from its low point, one held
// note for a level tone. The neutral picture is the empty staff.
std::vector<double> NoteLevels(int tone) {
  if (tone == 0) return {};
  const int spoken[] = {tone};
  const ToneContour c = SpokenContour(spoken, 0);
  std::vector<double> levels(c.levels.begin(), c.levels.begin() + c.points);
  if (levels.size() == 3) levels.erase(levels.begin());
  if (levels.front() == levels.back()) levels.pop_back();
  return levels;
}

// Each picture shows its tone's contour in notes, drawn as a score draws
// them: heads on a line or in a space, higher pitch higher on the staff,
// stems of about three spaces on the side the head's place calls for.
TEST(TonePictures, NotesFollowEachTonesContour) {
  std::vector<std::pair<double, int>> heights;  // level, head middle row
  for (int tone = 0; tone < 5; ++tone) {
    SCOPED_TRACE(tone);
    const QImage p = TonePicture(tone);
    ASSERT_EQ(p.size(), QSize(80, 80));
    for (int y : kStaffLines)
      for (int x = 0; x < 80; ++x) ASSERT_TRUE(IsInk(p.pixel(x, y))) << "staff line " << y << " at x " << x;
    for (int y = 21; y <= 61; ++y) EXPECT_TRUE(IsInk(p.pixel(0, y))) << "bar at y " << y;
    EXPECT_FALSE(IsInk(p.pixel(0, 20)));
    EXPECT_FALSE(IsInk(p.pixel(0, 62)));

    const std::vector<double> levels = NoteLevels(tone);
    const std::vector<Note> notes = ReadNotes(p);
    ASSERT_EQ(notes.size(), levels.size());
    for (std::size_t k = 0; k < notes.size(); ++k) {
      SCOPED_TRACE(k);
      const Note& n = notes[k];
      const int middle = (n.head.top() + n.head.bottom()) / 2;
      heights.emplace_back(levels[k], middle);
      // A held note is a half note (hollow), a moving one a quarter note.
      EXPECT_EQ(n.hollow, levels.size() == 1);
      // An oval about a space high, on a line or in the middle of a space.
      EXPECT_GE(n.head.height(), kSpace - 4);
      EXPECT_LT(n.head.height(), kSpace);
      EXPECT_GT(n.head.width(), n.head.height());
      EXPECT_LE(n.head.width(), kSpace + 2);
      const int fromLine = (middle - kStaffLines[0]) % kSpace;
      EXPECT_TRUE(fromLine == 0 || fromLine == kSpace / 2) << "head middle at row " << middle;
      // In time order, one per half of the bar.
      EXPECT_EQ(n.head.center().x() < 40, k == 0) << n.head.center().x();
      // Below the middle line the stem goes up from the right edge, else
      // down from the left; about three spaces long.
      const bool low = middle > kStaffLines[2];
      EXPECT_EQ(n.stemX, low ? n.head.right() : n.head.left());
      EXPECT_EQ(n.stemEnd < middle, low);
      EXPECT_NEAR(std::abs(n.stemEnd - middle), 3 * kSpace, 2);
    }
    if (notes.size() == 2) {
      const int first = (notes[0].head.top() + notes[0].head.bottom()) / 2;
      const int second = (notes[1].head.top() + notes[1].head.bottom()) / 2;
      EXPECT_EQ(second < first, levels[1] > levels[0]) << "the notes move the way the tone does";
    }

    // Nothing else is drawn.
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 80; ++x) {
        if (!IsInk(p.pixel(x, y)) || OnStaff(x, y)) continue;
        bool note = false;
        for (const Note& n : notes) {
          const int middle = (n.head.top() + n.head.bottom()) / 2;
          note = note || n.head.contains(x, y) ||
                 (x == n.stemX && y >= std::min(middle, n.stemEnd) && y <= std::max(middle, n.stemEnd));
        }
        EXPECT_TRUE(note) << "stray ink at " << x << "," << y;
      }
    }
  }
  // One pitch, one height; a higher pitch never lower on the staff, and two
  // levels apart always higher.
  for (const auto& [a, ya] : heights) {
    for (const auto& [b, yb] : heights) {
      if (a == b) {
        EXPECT_EQ(ya, yb) << "level " << a;
      }
      if (a > b) {
        EXPECT_LE(ya, yb) << "level " << a << " against " << b;
      }
      if (a >= b + 2) {
        EXPECT_LT(ya, yb) << "level " << a << " against " << b;
      }
    }
  }
}

TEST(TonePictures, FilesAreSixteenColourBitmapsAsCompiledIn) {
  for (int tone = 0; tone < 5; ++tone) {
    SCOPED_TRACE(tone);
    QFile file(QStringLiteral(PICTURES_DIR "/tone%1.bmp").arg(tone));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 4) << "bits per pixel";
    EXPECT_EQ(testing::Rgb(QImage::fromData(bytes, "BMP")), TonePicture(tone));
  }
}

}  // namespace
}  // namespace tonestaff
