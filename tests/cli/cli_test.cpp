// The command-line tool as a user runs it: arguments, standard input,
// output, messages and exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../test_util.h"

namespace {

using tonestaff::testing::TempDir;

struct CliRun {
  int status = -1;
  std::string out, err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

CliRun Cli(const std::vector<std::string>& args, const std::string& input = "") {
  static TempDir io;
  io.Write("in", input);
  std::string cmd = Quote(CLI_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " <" + Quote((io.path() / "in").string()) + " >" + Quote((io.path() / "out").string()) + " 2>" +
         Quote((io.path() / "err").string());
  const int rc = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = io.Read("out");
  r.err = io.Read("err");
  return r;
}


TEST(Cli, ShowPrintsSixSlots) {
  const CliRun r = Cli({"show", "--tables", FIXTURE_TABLES_DIR, "不識時務"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0\t2\t不\tbu\t2\n"
            "1\t4\t識\tshi\t4\n"
            "2\t2\t時\tshi\t2\n"
            "3\t4\t務\twu\t4\n"
            "4\t0\t　\t\t-1\n"
            "5\t0\t　\t\t-1\n");
}

TEST(Cli, ShowTakesTheLineAsEnterDoes) {
  // Arguments joined by spaces, ASCII and characters without a Big5 form left out.
  const CliRun r = Cli({"show", "--tables", FIXTURE_TABLES_DIR, " 女 abc", "綠😀們 "});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1), "0\t3\t女\tnü\t3\n1\t4\t綠\tlü\t4\n");
  EXPECT_NE(r.err.find("left out"), std::string::npos);
  // U+0080 is left out too and leaves the characters after it as they are.
  EXPECT_EQ(Cli({"show", "--tables", FIXTURE_TABLES_DIR, "\u0080不識時務"}).out,
            Cli({"show", "--tables", FIXTURE_TABLES_DIR, "不識時務"}).out);
  const CliRun empty = Cli({"show", "--tables", FIXTURE_TABLES_DIR});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "0\t0\t　\t\t-1\n1\t0\t　\t\t-1\n2\t0\t　\t\t-1\n3\t0\t　\t\t-1\n4\t0\t　\t\t-1\n5\t0\t　\t\t-1\n");
}

TEST(Cli, AnnotateGivesATokenPerCharacter) {
  const CliRun r = Cli({"annotate", "--tables", FIXTURE_TABLES_DIR},
                    "他不識時務，去銀行。\n\nabc 一定\r\n女綠😀\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "- bu2 shi4 shi2 wu4 - - yin2 hang2 -\n"
            "\n"
            "- - - - yi2 ding4\n"
            "nv3 lv4 -\n");
  const CliRun marks = Cli({"annotate", "--marks", "--tables", FIXTURE_TABLES_DIR}, "不識時務女綠\n");
  EXPECT_EQ(marks.out, "bú shì shí wù nǚ lǜ\n");
}

TEST(Cli, AnnotateSpokenGivesTheTonesSaid) {
  // The compiled-in tables: 你好 3 3, 一 1, 不 4 as single characters.
  const CliRun r = Cli({"annotate", "--spoken"}, "你好，一天不是展覽館\n第一\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ni2 hao3 - yi4 tian1 bu2 shi4 zhan2 lan2 guan3\ndi4 yi1\n");
  EXPECT_EQ(Cli({"annotate"}, "你好一天\n").out, "ni3 hao3 yi1 tian1\n");
}

TEST(Cli, AnnotateReadsFilesAndLongLines) {
  TempDir dir;
  std::string line;
  for (int i = 0; i < 20000; ++i) line += "銀行";
  dir.Write("a.txt", line + "\n");
  const CliRun r = Cli({"annotate", "--tables", FIXTURE_TABLES_DIR, (dir.path() / "a.txt").string()});
  EXPECT_EQ(r.status, 0);
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += (i ? " " : "") + std::string("yin2 hang2");
  EXPECT_EQ(r.out, expected + "\n");
}

TEST(Cli, Errors) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
  } cases[] = {
      {"invalid UTF-8 on standard input", {"annotate"}, "ok\n\xFF\xFE\n", 1, "standard input:2: not valid UTF-8"},
      {"invalid UTF-8 in the arguments", {"show", "\xC3"}, "", 1, "not valid UTF-8"},
      {"a file that is not there", {"annotate", "/nonexistent/x.txt"}, "", 1, "cannot open /nonexistent/x.txt"},
      {"tables that are not there", {"show", "--tables", "/nonexistent", "五"}, "", 1, "Cannot open file czlists.txt"},
      {"builder without inputs", {"build-tables", "/nonexistent"}, "", 1, "Cannot open file cizu.txt"},
      {"no command", {}, "", 2, "no command"},
      {"unknown command", {"paint"}, "", 2, "unknown command 'paint'"},
      {"unknown option", {"annotate", "--fast"}, "", 2, "unknown option '--fast'"},
      {"an option another command takes", {"show", "--marks", "五"}, "", 2, "unknown option '--marks' for show"},
      {"an unknown standard", {"show", "--standard", "hk", "五"}, "", 2, "--standard takes tw or cn"},
  };
  for (const auto& c : cases) {
    const CliRun r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
  // Lines before the bad one are still printed.
  EXPECT_EQ(Cli({"annotate", "--tables", FIXTURE_TABLES_DIR}, "女\n\xFF\n").out, "nv3\n");
}

TEST(Cli, ZeroBytesAndHugeLines) {
  // A zero byte is a character like any other that has no reading.
  const CliRun zero = Cli({"annotate", "--tables", FIXTURE_TABLES_DIR}, std::string("女\0綠\n", 8));
  EXPECT_EQ(zero.status, 0);
  EXPECT_EQ(zero.out, "nv3 - lv4\n");
  // A 10 MB line: every character gets its token.
  std::string line;
  while (line.size() < 10'000'000) line += "銀行a";
  const CliRun huge = Cli({"annotate", "--tables", FIXTURE_TABLES_DIR}, line + "\n");
  EXPECT_EQ(huge.status, 0);
  const std::size_t groups = line.size() / 7;
  EXPECT_EQ(huge.out.size(), groups * std::string("yin2 hang2 - ").size());
  EXPECT_EQ(huge.out.substr(0, 20), "yin2 hang2 - yin2 ha");
}

TEST(Cli, BuildTablesWritesIntoTheDirectory) {
  TempDir dir;
  dir.Write("danzi.txt", tonestaff::ReadFile(FIXTURE_SOURCE_DIR "/danzi.txt"));
  dir.Write("cizu.txt", tonestaff::ReadFile(FIXTURE_SOURCE_DIR "/cizu.txt"));
  const CliRun r = Cli({"build-tables", dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("czlists.txt"), tonestaff::ReadFile(FIXTURE_TABLES_DIR "/czlists.txt"));
  EXPECT_EQ(dir.Read("multi_sort.txt"), tonestaff::ReadFile(FIXTURE_TABLES_DIR "/multi_sort.txt"));
}

#ifdef WINDOW_BUILT
TEST(Cli, RenderDrawsTheWindowIntoAPicture) {
  TempDir dir;
  const std::string file = (dir.path() / "window.png").string();
  const CliRun r = Cli({"render", "不識時務", "-o", file});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string png = dir.Read("window.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The IHDR chunk: width and height of the window's client area.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x09\0\0\x01\x50", 8));
}

TEST(Cli, WorksheetWritesAPdfOrSaysWhyNot) {
  TempDir dir;
  dir.Write("lesson.txt", "不識時務\n");
  dir.Write("big5.txt", "\xA4\xA3");  // 不 in Big5, not UTF-8
  const std::string pdf = (dir.path() / "out.pdf").string();
  const std::string lesson = (dir.path() / "lesson.txt").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {"no output", {"worksheet", lesson}, 2, "-o"},
      {"two inputs", {"worksheet", lesson, lesson, "-o", pdf}, 2, "one input"},
      {"unknown paper", {"worksheet", lesson, "-o", pdf, "--paper", "a5"}, 2, "a4 or letter"},
      {"missing file", {"worksheet", (dir.path() / "none.txt").string(), "-o", pdf}, 1, "cannot open"},
      {"a directory", {"worksheet", dir.path().string(), "-o", pdf}, 1, "directory"},
      {"not UTF-8", {"worksheet", (dir.path() / "big5.txt").string(), "-o", pdf}, 1, "not valid UTF-8"},
      {"unwritable output", {"worksheet", lesson, "-o", (dir.path() / "no/such/dir.pdf").string()}, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));  // a failed run leaves no file
  }
  // From standard input, the same text gives a PDF.
  const CliRun ok = Cli({"worksheet", "-", "-o", pdf, "--paper", "letter", "--title", "T"}, "不識時務\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(dir.Read("out.pdf").substr(0, 5), "%PDF-");
}
#endif

TEST(Cli, HelpExplainsEveryCommand) {
  const CliRun r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"show", "annotate", "build-tables", "render", "--tables", "--marks"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

}  // namespace

// Words after "--" are text, whatever they look like; options may also come
// as --name=value.
TEST(Cli, DoubleDashEndsTheOptions) {
  const CliRun r = Cli({"show", "--tables=" FIXTURE_TABLES_DIR, "--", "--marks", "女"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "0\t3\t女\tnü\t3");
  EXPECT_EQ(Cli({"--version"}).status, 0);
}
