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

// The line in Traditional characters when the call asks for --s2t
// (Simplified to Traditional with OpenCC, Taiwan forms); else unchanged.
std::string WithS2T(const Invocation& inv, std::string line);
// The --s2t option as the verbs that take text list it.
OptionSpec S2TOption();

// The window program `tonestaff`, beside this program or in the build tree.
// Throws when there is none.
std::filesystem::path WindowProgram();

// Runs the window program with `args` in place of this process, offscreen
// unless QT_QPA_PLATFORM says otherwise. Throws when it cannot be run.
[[noreturn]] void ExecWindowProgram(const std::vector<std::string>& args);

}  // namespace tonestaff::cli
