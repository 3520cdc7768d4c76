// SPDX-License-Identifier: GPL-3.0-or-later
// The light tonestaff-cli links the engine alone, so that show and annotate
// start as fast as a small C program. What needs OpenCC goes to the full
// program: main hands a call with --s2t over before its verb runs, and this
// is the same rule for any verb that asks on its own.
#include "cli/common.h"

namespace tonestaff::cli {

std::string WithS2T(const Invocation& inv, std::string line) {
  if (inv.Flag("--s2t")) ExecFullProgram();
  return line;
}

}  // namespace tonestaff::cli
