// What several verbs of tonestaff-cli share.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/options.h"
#include "engine/tables.h"

namespace tonestaff::cli {

// The tables a call asks for: --tables DIR, else the compiled-in tables of
// its --standard. Warns on standard error about ignored rows.
const Tables& TablesOf(const Invocation& inv);

// The operands joined by single spaces, as one typed line.
std::string JoinOperands(const std::vector<std::string>& operands);

// The window program `tonestaff`, beside this program or in the build tree.
// Throws when there is none.
std::filesystem::path WindowProgram();

// Runs the window program with `args` in place of this process, offscreen
// unless QT_QPA_PLATFORM says otherwise. Throws when it cannot be run.
[[noreturn]] void ExecWindowProgram(const std::vector<std::string>& args);

}  // namespace tonestaff::cli
