// build-tables [DIR]: the table builder on DIR.
#include <filesystem>
#include <iostream>

#include "cli/verbs.h"
#include "engine/builder.h"

namespace tonestaff::cli {

namespace {

int BuildTablesCommand(const Invocation& inv) {
  if (inv.operands.size() > 1) throw UsageError("build-tables takes at most one directory");
  const std::filesystem::path dir = inv.operands.empty() ? "." : inv.operands.front();
  BuildTables(dir);
  std::cerr << "tonestaff-cli: wrote single.txt, sl_danzi.txt, multi_sort.txt and czlists.txt in " << dir.string()
            << "\n";
  return 0;
}

}  // namespace

const Verb& BuildTablesVerb() {
  static const Verb verb{
      "build-tables",
      "build-tables [DIR]",
      "                         Run the table builder on DIR (default: the current\n"
      "                         directory): reads cizu.txt and danzi.txt (Big5), writes\n"
      "                         single.txt, sl_danzi.txt, multi_sort.txt, czlists.txt.\n",
      {},
      &BuildTablesCommand};
  return verb;
}

}  // namespace tonestaff::cli
