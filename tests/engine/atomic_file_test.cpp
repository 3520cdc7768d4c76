// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/atomic_file.h"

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

}  // namespace
}  // namespace tonestaff
