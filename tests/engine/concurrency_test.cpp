// SPDX-License-Identifier: GPL-3.0-or-later
// Several threads reading the same tables at once: the compiled-in tables
// every program shares, and tables loaded from text. Run under
// ThreadSanitizer (the tsan preset) this also shows any data race.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/reading/annotate.h"
#include "engine/text/cp950.h"
#include "engine/reading/lookup.h"
#include "engine/reading/tables.h"

namespace tonestaff {
namespace {

// Lines of UTF-8 made from the tables' own words and characters, so that the
// walks meet many word ranges for the first time.
std::vector<std::string> Lines(const Tables& t, std::size_t count, std::size_t characters) {
  std::vector<std::string> lines;
  std::uint32_t state = 2024;
  auto next = [&] { return (state = state * 1103515245u + 12345u) >> 8; };
  for (std::size_t n = 0; n < count; ++n) {
    std::string big5;
    while (big5.size() < 2 * characters) {
      if (next() % 3 == 0) big5 += ParseCizuRow(t.CizuList()[next() % t.CizuList().size()]).Word;
      else big5 += t.DanziList()[next() % t.DanziList().size()].substr(0, 2);
    }
    lines.push_back(Cp950ToUtf8(big5) + ", 1\xC3\xBC");
  }
  return lines;
}

std::string Join(const RowList& rows) {
  std::string text;
  for (auto row : rows) (text += row) += "\r\n";
  return text;
}

std::vector<std::string> AnnotateAll(const Tables& tables, const std::vector<std::string>& lines, bool marks) {
  LineAnnotator annotator(tables, marks);
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(annotator.AnnotateLine(line));
  return out;
}

// Each pair of threads starts together on tables no thread has read yet and
// must give what one thread alone gives on a separate copy.
TEST(Concurrency, TwoThreadsAnnotateAsOneDoes) {
  const Tables& embedded = EmbeddedTables();
  ASSERT_FALSE(embedded.CizuList().empty());
  const auto lines = Lines(embedded, 300, 40);
  const std::string czlists = Join(embedded.CizuList()), multiSort = Join(embedded.BuinIndex()),
                    slDanzi = Join(embedded.DanziList());
  const Tables loaded = Tables::FromText(czlists, multiSort, slDanzi);

  for (const Tables* shared : {&embedded, &loaded}) {
    std::vector<std::string> results[2];
    std::latch start(2);
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k) {
      threads.emplace_back([&, k] {
        start.arrive_and_wait();
        results[k] = AnnotateAll(*shared, lines, k == 1);
      });
    }
    for (auto& t : threads) t.join();

    const Tables alone = Tables::FromText(czlists, multiSort, slDanzi);
    EXPECT_EQ(results[0], AnnotateAll(alone, lines, false));
    EXPECT_EQ(results[1], AnnotateAll(alone, lines, true));
  }
}

}  // namespace
}  // namespace tonestaff
