// SPDX-License-Identifier: GPL-3.0-or-later
// build-tables [DIR]: the table builder on DIR.
#include <filesystem>
#include <iostream>

#include "cli/verbs.h"
#include "engine/reading/builder.h"

namespace tonestaff::cli {

namespace {

// Takes at most one operand, the directory, and runs BuildTables on it; nothing here catches what
// BuildTables throws, so its failures end the verb before any report is printed. Every message
// goes to standard error, so standard output stays empty, and the verb returns 0 whenever
// BuildTables returns.
int BuildTablesCommand(const Invocation& inv) {
  if (inv.operands.size() > 1) throw UsageError("build-tables takes at most one directory");
  // With no operand the directory is ".", so the tables are read from and written to the current
  // directory.
  const std::filesystem::path dir = inv.operands.empty() ? "." : inv.operands.front();
  const BuildReport report = BuildTables(dir);
  // Each count is printed only when nonzero, e.g. "skipped 3 of 120 rows of DIR/danzi.txt".
  if (report.skippedDanzi > 0) {
    std::cerr << "tonestaff-cli: skipped " << report.skippedDanzi << " of " << report.danziRows << " rows of "
              << (dir / "danzi.txt").string() << " that are not a character, a tone mark and pinyin\n";
  }
  if (report.skippedCizu > 0) {
    std::cerr << "tonestaff-cli: skipped " << report.skippedCizu << " of " << report.cizuRows << " rows of "
              << (dir / "cizu.txt").string() << " that are not a word and its syllables\n";
  }
  std::cerr << "tonestaff-cli: wrote single.txt, sl_danzi.txt, multi_sort.txt and czlists.txt in " << dir.string()
            << "\n";
  return 0;
}

}  // namespace

const Verb& BuildTablesVerb() {
  // The last field is 0, so this verb takes none of the common options; --tables or --standard
  // given to it is a usage error.
  static const Verb verb{
      "build-tables",
      "build-tables [DIR]",
      "                         Run the table builder on DIR (default: the current\n"
      "                         directory): reads cizu.txt and danzi.txt (Big5), writes\n"
      "                         single.txt, sl_danzi.txt, multi_sort.txt, czlists.txt.\n"
      "                         A line that is not Big5 text, or a file without one\n"
      "                         usable row, is an error (FILE:LINE); other rows that\n"
      "                         are not readings or words are skipped and counted.\n"
      "                         The four files are replaced together or not at all.\n",
      {},
      &BuildTablesCommand,
      0};
  return verb;
}

}  // namespace tonestaff::cli
