// SPDX-License-Identifier: GPL-3.0-or-later
// From a click on a staff to the first sample handed to the sound device,
// through the real window and sound server: min, median and max of N clicks.
//   sound_latency [N]     (needs a PulseAudio server, e.g. PULSE_SERVER=...)
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "mcmain/image_box.h"
#include "mcmain/main_window.h"
#include "mcmain/sound_player.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tonestaff-bench"));
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  MainWindow window;
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "the window was not shown\n");
    return 1;
  }
  window.form().Edit1->setText(QStringLiteral("五線譜學聲調"));
  QTest::keyClick(window.form().Edit1, Qt::Key_Return);
  auto* player = window.findChild<SoundPlayer*>();
  QTest::qWait(1000);  // espeak-ng loads its voice at start-up
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QTest::mouseClick(window.form().Img[static_cast<std::size_t>(i % 6)], Qt::LeftButton);
    for (int k = 0; k < 2000 && player->lastLatencyMs() < 0; ++k) QTest::qWait(5);
    if (player->lastLatencyMs() < 0) {
      std::fprintf(stderr, "click %d: no sample reached the device (no sound server?)\n", i + 1);
      return 1;
    }
    ms.push_back(player->lastLatencyMs());
    QTest::qWait(150);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("click to first sample: min %.1f ms, median %.1f ms, max %.1f ms (%d clicks)\n", ms.front(),
              ms[ms.size() / 2], ms.back(), runs);
  return 0;
}
