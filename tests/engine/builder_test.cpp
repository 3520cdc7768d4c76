// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reading/builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <map>
#include <set>

#include "engine/reading/tables.h"
#include "test_util.h"

namespace tonestaff {
namespace {

using testing::B5;
using testing::B5Lines;
using testing::B5Rows;
using testing::TempDir;
using Rows = std::vector<std::string>;

const std::string kDanzi = B5Lines({"頡ˊjie", "頡ˊxie", "不ˋbu", "不ˊbu", "識ˋshi", "時ˊshi", "務ˋwu",
                                    "行ˊxing", "行ˊhang", "銀ˊyin"});
const std::string kCizu = B5Lines({"頡頏ˊxieˊhang", "倉頡　cangˊjie", "不識時務ˊbuˋshiˊshiˋwu",
                                   "銀行ˊyinˊhang", "行人ˊxingˊren"});

TEST(BuildTables, WritesTheFourFilesByteForByte) {
  TempDir dir;
  dir.Write("danzi.txt", kDanzi);
  dir.Write("cizu.txt", kCizu);
  BuildTables(dir.path());
  EXPECT_EQ(dir.Read("single.txt"), B5Lines({"不", "行", "時", "務", "銀", "頡", "識"}));
  EXPECT_EQ(dir.Read("sl_danzi.txt"), kDanzi);
  EXPECT_EQ(dir.Read("multi_sort.txt"), B5Lines({"不0", "行1", "頡2", "頡3"}));
  EXPECT_EQ(dir.Read("czlists.txt"),
            B5Lines({"0,3,不識時務ˊbuˋshiˊshiˋwu", "1,0,銀行ˊyinˊhang", "0,1,頡頏ˊxieˊhang"}));
}

TEST(BuildFromText, WhichWordsMakeRows) {
  struct Case {
    const char* name;
    std::string danzi, cizu;
    Rows czlists, multiSort;
  } cases[] = {
      {"a non-default reading makes a row, the default one none",
       B5Lines({"頡ˊjie", "頡ˊxie"}), B5Lines({"頡頏ˊxieˊhang", "倉頡　cangˊjie"}),
       B5Rows({"0,1,頡頏ˊxieˊhang"}), B5Rows({"頡0", "頡1"})},
      {"a character listed twice with one reading: that reading is non-default too",
       B5Lines({"重ˋzhong", "重ˋzhong"}), B5Lines({"重要ˋzhongˋyao"}),
       B5Rows({"0,1,重要ˋzhongˋyao"}), B5Rows({"重0", "重1"})},
      {"a key at the end of a four-character word; blanks around the syllables go",
       B5Lines({"務ˋwu", "務ˊwu"}), B5Lines({"不識時務  ˊbu ˋshi ˊshiˊwu \t"}),
       B5Rows({"3,0,不識時務ˊbuˋshiˊshiˊwu"}), B5Rows({"務0", "務1"})},
      {"a space after a syllable's letters hides that syllable",
       B5Lines({"務ˋwu", "務ˊwu"}), B5Lines({"務時ˊwu ˊshi"}), {}, B5Rows({"0"})},
      {"a line that begins with an ASCII byte has no word",
       B5Lines({"務ˋwu", "務ˊwu"}), "x" + B5Lines({"務ˊwu"}), {}, B5Rows({"0"})},
      {"repeated lines give one row",
       B5Lines({"行ˊxing", "行ˊhang"}), B5Lines({"銀行ˊyinˊhang", "銀行ˊyinˊhang"}),
       B5Rows({"1,0,銀行ˊyinˊhang"}), B5Rows({"行0", "行1"})},
      {"an empty word list: no rows and the index row 0",
       B5Lines({"行ˊxing", "行ˊhang"}), "", {}, B5Rows({"0"})},
      {"syllables that run out give no rows for the characters left",
       B5Lines({"行ˊxing", "行ˊhang"}), B5Lines({"銀行行ˊyin"}), {}, B5Rows({"0"})},
      {"a word with two keys is stored under each",
       B5Lines({"長ˊchang", "長ˇzhang", "行ˊxing", "行ˊhang"}), B5Lines({"行長ˊhangˇzhang"}),
       B5Rows({"0,1,行長ˊhangˇzhang", "1,0,行長ˊhangˇzhang"}), B5Rows({"行0", "長1", "長2"})},
      {"reading check ignores the case of letters",
       B5Lines({"行ˊxing", "行ˊhang"}), B5Lines({"銀行ˊYINˊHANG"}),
       B5Rows({"1,0,銀行ˊYINˊHANG"}), B5Rows({"行0", "行1"})},
  };
  for (const auto& c : cases) {
    const BuilderOutput out = BuildFromText(c.danzi, c.cizu);
    EXPECT_EQ(out.czlists, c.czlists) << c.name;
    EXPECT_EQ(out.multiSort, c.multiSort) << c.name;
  }
}

// With more than 999 rows before the last key, the closing number (1003) sorts
// before the key's own start (998) as text; the closing row must still follow.
TEST(BuildFromText, ClosingRowFollowsItsKeyAt998And1003) {
  const std::string danzi = B5Lines({"一　yi", "一ˊyi", "丁　ding", "丁　zheng"});
  // 998 distinct three-character words under 一, then 5 under 丁; the other
  // characters are plain Big5 codes of the A5 and A6 rows.
  auto code = [](int lead, int n) { return std::string{static_cast<char>(lead), static_cast<char>(0x40 + n)}; };
  std::string cizu;
  for (int i = 0; i < 998; ++i) {
    cizu += B5("一") + code(0xA5, i % 60) + code(0xA6, i / 60) + B5("ˊyiˋxˋx") + "\r\n";
  }
  for (int i = 0; i < 5; ++i) cizu += B5("丁") + code(0xA5, i) + B5("　zhengˋx") + "\r\n";
  const BuilderOutput out = BuildFromText(danzi, cizu);
  ASSERT_EQ(out.czlists.size(), 1003u);
  EXPECT_EQ(out.multiSort, B5Rows({"一0", "丁998", "丁1003"}));
  // Read back, the last key finds its own row first and gets its five rows.
  const Tables t = Tables::FromText(testing::JoinRows(out.czlists), testing::JoinRows(out.multiSort), danzi);
  EXPECT_EQ(t.FirstIndexRow(B5("丁")), 1u);
}

TEST(BuildFromText, WordRowsLongerThanReadBackAreNotStored) {
  // Fifteen characters: the row would pass 100 bytes and lose its last syllables.
  std::string word, syllables;
  for (int i = 0; i < 15; ++i) {
    word += B5("行");
    syllables += B5("ˊhang");
  }
  const BuilderOutput out = BuildFromText(B5Lines({"行ˊxing", "行ˊhang"}), word + syllables + "\r\n");
  EXPECT_TRUE(out.czlists.empty());
}

TEST(CompareCollated, BytesWithAsciiLettersFolded) {
  EXPECT_EQ(CompareCollated("abc", "ABC"), 0);
  EXPECT_LT(CompareCollated("Abc", "abd"), 0);
  EXPECT_LT(CompareCollated("1003", "998"), 0);
  EXPECT_LT(CompareCollated("z", "\xA4\x40"), 0);  // Big5 after ASCII
  // Big5 trail bytes in the letter range keep their own order: A4 41 and A4 61
  // are different characters.
  EXPECT_LT(CompareCollated("\xA4\x41", "\xA4\x61"), 0);
  EXPECT_LT(CompareCollated("\xA4\x5A", "\xA4\x61"), 0);
  EXPECT_LT(CompareCollated("ab", "abc"), 0);
}

TEST(LeadingWord, SkipsToneMarksAmongTheCharacters) {
  EXPECT_EQ(LeadingWord(B5("不識時務ˊbuˋshi")), B5("不識時務"));
  EXPECT_EQ(LeadingWord(B5("昌盛　changˋsheng")), B5("昌盛"));
  EXPECT_EQ(LeadingWord("x" + B5("不")), "");
  EXPECT_EQ(LeadingWord(B5("不") + "\xA4"), B5("不"));  // a cut-off character is left out
}

TEST(BuildTables, EveryRunStartsFromEmptyLists) {
  TempDir dir;
  dir.Write("danzi.txt", kDanzi);
  dir.Write("cizu.txt", kCizu);
  BuildTables(dir.path());
  dir.Write("cizu.txt", B5Lines({"銀行ˊyinˊhang"}));
  BuildTables(dir.path());
  EXPECT_EQ(dir.Read("czlists.txt"), B5Lines({"1,0,銀行ˊyinˊhang"}));
  EXPECT_EQ(dir.Read("multi_sort.txt"), B5Lines({"行0", "行1"}));
}

TEST(BuildTables, MissingInputsWriteNothing) {
  struct Case {
    bool danzi, cizu;
    const char* message;
  } cases[] = {
      {true, false, "Cannot open file cizu.txt"},
      {false, true, "Cannot open file danzi.txt"},
      {false, false, "Cannot open file cizu.txt"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.danzi) dir.Write("danzi.txt", kDanzi);
    if (c.cizu) dir.Write("cizu.txt", kCizu);
    try {
      BuildTables(dir.path());
      ADD_FAILURE() << c.message;
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    for (const char* out : {kSingleFile, kSlDanziFile, kMultiSortFile, kCzlistsFile}) {
      EXPECT_FALSE(std::filesystem::exists(dir.path() / out)) << out;
    }
  }
}

// The four outputs are replaced as a set or not at all: whatever stops a run
// after the first of them was made, the earlier set stays whole and in step.
TEST(BuildTables, AFailedRunLeavesTheEarlierSetWhole) {
  const char* outputs[] = {kSingleFile, kSlDanziFile, kMultiSortFile, kCzlistsFile};
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> block;    // before the second run
    std::function<void()> unblock;                // after it
  } cases[] = {
      // A directory stands where czlists.txt goes: the three files before it
      // could be renamed into place, the last cannot.
      {"czlists.txt is a directory",
       [](const TempDir& dir) {
         std::filesystem::remove(dir.path() / kCzlistsFile);
         std::filesystem::create_directory(dir.path() / kCzlistsFile);
       },
       [] {}},
      // The disk fills while the outputs are written: files may grow to 60 bytes.
      {"the disk fills",
       [](const TempDir&) {
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit limit{60, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       },
       [] {
         rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
         ::setrlimit(RLIMIT_FSIZE, &limit);
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("danzi.txt", kDanzi);
    dir.Write("cizu.txt", B5Lines({"銀行ˊyinˊhang"}));
    BuildTables(dir.path());
    std::map<std::string, std::string> earlier;
    for (const char* out : outputs) earlier[out] = dir.Read(out);
    c.block(dir);
    const bool czlistsIsDirectory = std::filesystem::is_directory(dir.path() / kCzlistsFile);
    dir.Write("cizu.txt", kCizu);
    try {
      BuildTables(dir.path());
      ADD_FAILURE() << c.name;
    } catch (const FileError& e) {
      EXPECT_THAT(e.what(), ::testing::StartsWith("Cannot create file ")) << c.name;
      EXPECT_THAT(e.detail(), ::testing::HasSubstr(dir.path().string())) << c.name;
    }
    c.unblock();
    for (const char* out : outputs) {
      if (czlistsIsDirectory && std::string_view(out) == kCzlistsFile) continue;
      EXPECT_EQ(dir.Read(out), earlier[out]) << c.name << ": " << out;
    }
    // No temporary or kept file is left behind.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"cizu.txt", "czlists.txt", "danzi.txt", "multi_sort.txt", "single.txt",
                                            "sl_danzi.txt"}))
        << c.name;
  }
}

// Inputs that are not the builder's: an error naming the file and the line,
// before anything is written.
TEST(BuildTables, InputsThatAreNotTablesAreErrors) {
  const std::string utf8Danzi = "不ˋbu\r\n";  // the right rows, saved as UTF-8
  std::string binary;
  for (int i = 0; i < 64; ++i) binary += static_cast<char>((i * 97 + 13) & 0xFF);
  struct Case {
    const char* name;
    std::string danzi, cizu;
    std::string message;
  } cases[] = {
      {"empty danzi.txt", "", kCizu, "danzi.txt: no readings"},
      {"empty cizu.txt", kDanzi, "", "cizu.txt: no words"},
      {"blank lines only", "\r\n\r\n", kCizu, "danzi.txt: no readings"},
      // Its bytes happen to pair up as Big5, but no row is a reading.
      {"UTF-8 danzi.txt", utf8Danzi, kCizu, "danzi.txt: no readings"},
      {"UTF-8 cizu.txt", kDanzi, "一了百了ˋyiˇliaoˇbaiˇliao\r\n", "cizu.txt:1: not Big5 text"},
      {"random bytes in cizu.txt", kDanzi, binary, "cizu.txt:2: not Big5 text"},
      {"a bad third line", kDanzi, B5Lines({"銀行ˊyinˊhang", "行人ˊxingˊren"}) + "\xA4\x20\r\n", "cizu.txt:3: not Big5 text"},
      {"a zero byte", kDanzi + std::string("\0", 1), kCizu, "danzi.txt:11: not Big5 text"},
      {"no row is a reading", "abc\r\n" + B5Lines({"不"}), kCizu, "danzi.txt: no readings"},
      {"no row is a word", kDanzi, "xyz\r\n" + B5Lines({"ˊbu"}), "cizu.txt: no words"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.Write("danzi.txt", c.danzi);
    dir.Write("cizu.txt", c.cizu);
    try {
      BuildTables(dir.path());
      ADD_FAILURE() << c.name;
    } catch (const InputError& e) {
      EXPECT_EQ(e.what(), (dir.path() / c.message).string()) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kCzlistsFile)) << c.name;
  }
}

TEST(BuildTables, SkippedRowsAreCounted) {
  TempDir dir;
  dir.Write("danzi.txt", kDanzi + "x\r\n" + B5Lines({"行", "不ˊbu2"}) + "\r\n");
  dir.Write("cizu.txt", kCizu + B5Lines({"ˊbu", "銀行"}) + "abc\r\n");
  const BuildReport report = BuildTables(dir.path());
  EXPECT_EQ(report.danziRows, 13u);
  EXPECT_EQ(report.skippedDanzi, 3u);
  EXPECT_EQ(report.cizuRows, 8u);
  EXPECT_EQ(report.skippedCizu, 3u);
  // The usable rows give the tables they give alone.
  EXPECT_EQ(dir.Read("czlists.txt"),
            B5Lines({"0,3,不識時務ˊbuˋshiˊshiˋwu", "1,0,銀行ˊyinˊhang", "0,1,頡頏ˊxieˊhang"}));
}

}  // namespace
}  // namespace tonestaff

namespace tonestaff {
namespace {

using testing::B5;
using testing::B5Lines;
using testing::TempDir;

TEST(BuildTables, BadInputsGetClearMessagesAndLoseNothing) {
  // An input that is a directory cannot be read (regression: it read as empty).
  {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "cizu.txt");
    dir.Write("danzi.txt", B5Lines({"行ˊxing"}));
    try {
      BuildTables(dir.path());
      ADD_FAILURE();
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), "Cannot open file cizu.txt");
    }
  }
  // An output directory that cannot hold files: the earlier outputs stay.
  {
    TempDir dir;
    dir.Write("danzi.txt", B5Lines({"行ˊxing", "行ˊhang"}));
    dir.Write("cizu.txt", B5Lines({"銀行ˊyinˊhang"}));
    dir.Write("blocked", "a file, not a directory");
    try {
      BuildTables(dir.path(), dir.path() / "blocked");
      ADD_FAILURE();
    } catch (const FileError& e) {
      EXPECT_STREQ(e.what(), "Cannot create file single.txt");
    }
    EXPECT_EQ(dir.Read("blocked"), "a file, not a directory");
  }
  // Malformed lines, a huge file and a zero byte (which ends the text, so
  // the word after it is not read): rows come out for the words only.
  {
    std::string danzi = B5Lines({"行ˊxing", "行ˊhang"}) + "x\r\n\r\n\xA4\r\n";
    for (int i = 0; i < 200000; ++i) danzi += B5("人ˊren") + "\r\n";
    const std::string cizu = B5Lines({"銀行ˊyinˊhang"}) + "\xFF\xFF\xFF\r\n" + B5("銀") + std::string("\0", 1) +
                             B5Lines({"行人ˊhangˊren"});
    const BuilderOutput out = BuildFromText(danzi, cizu);
    EXPECT_EQ(out.slDanzi.size(), 200005u);
    EXPECT_EQ(out.czlists, testing::B5Rows({"1,0,銀行ˊyinˊhang"}));
    EXPECT_EQ(out.multiSort, testing::B5Rows({"行0", "行1"}));
  }
}

}  // namespace
}  // namespace tonestaff
