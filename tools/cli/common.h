// SPDX-License-Identifier: GPL-3.0-or-later
// What several verbs of tonestaff-cli share.
#pragma once

#include <exception>
#include <span>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "engine/reading/refine.h"
#include "engine/reading/tables.h"

namespace tonestaff::cli {

// The tables a call asks for: --tables DIR, else the compiled-in tables of
// its --standard. Warns on standard error about ignored rows.
const Tables& TablesOf(const Invocation& inv);

// The stage after the walk a call asks for: the compiled-in context rules of
// its standard (or --context-rules FILE; none with --no-context) and the
// words of --words FILE. Bad lines of either file are reported on standard
// error with file and line and skipped.
const Refiner* RefinerOf(const Invocation& inv);

// The same choice passed on to the window program, right after its mode
// option (args[0]): --words FILE (made absolute) and --no-context.
void AppendRefinerArgs(const Invocation& inv, std::vector<std::string>& args);

// The operands joined by single spaces, as one typed line.
std::string JoinOperands(const std::vector<std::string>& operands);

// The line in Traditional characters when the call asks for --s2t
// (Simplified to Traditional with OpenCC, Taiwan forms); else unchanged.
// The light program hands a call with --s2t to the full one before any
// verb runs (s2t_text.cpp, handoff.cpp).
std::string WithS2T(const Invocation& inv, std::string line);
// The --s2t option as the verbs that take text list it.
OptionSpec S2TOption();

// The window program `tonestaff`, beside this program or in the build tree.
// Throws when there is none.
std::filesystem::path WindowProgram();

// The command line with every verb (sound, OpenCC), which the light
// tonestaff-cli hands the heavy calls to: beside this program or in its
// libexec directory. Throws when there is none.
std::filesystem::path FullProgram();
// The call's arguments (without the program name), kept by main for a hand-over.
void RememberArguments(std::span<char* const> args);
// Runs the full program with the call's arguments in place of this process.
// Throws when it cannot be run.
[[noreturn]] void ExecFullProgram();

// Standard output. Text is kept until FlushOutput or until enough has
// gathered, then written with write(2), so that a failed write is seen:
// both throw std::runtime_error "cannot write standard output: <reason>".
// A closed pipe ends the program by SIGPIPE, as usual.
void Print(std::string_view text);
void FlushOutput();

// The system's reason for an error number, as one line of text.
std::string Reason(int error);

// The message an error from the engine gives on the command line: the files
// it names with their directory and row, and every text in UTF-8.
std::string MessageOf(const std::exception& error, const Invocation* inv);

// Runs the window program with `args` in place of this process, offscreen
// unless QT_QPA_PLATFORM says otherwise. Throws when it cannot be run.
[[noreturn]] void ExecWindowProgram(const std::vector<std::string>& args);

}  // namespace tonestaff::cli
