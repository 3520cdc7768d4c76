// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_util.h"

namespace tonestaff {
namespace {

using tonestaff::testing::TempDir;

std::set<std::string> Names(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  return names;
}

auto Text(std::string text) {
  return [text](std::ostream& out) { out << text; };
}

TEST(ReplaceFile, WritesTheWholeFileInPlaceOfTheEarlierOne) {
  TempDir dir;
  ReplaceFile(dir.path() / "a.txt", Text("first"));
  EXPECT_EQ(dir.Read("a.txt"), "first");
  ReplaceFile(dir.path() / "a.txt", Text("second\r\n"));
  EXPECT_EQ(dir.Read("a.txt"), "second\r\n");
  EXPECT_EQ(Names(dir), std::set<std::string>{"a.txt"});
}

// Whatever stops a replacement, the earlier files stand as they were and no
// temporary file is left.
TEST(ReplaceFiles, AFailureLeavesTheEarlierFilesWhole) {
  TempDir dir;
  dir.Write("a.txt", "earlier a");
  dir.Write("b.txt", "earlier b");
  auto fails = [](std::ostream& out) {
    out << "half";
    throw std::runtime_error("stopped");
  };
  EXPECT_THROW(ReplaceFile(dir.path() / "a.txt", fails), std::runtime_error);

  // The second file's place is taken by a directory: the first, already
  // renamed, is put back.
  std::filesystem::create_directory(dir.path() / "c");
  const FileToWrite set[] = {{dir.path() / "a.txt", Text("new a")}, {dir.path() / "c", Text("new c")}};
  try {
    ReplaceFiles(set);
    ADD_FAILURE() << "a directory was replaced";
  } catch (const ReplaceError& e) {
    EXPECT_EQ(e.file(), 1u);
    EXPECT_THAT(e.what(), ::testing::HasSubstr("cannot replace " + (dir.path() / "c").string() + ": "));
  }

  // A file that cannot be created: named with the system's reason.
  const FileToWrite nowhere[] = {{dir.path() / "b.txt", Text("new b")}, {dir.path() / "no" / "d.txt", Text("d")}};
  try {
    ReplaceFiles(nowhere);
    ADD_FAILURE() << "no such directory";
  } catch (const ReplaceError& e) {
    EXPECT_EQ(e.file(), 1u);
    EXPECT_THAT(e.what(), ::testing::HasSubstr((dir.path() / "no" / "d.txt").string()));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("No such file or directory"));
  }

  EXPECT_EQ(dir.Read("a.txt"), "earlier a");
  EXPECT_EQ(dir.Read("b.txt"), "earlier b");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a.txt", "b.txt", "c"}));
}

// Renaming over a device would put a file in its place: a device or FIFO is
// written where it stands, its errors are errors, and a link stays a link.
TEST(ReplaceFile, WritesADeviceOrFifoInPlaceAndFollowsALink) {
  ReplaceFile("/dev/null", Text("nothing"));
  try {
    ReplaceFile("/dev/full", Text(std::string(1 << 16, 'x')));
    ADD_FAILURE() << "a full device took the text";
  } catch (const ReplaceError& e) {
    EXPECT_STREQ(e.what(), "cannot write /dev/full: No space left on device");
  }
  struct stat st{};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  TempDir dir;
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // so that the writer's open does not wait
  ASSERT_GE(reader, 0);
  ReplaceFile(fifo, Text("through"));
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  EXPECT_STREQ(got, "through");
  ::close(reader);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));

  // A chain of two links, the last relative: the file at its end is replaced.
  dir.Write("real.txt", "earlier");
  std::filesystem::create_directory(dir.path() / "links");
  std::filesystem::create_symlink("../real.txt", dir.path() / "links" / "one");
  std::filesystem::create_symlink(dir.path() / "links" / "one", dir.path() / "two");
  ReplaceFile(dir.path() / "two", Text("new"));
  EXPECT_EQ(dir.Read("real.txt"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "two"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "links" / "one"));
  // A link to nothing yet: the file is made where it points.
  std::filesystem::create_symlink("made.txt", dir.path() / "dangling");
  ReplaceFile(dir.path() / "dangling", Text("made"));
  EXPECT_EQ(dir.Read("made.txt"), "made");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling"));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"dangling", "fifo", "links", "made.txt", "real.txt", "two"}));
}

// A writer that opens files by name gets the temporary file, or the device.
TEST(FileReplacement, NamesWhereToWriteAndPutsItInPlaceOnCommit) {
  TempDir dir;
  dir.Write("a.pdf", "earlier");
  {
    FileReplacement r(dir.path() / "a.pdf");
    EXPECT_FALSE(r.InPlace());
    EXPECT_NE(r.WritePath(), dir.path() / "a.pdf");
    std::ofstream(r.WritePath()) << "dropped";
  }  // no Commit: the earlier file stands, the temporary one is gone
  EXPECT_EQ(dir.Read("a.pdf"), "earlier");
  EXPECT_EQ(Names(dir), std::set<std::string>{"a.pdf"});
  {
    FileReplacement r(dir.path() / "a.pdf");
    std::ofstream(r.WritePath()) << "new";
    r.Commit();
  }
  EXPECT_EQ(dir.Read("a.pdf"), "new");
  EXPECT_EQ(Names(dir), std::set<std::string>{"a.pdf"});
  FileReplacement device("/dev/null");
  EXPECT_TRUE(device.InPlace());
  EXPECT_EQ(device.WritePath(), "/dev/null");
}

}  // namespace
}  // namespace tonestaff
