// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/common.h"

#include "engine/reading/refine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <memory>
#include <stdexcept>
#include <unistd.h>

#include "engine/text/cp950.h"
#include "engine/text/unicode.h"

namespace tonestaff::cli {

// Without --tables, the compiled-in tables of the call's standard are returned.
const Tables& TablesOf(const Invocation& inv) {
  const auto dir = inv.Value("--tables");
  if (!dir) return EmbeddedTables(inv.ReadingStandard());
  // These tables are loaded at the first call that has --tables and kept for the process. Later
  // calls return them whatever directory they name, and the warning is printed only once.
  static std::unique_ptr<const Tables> loaded;
  if (!loaded) {
    loaded = std::make_unique<const Tables>(Tables::FromDirectory(*dir));
    if (loaded->RejectedCizuRows() > 0) {
      std::cerr << "tonestaff-cli: warning: " << loaded->RejectedCizuRows()
                << " word rows without two \",\" separators are ignored\n";
    }
  }
  return *loaded;
}

// The refiner is built once and then returned at every later call.
const Refiner* RefinerOf(const Invocation& inv) {
  static std::unique_ptr<const Refiner> refiner;
  // The rules are kept static because the refiner holds a pointer to them, which must stay valid
  // as long as the refiner does.
  static std::unique_ptr<const ContextRules> rules;
  if (refiner) return refiner.get();
  // Prints each problem as "file:line: reason"; the rows are already skipped by the parser.
  const auto report = [](const std::string& file, const std::vector<WordListProblem>& problems) {
    for (const auto& p : problems) std::cerr << "tonestaff-cli: " << file << ":" << p.line << ": " << p.reason << '\n';
  };
  // This stays null when there is no --words.
  std::shared_ptr<const UserWords> words;
  if (const auto file = inv.Value("--words")) {
    std::vector<WordListProblem> problems;
    words = std::make_shared<const UserWords>(UserWords::Parse(ReadFile(*file), &problems));
    report(*file, problems);
  }
  // This stays null with --no-context. In that case --context-rules is never read.
  const ContextRules* chosen = nullptr;
  if (!inv.Flag("--no-context")) {
    if (const auto file = inv.Value("--context-rules")) {
      std::vector<WordListProblem> problems;
      rules = std::make_unique<const ContextRules>(ContextRules::Parse(ReadFile(*file), inv.ReadingStandard(), &problems));
      report(*file, problems);
      chosen = rules.get();
    } else {
      chosen = &EmbeddedContextRules(inv.ReadingStandard());
    }
  }
  // TablesOf may load the --tables directory here for the first time.
  refiner = std::make_unique<const Refiner>(TablesOf(inv), chosen, std::move(words));
  return refiner.get();
}

void AppendRefinerArgs(const Invocation& inv, std::vector<std::string>& args) {
  std::vector<std::string> options;
  // The path is made absolute against this process's current directory.
  if (const auto file = inv.Value("--words")) options.insert(options.end(), {"--words", std::filesystem::absolute(*file).string()});
  if (inv.Flag("--no-context")) options.emplace_back("--no-context");
  // Context rules cannot be handed on, so asking for them is a usage error.
  if (inv.Value("--context-rules")) throw UsageError("--context-rules is for the verbs that print readings");
  // The options go after args[0], or at the front when args is empty. For example, {M, x} with
  // --words f and --no-context becomes {M, --words, /abs/f, --no-context, x}.
  args.insert(args.begin() + (args.empty() ? 0 : 1), options.begin(), options.end());
}

std::string JoinOperands(const std::vector<std::string>& operands) {
  std::string line;
  for (const auto& a : operands) {
    // A space comes before every word but the first. No operands give "", and an empty first
    // operand leaves the next without a space.
    if (!line.empty()) line += ' ';
    line += a;
  }
  return line;
}

// The empty value field makes --s2t a flag.
OptionSpec S2TOption() {
  return {"--s2t", "", "Convert Simplified characters to Traditional (OpenCC s2twp) first."};
}

namespace {

// This program's own directory.
std::filesystem::path SelfDirectory() {
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running executable.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("cannot find this program's own path: " + ec.message());
  return self.parent_path();
}

std::filesystem::path FirstProgram(std::initializer_list<std::filesystem::path> candidates, const std::string& name) {
  for (const auto& candidate : candidates) {
    // The first candidate that the real user may execute wins, in list order.
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("cannot find the program " + name + " beside " + SelfDirectory().string());
}

[[noreturn]] void Exec(const std::filesystem::path& program, std::vector<std::string> all) {
  std::vector<char*> argv;
  // argv points into the strings of `all`, which live until execv. execv needs the null pointer at
  // the end.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // execv returns only when it fails.
  throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(errno));
}

}  // namespace

std::filesystem::path WindowProgram() {
  // The candidates are tried in order: beside this program, the build tree, ../../bin, then the
  // compile-time bin directory.
  const auto dir = SelfDirectory();
  // Installed, the window is in the programs' directory (the full command
  // line is in a directory of its own); in the build tree it is built in
  // src/mcmain.
  return FirstProgram({dir / "tonestaff", dir.parent_path() / "src/mcmain/tonestaff",
                       dir.parent_path().parent_path() / "bin/tonestaff",
                       std::filesystem::path(TONESTAFF_BIN_DIR) / "tonestaff"},
                      "tonestaff");
}

std::filesystem::path FullProgram() {
  const auto dir = SelfDirectory();
  // Beside it in the build tree; installed, in PREFIX/libexec/tonestaff
  // whatever the prefix the package or `cmake --install` chose.
  return FirstProgram({dir / "tonestaff-cli-full", dir.parent_path() / "libexec/tonestaff/tonestaff-cli-full",
                       std::filesystem::path(TONESTAFF_LIBEXEC_DIR) / "tonestaff-cli-full"},
                      "tonestaff-cli-full");
}

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}

}  // namespace

// The strings are copied, so they outlive any later change to argv.
void RememberArguments(std::span<char* const> args) { Arguments().assign(args.begin(), args.end()); }

void ExecFullProgram() {
  // Started by this program's name, the full program's messages carry it.
  std::vector<std::string> all = {"tonestaff-cli"};
  all.insert(all.end(), Arguments().begin(), Arguments().end());
  // exec replaces the process, so buffered text would be lost unless it is written first.
  FlushOutput();
  Exec(FullProgram(), std::move(all));
}

namespace {

std::string& OutputBuffer() {
  static std::string buffer;
  return buffer;
}

}  // namespace

void Print(std::string_view text) {
  std::string& buffer = OutputBuffer();
  buffer += text;
  // Text is written once 65536 bytes (1 << 16) have gathered.
  if (buffer.size() >= (1u << 16)) FlushOutput();
}

void FlushOutput() {
  std::string& buffer = OutputBuffer();
  // The view shrinks as each write, which may be partial, succeeds.
  std::string_view rest = buffer;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
    // A write interrupted by a signal is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO is reported. The buffer is cleared first so
      // that the flush in main's error path does not write the same text again.
      const int error = n < 0 ? errno : EIO;
      buffer.clear();
      throw std::runtime_error("cannot write standard output: " + Reason(error));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer.clear();
}

std::string Reason(int error) { return std::strerror(error); }

std::string MessageOf(const std::exception& error, const Invocation* inv) {
  // Where the tables came from: a --tables directory names its files.
  std::filesystem::path tablesDir;
  if (inv) {
    if (const auto dir = inv->Value("--tables")) tablesDir = *dir;
  }
  std::string message;
  // A conversion error that names a table is placed at its file and row. For example, table
  // czlists.txt at row 12 with --tables /t gives "/t/czlists.txt:12: ..."; without --tables it
  // gives "compiled-in czlists.txt:12: ...".
  if (const auto* e = dynamic_cast<const ConvertError*>(&error); e && !e->table().empty()) {
    const std::string file = tablesDir.empty() ? "compiled-in " + e->table() : (tablesDir / e->table()).string();
    message = file + ":" + std::to_string(e->row()) + ": " + e->what();
  } else if (const auto* f = dynamic_cast<const FileError*>(&error); f && !f->detail().empty()) {
    // A file error that has a detail uses that detail alone.
    message = f->detail();
  } else {
    message = error.what();
  }
  // Engine messages may quote table text, which is Big5.
  return IsValidUtf8(message) ? message : Cp950ToUtf8(message);
}

void ExecWindowProgram(const std::vector<std::string>& args) {
  const auto window = WindowProgram();
  // Started by this program's name, the window program's messages carry it.
  std::vector<std::string> all = {"tonestaff-cli"};
  all.insert(all.end(), args.begin(), args.end());
  // The offscreen platform is set only when the variable is unset, so a value the user gave is
  // kept.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Exec(window, std::move(all));
}

}  // namespace tonestaff::cli
