// SPDX-License-Identifier: GPL-3.0-or-later
// tonestaff-cli for learners: Zhuyin tokens, Simplified input, and the check
// on the Taiwan development sets that every syllable annotate reads right
// comes out as the right Zhuyin.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rime_bopomofo.h"
#include "test_util.h"

namespace {

using tonestaff::testing::TempDir;

struct CliRun {
  int status = -1;
  std::string out;
};

// Runs tonestaff-cli with arguments (no shell quoting needed: none has a
// quote) and standard input from `input`, standard error dropped.
CliRun Cli(const std::string& args, const std::string& input = "") {
  static TempDir io;
  io.Write("in", input);
  const std::string cmd = std::string("'") + CLI_PATH + "' " + args + " <'" + (io.path() / "in").string() + "' 2>/dev/null";
  CliRun r;
  FILE* pipe = popen(cmd.c_str(), "r");
  char buffer[65536];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int rc = pclose(pipe);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

const std::string kTables = std::string("--tables ") + FIXTURE_TABLES_DIR;

TEST(LearnerCli, AnnotateWritesZhuyin) {
  const CliRun r = Cli("annotate --zhuyin " + kTables, "不識時務 女綠\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ㄅㄨˊ ㄕˋ ㄕˊ ㄨˋ - ㄋㄩˇ ㄌㄩˋ\n");
  EXPECT_EQ(Cli("annotate --zhuyin --marks", "女\n").status, 2) << "two spellings at once";
}

TEST(LearnerCli, S2TConvertsSimplifiedOnlyWhenAsked) {
  // 学 and 习 have no Big5 form: without --s2t they are left out.
  EXPECT_EQ(Cli("annotate", "学习\n").out, "- -\n");
  EXPECT_EQ(Cli("annotate --s2t", "学习\n").out, "xue2 xi2\n");
  const CliRun show = Cli("show --s2t -- 学习汉语");
  EXPECT_EQ(show.status, 0);
  EXPECT_EQ(Split(show.out, '\n').at(0), "0\t2\t學\txue\t2");
  EXPECT_EQ(Split(show.out, '\n').at(3), "3\t3\t語\tyu\t3");
  EXPECT_EQ(Cli("annotate --s2t", "\xFF\n").status, 1) << "invalid UTF-8 is still refused";
}

// The development sets live beside the repository, not in it; they measure
// and are read only here, at run time.
std::filesystem::path EvalDir() {
  const char* dir = std::getenv("TONESTAFF_EVAL_DIR");
  return dir ? dir : EVAL_DIR;
}

TEST(LearnerCli, ZhuyinIsRightWhereverThePinyinIsOnTheTaiwanSets) {
  const tonestaff::testing::RimeBopomofo rime;
  if (!rime.loaded()) GTEST_SKIP() << "rime-data-bopomofo is not installed";
  int sets = 0;
  for (const char* name : {"everyday_dev.tsv", "moe_dev.tsv"}) {
    std::ifstream in(EvalDir() / name);
    if (!in) continue;
    ++sets;
    std::string text, line;
    std::vector<std::string> gold;
    while (std::getline(in, line)) {
      const auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      text += line.substr(0, tab) + "\n";
      gold.push_back(line.substr(tab + 1));
    }
    const auto digits = Split(Cli("annotate", text).out, '\n');
    const auto zhuyin = Split(Cli("annotate --zhuyin", text).out, '\n');
    ASSERT_EQ(digits.size(), gold.size()) << name;
    ASSERT_EQ(zhuyin.size(), gold.size()) << name;
    int right = 0, syllables = 0, wrong = 0;
    for (std::size_t i = 0; i < gold.size(); ++i) {
      const auto g = Split(gold[i], ' '), d = Split(digits[i], ' '), z = Split(zhuyin[i], ' ');
      ASSERT_EQ(d.size(), z.size()) << name << " line " << i + 1;
      for (std::size_t k = 0; k < g.size() && k < d.size(); ++k) {
        ++syllables;
        bool agrees = false;
        for (const auto& accepted : Split(g[k], '|')) agrees = agrees || accepted == d[k];
        if (!agrees) continue;
        ++right;
        const std::string expected = tonestaff::testing::AsPrinted(rime.Spell(d[k]));
        if (z[k] != expected && ++wrong <= 10) {
          ADD_FAILURE() << name << " line " << i + 1 << ": " << d[k] << " gave " << z[k] << ", not " << expected;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GT(right, syllables * 9 / 10) << name;
    std::cout << name << ": " << right << " of " << syllables
              << " syllables read right, every one of them in the right Zhuyin\n";
  }
  if (sets == 0) GTEST_SKIP() << "no development sets under " << EvalDir();
}

}  // namespace
