// SPDX-License-Identifier: GPL-3.0-or-later
// The five tone pictures compiled into the program: a five-line staff and the
// notes that trace each tone.
#include <QFile>
#include <gtest/gtest.h>

#include "window_test_util.h"

namespace tonestaff {
namespace {

using testing::IsInk;
using testing::TonePicture;

constexpr int kStaffLines[] = {21, 31, 41, 51, 61};

struct Note {
  QRect head;      // left, top, right, bottom inclusive
  bool filled;
  bool stemDown;   // down from the head's left edge, else up from its right edge
  int stemEnd;
};

const std::vector<Note> kNotes[5] = {
    {},
    {{{QPoint(15, 23), QPoint(25, 29)}, false, true, 55}},
    {{{QPoint(19, 33), QPoint(28, 39)}, true, true, 65}, {{QPoint(54, 23), QPoint(63, 29)}, true, true, 56}},
    {{{QPoint(18, 48), QPoint(27, 54)}, true, false, 22}, {{QPoint(53, 33), QPoint(61, 39)}, true, true, 65}},
    {{{QPoint(19, 23), QPoint(28, 29)}, true, true, 56}, {{QPoint(53, 48), QPoint(61, 54)}, true, false, 22}},
};

// Where a note may put ink: its head box, one pixel around it, and its stem.
bool InNote(const Note& n, int x, int y) {
  if (n.head.adjusted(-1, -1, 1, 1).contains(x, y)) return true;
  const int middle = n.head.center().y();
  if (n.stemDown) return x == n.head.left() && y >= middle && y <= n.stemEnd;
  return x == n.head.right() && y >= n.stemEnd && y <= middle;
}

TEST(TonePictures, StaffAndNotesOfEachTone) {
  for (int tone = 0; tone < 5; ++tone) {
    SCOPED_TRACE(tone);
    const QImage p = TonePicture(tone);
    ASSERT_EQ(p.size(), QSize(80, 80));
    for (int y : kStaffLines)
      for (int x = 0; x < 80; ++x) ASSERT_TRUE(IsInk(p.pixel(x, y))) << "staff line " << y << " at x " << x;
    for (int y = 21; y <= 61; ++y) EXPECT_TRUE(IsInk(p.pixel(0, y))) << "bar at y " << y;
    EXPECT_FALSE(IsInk(p.pixel(0, 20)));
    EXPECT_FALSE(IsInk(p.pixel(0, 62)));

    for (const Note& n : kNotes[tone]) {
      const QPoint c = n.head.center();
      int headInk = 0;
      for (int y = n.head.top(); y <= n.head.bottom(); ++y)
        for (int x = n.head.left(); x <= n.head.right(); ++x) headInk += IsInk(p.pixel(x, y));
      if (n.filled) {
        EXPECT_TRUE(IsInk(p.pixel(c))) << "filled head at " << c.x() << "," << c.y();
        EXPECT_GE(headInk, n.head.width() * n.head.height() / 2);
      } else {
        // A hollow head: white inside, ink on both sides of the hole.
        EXPECT_FALSE(IsInk(p.pixel(c))) << "hollow head at " << c.x() << "," << c.y();
        EXPECT_TRUE(IsInk(p.pixel(n.head.left() + 1, c.y())));
        EXPECT_TRUE(IsInk(p.pixel(n.head.right() - 1, c.y())));
      }
      const int stemX = n.stemDown ? n.head.left() : n.head.right();
      const int from = std::min(c.y(), n.stemEnd), to = std::max(c.y(), n.stemEnd);
      for (int y = from; y <= to; ++y) EXPECT_TRUE(IsInk(p.pixel(stemX, y))) << "stem at y " << y;
      // The stem ends where the table says: off the staff lines, nothing past it.
      const int past = n.stemDown ? n.stemEnd + 1 : n.stemEnd - 2;
      EXPECT_FALSE(IsInk(p.pixel(stemX, past))) << "stem goes on past " << n.stemEnd;
    }

    // Nothing else is drawn.
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 80; ++x) {
        if (!IsInk(p.pixel(x, y))) continue;
        const bool staff = std::find(std::begin(kStaffLines), std::end(kStaffLines), y) != std::end(kStaffLines) ||
                           (x == 0 && y >= 21 && y <= 61);
        bool note = false;
        for (const Note& n : kNotes[tone]) note = note || InNote(n, x, y);
        EXPECT_TRUE(staff || note) << "stray ink at " << x << "," << y;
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
