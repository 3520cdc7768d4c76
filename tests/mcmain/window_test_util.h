// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the window tests: pixels, fixture tables and a recording
// error reporter.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include <QImage>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QTest>
#include <QStringList>

#include "mcmain/main_window.h"
#include "mcmain/mcmain.h"
#include "mcmain/record_feature.h"
#include "mcmain/record_worker.h"
#include "test_util.h"

namespace tonestaff::testing {

inline bool IsInk(QRgb pixel) { return qGray(pixel) < 160; }

// Pixels darker than the ink threshold inside a rectangle.
inline int InkCount(const QImage& image, const QRect& area) {
  int count = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) count += IsInk(image.pixel(x, y));
  return count;
}

inline bool AllWhite(const QImage& image, const QRect& area) {
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
  return true;
}

inline QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

inline QImage TonePicture(int tone) {
  return Rgb(QImage(QStringLiteral(":/pictures/tone%1.bmp").arg(tone)));
}

inline QString Q(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Collects reported errors instead of showing a box, for one test's life.
class RecordedErrors {
 public:
  RecordedErrors() {
    SetErrorReporter([this](const QString& title, const QString& message) {
      titles << title;
      messages << message;
    });
  }
  ~RecordedErrors() { SetErrorReporter({}); }
  QStringList titles, messages;
};

// Shows the window, types `line` into it and presses Enter, as a learner
// does before recording; gives the window's recording feature (null when
// the window never showed).
inline RecordFeature* ShowLine(MainWindow& window, std::string_view line) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  window.form().Edit1->setText(Q(line));
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  return window.findChild<RecordFeature*>();
}

// A voice at the recorder's rate humming one glide per syllable (from, to
// in Hz, 0.4 s each, a 0.2 s pause after), five harmonics strong.
inline std::vector<float> Hummed(const std::vector<std::pair<double, double>>& glides) {
  std::vector<float> out(kRecordRate / 5, 0.0f);
  double phase = 0;
  for (const auto& [from, to] : glides) {
    const int n = kRecordRate * 2 / 5;
    for (int i = 0; i < n; ++i) {
      const double hz = from * std::pow(to / from, double(i) / n);
      phase += 2 * std::numbers::pi * hz / kRecordRate;
      double v = 0;
      for (int h = 1; h <= 5; ++h) v += std::sin(h * phase) / h;
      const double fade = std::min({1.0, i / 160.0, (n - i) / 160.0});
      out.push_back(static_cast<float>(0.25 * fade * v));
    }
    out.resize(out.size() + kRecordRate / 5, 0.0f);
  }
  return out;
}

}  // namespace tonestaff::testing
