// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool as a user runs it: arguments, standard input,
// output, messages and exit status.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <cstdlib>
#include <cctype>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "../test_util.h"

namespace {

using tonestaff::testing::TempDir;

using tonestaff::testing::CliRun;
using tonestaff::testing::Quote;

// Runs the tool with `input` on standard input; standard output goes to a
// file unless `redirect` says otherwise (">/dev/full", ">&-").
CliRun Cli(const std::vector<std::string>& args, const std::string& input = "", const std::string& redirect = "") {
  static TempDir io;
  io.Write("in", input);
  io.Write("out", "");
  std::string cmd = Quote(CLI_PATH);
  for (const auto& a : args) cmd += " " + Quote(a);
  cmd += " <" + Quote((io.path() / "in").string()) + " " +
         (redirect.empty() ? ">" + Quote((io.path() / "out").string()) : redirect) + " 2>" +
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

// The user's words come first and a bad line of the list is named with its
// file and line; the context stage settles 吧 of 銀行吧女兒, and --no-context
// shows the bare walk.
TEST(Cli, WordsAndContext) {
  TempDir dir;
  dir.Write("words.txt", "銀行 yin2 xing2\n壞 huai\n");
  const std::string words = (dir.path() / "words.txt").string();
  const CliRun mine = Cli({"annotate", "--words", words}, "去銀行\n");
  EXPECT_EQ(mine.status, 0) << mine.err;
  EXPECT_EQ(mine.out, "qu4 yin2 xing2\n");
  EXPECT_NE(mine.err.find(words + ":2: "), std::string::npos) << mine.err;

  const CliRun refined = Cli({"annotate"}, "銀行吧女兒\n");
  EXPECT_EQ(refined.out, "yin2 hang2 ba5 nv3 er2\n");
  const CliRun bare = Cli({"annotate", "--no-context"}, "銀行吧女兒\n");
  EXPECT_EQ(bare.out, "yin2 hang2 ba1 nv3 er5\n");  // 兒 read alone after the walk took 吧女
  const CliRun show = Cli({"show", "銀行吧女兒"});
  EXPECT_NE(show.out.find("2\t0\t吧\tba\t0\n"), std::string::npos) << show.out;

  EXPECT_NE(Cli({"annotate", "--words", (dir.path() / "none.txt").string()}, "行\n").status, 0);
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
      {"invalid UTF-8 on standard input", {"annotate"}, "ok\n\xFF\xFE\n", 1, "tonestaff-cli: standard input:2: not valid UTF-8"},
      {"invalid UTF-8 in the arguments", {"show", "\xC3"}, "", 1, "tonestaff-cli: the text is not valid UTF-8"},
      {"a file that is not there", {"annotate", "/nonexistent/x.txt"}, "", 1,
       "tonestaff-cli: cannot open /nonexistent/x.txt: No such file or directory"},
      {"a directory to annotate", {"annotate", "/"}, "", 1, "tonestaff-cli: cannot read /: Is a directory"},
      {"tables that are not there", {"show", "--tables", "/nonexistent", "五"}, "", 1,
       "tonestaff-cli: cannot open /nonexistent/czlists.txt: No such file or directory"},
      {"builder without inputs", {"build-tables", "/nonexistent"}, "", 1,
       "tonestaff-cli: cannot open /nonexistent/cizu.txt: No such file or directory"},
      {"no command", {}, "", 2, "no command"},
      {"unknown command", {"paint"}, "", 2, "unknown command 'paint'"},
      {"unknown option", {"annotate", "--fast"}, "", 2, "unknown option '--fast'"},
      {"an option another command takes", {"show", "--marks", "五"}, "", 2, "unknown option '--marks' for show"},
      {"an unknown standard", {"show", "--standard", "hk", "五"}, "", 2, "--standard takes tw or cn"},
      {"text that looks like an option", {"show", "-platform", "五"}, "", 2, "unknown option '-platform' for show"},
      {"render's too", {"render", "五", "-platform", "xcb"}, "", 2, "unknown option '-platform' for render"},
      {"build-tables' too", {"build-tables", "-x"}, "", 2, "unknown option '-x' for build-tables"},
      // Options a verb cannot honour are refused by name, never ignored.
      {"render's tables", {"render", "--tables", "/nonexistent", "五"}, "", 2, "render does not take --tables"},
      {"worksheet's tables", {"worksheet", "--tables", "/nonexistent", "-", "-o", "x.pdf"}, "", 2,
       "worksheet does not take --tables"},
      {"track's standard", {"track", "--standard", "cn", "x.wav"}, "", 2, "track does not take --standard"},
      {"calibrate's tables", {"calibrate", "--tables", "/tmp", "x.wav", "-o", "v.json"}, "", 2,
       "calibrate does not take --tables"},
      {"render without text", {"render", "-o", "/nonexistent/x.png"}, "", 2, "render needs the text"},
  };
  for (const auto& c : cases) {
    const CliRun r = Cli(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
  }
}

// Output that cannot be written is an error, never a quiet success.
TEST(Cli, LostOutputIsAnError) {
  TempDir dir;
  dir.Write("a.txt", "女\n");
  struct Case {
    std::vector<std::string> args;
    std::string redirect, reason;
  } cases[] = {
      {{"show", "中"}, ">/dev/full", "No space left on device"},
      {{"annotate", (dir.path() / "a.txt").string()}, ">/dev/full", "No space left on device"},
      {{"--help"}, ">/dev/full", "No space left on device"},
      {{"show", "中"}, ">&-", "Bad file descriptor"},
      {{"annotate", (dir.path() / "a.txt").string()}, ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    const CliRun r = Cli(c.args, "", c.redirect);
    EXPECT_EQ(r.status, 1) << c.args[0] << c.redirect;
    EXPECT_NE(r.err.find("tonestaff-cli: cannot write standard output: " + c.reason), std::string::npos)
        << c.args[0] << c.redirect << ": " << r.err;
  }
}

// A bad line is reported with its file and line and gives an empty output
// line; the rest of that input and the inputs after it are still read.
// A byte-order mark starts a file without giving a token, and "-" is
// standard input.
TEST(Cli, AnnotateGoesOnAfterABadLine) {
  TempDir dir;
  dir.Write("a.txt", "\xEF\xBB\xBF女\n\xFF綠\n綠\n");
  dir.Write("b.txt", "\xEF\xBB\xBF\xEF\xBB\xBF女\n");
  const CliRun r = Cli({"annotate", "--tables", FIXTURE_TABLES_DIR, (dir.path() / "a.txt").string(), "-",
                        (dir.path() / "b.txt").string()},
                       "銀行\n\xC3\n");
  EXPECT_EQ(r.status, 1);
  // A second mark is a character without a reading, as inside a line.
  EXPECT_EQ(r.out, "nv3\n\nlv4\nyin2 hang2\n\n- nv3\n");
  EXPECT_EQ(r.err, "tonestaff-cli: " + (dir.path() / "a.txt").string() +
                       ":2: not valid UTF-8\n"
                       "tonestaff-cli: standard input:2: not valid UTF-8\n");
}

// A bad number in the tables stops the run, but the lines done before it are
// written, and the message names the table file and row in UTF-8.
TEST(Cli, ABadTableRowKeepsTheLinesDone) {
  for (const std::string& bad : {std::string("99999999999"), std::string("\xBB\xC8")}) {
    TempDir dir;
    for (const char* name : {"sl_danzi.txt", "czlists.txt", "multi_sort.txt"}) {
      dir.Write(name, tonestaff::ReadFile(std::string(FIXTURE_TABLES_DIR "/") + name));
    }
    // The third index row ends the range of 不 and starts that of 行.
    std::string index = dir.Read("multi_sort.txt");
    const auto third = index.find("\r\n", index.find("\r\n") + 2) + 2;
    index.replace(third + 2, 1, bad);
    dir.Write("multi_sort.txt", index);
    const CliRun r = Cli({"annotate", "--tables", dir.path().string()}, "女\n一定\n綠\n不識時務\n銀行\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "nv3\nyi2 ding4\nlv4\n");
    const std::string quoted = bad == "99999999999" ? bad : "銀";
    EXPECT_EQ(r.err, "tonestaff-cli: " + (dir.path() / "multi_sort.txt").string() + ":3: '" + quoted +
                         "' is not a valid integer value\n");
  }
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

// Peak memory of one long line stays within three times the line, program and
// tables included. The line is written in pieces, so that this process stays
// small: a child's peak counts the pages it shared with this process.
TEST(Cli, ALongLineNeedsLittleMoreMemoryThanItself) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's own memory would count";
#endif
  TempDir dir;
  const auto file = dir.path() / "long.txt";
  std::size_t size = 0;
  {
    std::ofstream out(file, std::ios::binary);
    std::string piece;
    for (int i = 0; i < 1000; ++i) piece += "銀行不識時務a女";
    while (size < 10'000'000) {
      out << piece;
      size += piece.size();
    }
    out << "\n";
  }
  // A child's peak is at least what it shared with this process when forked:
  // give back what earlier tests freed, and make sure that is well below the
  // bound. The run happens in a child of its own, whose children's peak
  // counts this run alone.
  malloc_trim(0);
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  if (static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) > static_cast<double>(size)) {
    GTEST_SKIP() << "this test process itself holds " << resident << " pages";
  }
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const CliRun r = Cli({"annotate", file.string()}, "", ">/dev/null");
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const long peak = r.status == 0 ? usage.ru_maxrss : -1;
    (void)!write(channel[1], &peak, sizeof peak);
    _exit(0);
  }
  close(channel[1]);
  long peakKb = -2;
  (void)!read(channel[0], &peakKb, sizeof peakKb);
  close(channel[0]);
  waitpid(pid, nullptr, 0);
  ASSERT_GT(peakKb, 0) << "annotate failed";
  EXPECT_LE(static_cast<double>(peakKb) * 1024, 3.0 * static_cast<double>(size)) << peakKb << " KB";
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

// Text after "--" is text for the window program too, never the toolkit's
// options; a picture that cannot be written is named with the reason.
TEST(Cli, RenderKeepsTextAsTextAndNamesWhatFailed) {
  TempDir dir;
  const std::string file = (dir.path() / "window.png").string();
  const CliRun r = Cli({"render", "-o", file, "--", "中文", "-platform", "xcb"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("window.png").substr(0, 4), "\x89PNG");
  const CliRun bad = Cli({"render", "-o", "/nonexistent/x.png", "中"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err.rfind("tonestaff-cli: cannot write /nonexistent/x.png: ", 0), 0u) << bad.err;
}

// A page beyond the line's last is an error, not a picture of blank slots;
// the last page itself is drawn.
TEST(Cli, RenderRefusesAPageBeyondTheLine) {
  TempDir dir;
  const std::string file = (dir.path() / "page.png").string();
  const CliRun beyond = Cli({"render", "--page", "3", "-o", file, "我們都很好一定"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.err.find("2 page(s), not 3"), std::string::npos) << beyond.err;
  EXPECT_FALSE(std::filesystem::exists(file));
  const CliRun last = Cli({"render", "--page", "2", "-o", file, "我們都很好一定"});
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_TRUE(std::filesystem::exists(file));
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
      {"unknown size", {"worksheet", lesson, "-o", pdf, "--size", "huge"}, 2, "small, medium or large"},
      {"unwritable output", {"worksheet", lesson, "-o", (dir.path() / "no/such/dir.pdf").string()}, 1, "cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("tonestaff-cli: ", 0), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(pdf));  // a failed run leaves no file
  }
  // From standard input, the same text gives a PDF.
  const CliRun ok = Cli({"worksheet", "-", "-o", pdf, "--paper", "letter", "--title", "T"}, "不識時務\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(dir.Read("out.pdf").substr(0, 5), "%PDF-");

  // A line that is not UTF-8 is named and left out; the rest is written,
  // and the exit status says something was left out.
  dir.Write("mixed.txt", "不識時務\n\xA4\xA3\n我們\n");
  const CliRun mixed = Cli({"worksheet", (dir.path() / "mixed.txt").string(), "-o", pdf});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.err, "tonestaff-cli: " + (dir.path() / "mixed.txt").string() + ":2: not valid UTF-8; the line is left out\n");
  EXPECT_EQ(dir.Read("out.pdf").substr(0, 5), "%PDF-");
  const CliRun piped = Cli({"worksheet", "-", "-o", pdf}, "\xA4\xA3\n");
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.err.find("standard input:1: not valid UTF-8"), std::string::npos) << piped.err;
}

// Renaming over a device would replace it with a file: a device is written
// where it stands, a full one is an error, and both stay devices.
TEST(Cli, OutputOnADeviceIsWrittenInPlace) {
  TempDir dir;
  dir.Write("lesson.txt", "不識時務\n");
  const std::vector<std::vector<std::string>> commands = {
      {"render", "不識時務"}, {"say", "媽"}, {"worksheet", (dir.path() / "lesson.txt").string()}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    auto with = [&](const char* device) {
      auto args = command;
      args.insert(args.end(), {"-o", device});
      return Cli(args);
    };
    const CliRun full = with("/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "tonestaff-cli: cannot write /dev/full: No space left on device\n");
    const CliRun null = with("/dev/null");
    EXPECT_EQ(null.status, 0) << null.err;
    for (const char* device : {"/dev/full", "/dev/null"}) {
      EXPECT_EQ(std::filesystem::status(device).type(), std::filesystem::file_type::character) << device;
    }
  }
}
#endif

// show and annotate start fast: the program a user calls loads no toolkit,
// sound or conversion library; the calls that need them go to the full
// program, which answers exactly as before.
TEST(Cli, TheLightProgramLoadsNoHeavyLibrary) {
  const std::string ldd = "ldd " + Quote(CLI_PATH) + " 2>&1";
  FILE* pipe = popen(ldd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string libraries;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) libraries += buffer;
  pclose(pipe);
  ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  for (const char* heavy : {"libQt6", "libsndfile", "libespeak", "libopencc", "libpulse"}) {
    EXPECT_EQ(libraries.find(heavy), std::string::npos) << heavy << " in\n" << libraries;
  }
  // Handed over whole: a verb of the full program, --s2t and --help.
  const CliRun s2t = Cli({"--standard", "tw", "show", "--s2t", "说"});
  EXPECT_EQ(s2t.status, 0) << s2t.err;
  EXPECT_EQ(s2t.out.substr(0, s2t.out.find('\n')), "0\t1\t說\tshuo\t1");
  const CliRun help = Cli({"--help"});
  EXPECT_NE(help.out.find("listen [OPTIONS]"), std::string::npos) << help.out;
  const CliRun badSay = Cli({"say", "--fast"});
  EXPECT_EQ(badSay.status, 2);
  EXPECT_NE(badSay.err.find("tonestaff-cli: unknown option '--fast' for say"), std::string::npos) << badSay.err;
}

TEST(Cli, HelpExplainsEveryCommand) {
  const CliRun r = Cli({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"show", "annotate", "build-tables", "render", "--tables", "--marks"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

// The commands and their own options as the usage text lists them: a
// command's line starts with two spaces and a letter, its options' lines
// with four spaces and "-".
std::vector<std::pair<std::string, std::vector<std::string>>> CommandsOfHelp() {
  const std::string help = Cli({"--help"}).out;
  std::vector<std::pair<std::string, std::vector<std::string>>> commands;
  std::istringstream in(help.substr(help.find("Commands:\n")));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("Options of every command")) break;
    if (line.size() > 2 && line.starts_with("  ") && std::islower(static_cast<unsigned char>(line[2]))) {
      commands.push_back({line.substr(2, line.find(' ', 2) - 2), {}});
    } else if (line.starts_with("    -") && !commands.empty()) {
      commands.back().second.push_back(line.substr(4, line.find(' ', 4) - 4));
    }
  }
  return commands;
}

TEST(Cli, CommandHelpShowsOnlyThatCommand) {
  const auto commands = CommandsOfHelp();
  ASSERT_GE(commands.size(), 9u);
  for (const auto& [name, options] : commands) {
    const CliRun r = Cli({name, "--help"});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_TRUE(r.out.starts_with("Usage: tonestaff-cli " + name + " ")) << r.out;
    for (const auto& [other, ignored] : commands) {
      if (other != name) {
        EXPECT_EQ(r.out.find("\n  " + other + " "), std::string::npos) << name << " shows " << other;
      }
    }
    for (const std::string& option : options) EXPECT_NE(r.out.find(option), std::string::npos) << name << " " << option;
    // The shared options a command takes are listed with it.
    if (name == "show") EXPECT_NE(r.out.find("--standard"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << "the common options too";
  }
}

// The manual page's text with groff's escaped minus as a plain one.
std::string ManPage(const char* name) {
  std::ifstream in(std::string(MAN_SOURCE_DIR) + "/" + name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
  return text;
}

TEST(Cli, ManPageHasAnEntryForEveryCommandAndOption) {
  const std::string page = ManPage("tonestaff-cli.1.in");
  ASSERT_FALSE(page.empty());
  for (const auto& [name, options] : CommandsOfHelp()) {
    // An entry is a tagged paragraph whose tag starts with the command.
    std::size_t from = std::string::npos;
    for (const std::string& tag : {".TP\n.BI " + name + " ", ".TP\n.BR " + name + " ", ".TP\n.B " + name + "\n"}) {
      from = std::min(from, page.find(tag));
    }
    EXPECT_NE(from, std::string::npos) << "no entry for " << name;
    const std::size_t to = page.find("\n.RE", from);
    for (const std::string& option : options) {
      const std::size_t at = page.find(option, from);
      EXPECT_TRUE(from != std::string::npos && at != std::string::npos && at < to) << name << " " << option;
    }
  }
  for (const char* common : {"--tables", "--standard", "--help", "--version"}) {
    EXPECT_NE(page.find(common), std::string::npos) << common;
  }
}

TEST(Cli, ManPagesHaveNoWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"tonestaff-cli.1.in", "tonestaff.1.in"}) {
    TempDir dir;
    const std::string err = (dir.path() / "err").string();
    // The pages hold Chinese examples: read them as UTF-8, as a user's locale would.
    const std::string cmd = "LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + Quote(std::string(MAN_SOURCE_DIR) + "/" + page) +
                            " >/dev/null 2>" + Quote(err);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << page;
    EXPECT_EQ(dir.Read("err"), "") << page;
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

// The spoken-tone verbs on recordings made here: harmonic voices whose pitch
// follows Chao's tone letters in a range of 100 to 200 Hz, written at 44.1 kHz
// in stereo so that the rate conversion and the channel mix are used too.
namespace voice {

std::vector<float> Syllables(const std::vector<std::vector<double>>& letters, int rate) {
  std::vector<float> out(rate / 4, 0.0f);
  double phase = 0;
  for (const auto& levels : letters) {
    const int n = rate * 3 / 10;
    for (int i = 0; i < n; ++i) {
      const double u = double(i) / (n - 1) * (levels.size() - 1);
      const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(u), levels.size() - 2);
      const double level = levels[k] + (u - k) * (levels[k + 1] - levels[k]);
      const double f0 = 100 * std::exp2((level - 1) / 4);
      phase += 2 * M_PI * f0 / rate;
      double s = 0;
      for (int h = 1; h * f0 < 4000; ++h) s += std::sin(h * phase) / h;
      const double fade = std::min({1.0, i / (0.02 * rate), (n - 1 - i) / (0.02 * rate)});
      out.push_back(static_cast<float>(0.2 * fade * s));
    }
    out.insert(out.end(), rate / 4, 0.0f);
  }
  return out;
}

std::string Wav(const TempDir& dir, const std::string& name, const std::vector<std::vector<double>>& letters) {
  const std::vector<float> mono = Syllables(letters, 44100);
  std::vector<float> stereo;
  for (float s : mono) stereo.push_back(s), stereo.push_back(s);
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const std::string path = (dir.path() / name).string();
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  sf_writef_float(f, stereo.data(), static_cast<sf_count_t>(mono.size()));
  sf_close(f);
  return path;
}

TEST(CliVoice, TrackPrintsOneLinePerTenMilliseconds) {
  TempDir dir;
  const std::string wav = Wav(dir, "level.wav", {{3, 3}});  // 141.4 Hz
  const CliRun r = Cli({"track", wav});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  int n = 0, voiced = 0;
  while (std::getline(lines, line)) {
    double t = -1, f0 = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%lf", &t, &f0), 2) << line;
    EXPECT_NEAR(t, n * 0.01, 1e-9);
    if (t > 0.3 && t < 0.5) {
      EXPECT_NEAR(f0, 141.4, 1.5) << line;
    } else if (t < 0.2 || t > 0.6) {
      EXPECT_EQ(f0, 0) << line;
    }
    voiced += f0 > 0;
    ++n;
  }
  EXPECT_EQ(n, 80);  // 0.8 s
  EXPECT_NEAR(voiced, 30, 3);
}

TEST(CliVoice, CalibrateThenListenJudgesEachSyllable) {
  TempDir dir;
  const std::string cal = Wav(dir, "mamamama.wav", {{5, 5}, {3, 5}, {2, 1, 4}, {5, 1}});
  const std::string voiceFile = (dir.path() / "voice.json").string();
  const CliRun c = Cli({"calibrate", cal, "-o", voiceFile});
  ASSERT_EQ(c.status, 0) << c.err;
  const std::string json = dir.Read("voice.json");
  double low = 0, high = 0;
  ASSERT_EQ(std::sscanf(json.substr(json.find("\"high_hz\"")).c_str(), "\"high_hz\": %lf", &high), 1) << json;
  ASSERT_EQ(std::sscanf(json.substr(json.find("\"low_hz\"")).c_str(), "\"low_hz\": %lf", &low), 1) << json;
  EXPECT_NEAR(12 * std::log2(low / 100), 0, 1.0) << json;
  EXPECT_NEAR(12 * std::log2(high / 200), 0, 1.0) << json;

  // 你好 is said ní hǎo: the first third tone becomes a second.
  const std::string said = Wav(dir, "nihao.wav", {{3, 5}, {2, 1, 4}});
  const CliRun l = Cli({"listen", said, "--expect", "你好", "--voice", voiceFile, "--json"});
  ASSERT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(l.out.rfind(R"([{"char":"你",)", 0), 0u) << l.out;
  EXPECT_NE(l.out.find(R"("expected":2,"heard":2,"right":true)"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find(R"("char":"好")"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find(R"("expected":3,"heard":3,"right":true)"), std::string::npos) << l.out;

  // Said with the wrong tone, and one syllable short: the second is not heard.
  const std::string wrong = Wav(dir, "wrong.wav", {{5, 1}});
  const CliRun w = Cli({"listen", wrong, "--expect", "媽媽", "--voice", voiceFile});
  ASSERT_EQ(w.status, 0) << w.err;
  EXPECT_EQ(w.out.substr(0, w.out.find('\n')).rfind("媽\t1\t4\twrong\theard tone 4", 0), 0u) << w.out;
  EXPECT_NE(w.out.find("\t0\twrong\tno voice heard\n"), std::string::npos) << w.out;
}

TEST(CliVoice, BadCallsAndFilesAreReported) {
  TempDir dir;
  const std::string one = Wav(dir, "one.wav", {{5, 5}});
  const std::string silent = Wav(dir, "silent.wav", {});
  dir.Write("bad.json", "{\"low_hz\": 200, \"high_hz\": 100}");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"track", (dir.path() / "none.wav").string()}, 1, "none.wav"},
      {{"track", one, one}, 2, "one sound file"},
      {{"calibrate", one}, 2, "-o VOICE.json"},
      {{"calibrate", one, "-o", (dir.path() / "v.json").string()}, 1, "four syllables"},
      {{"listen", one}, 2, "--expect"},
      {{"listen", one, "--expect", "abc"}, 2, "no character with a reading"},
      {{"listen", silent, "--expect", "媽媽"}, 1, "no voice heard: check the microphone"},
      {{"calibrate", silent, "-o", (dir.path() / "v.json").string()}, 1, "no voice heard"},
      {{"listen", one, "--expect", "媽", "--voice", (dir.path() / "bad.json").string()}, 1, "bad.json"},
      {{"listen", (dir.path() / "bad.json").string(), "--expect", "媽"}, 1, "bad.json"},
      {{"render", "--voice", "v.json", "媽"}, 2, "--voice goes with --listen"},
  };
  for (const auto& c : cases) {
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.message << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// A picture of a judged recording is the call's alone: the learner's saved
// standard, history and voice file change nothing and are left as they were,
// and the call's own options are honoured.
TEST(CliVoice, RenderListenKeepsNoneOfTheLearnersState) {
  TempDir dir, config, data;
  std::filesystem::create_directories(config.path() / "tonestaff");
  std::filesystem::create_directories(data.path() / "tonestaff");
  const std::string learner = "[General]\nhistory=\\x4e2d\nstandard=cn\n";
  config.Write("tonestaff/learner.ini", learner);
  data.Write("tonestaff/voice.json", "{\"low_hz\": 60.0, \"high_hz\": 70.0}");
  const std::string said = Wav(dir, "laji.wav", {{5, 1}, {5, 1}});
  auto render = [&](const char* name, std::vector<std::string> options) {
    const std::string file = (dir.path() / name).string();
    std::vector<std::string> args = {"render", "--listen", said, "-o", file};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("垃圾");
    const CliRun r = Cli(args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return dir.Read(name);
  };
  const std::string clean = render("clean.png", {});
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const std::string withState = render("state.png", {});
  const std::string mainland = render("cn.png", {"--standard", "cn"});
  const std::string zhuyin = render("zhuyin.png", {"--zhuyin"});
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  ASSERT_GT(clean.size(), 100u);
  EXPECT_EQ(withState, clean) << "the saved mainland standard or voice file was used";
  EXPECT_NE(mainland, clean) << "--standard cn was ignored";
  EXPECT_NE(zhuyin, clean) << "--zhuyin was ignored";
  EXPECT_EQ(config.Read("tonestaff/learner.ini"), learner);
  EXPECT_EQ(data.Read("tonestaff/voice.json"), "{\"low_hz\": 60.0, \"high_hz\": 70.0}");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config.path() / "tonestaff"),
                          std::filesystem::directory_iterator()), 1) << "no other settings file was written";
}

}  // namespace voice
