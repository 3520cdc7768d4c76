// SPDX-License-Identifier: GPL-3.0-or-later
// tonestaff-cli: the engine and its tables on the command line. Each verb
// lives in its own file; this one parses the call and runs the verb.
#include <exception>
#include <iostream>
#include <optional>
#include <vector>

#include "cli/common.h"

#include "cli/options.h"
#include "cli/verbs.h"

#ifndef TONESTAFF_VERSION
#define TONESTAFF_VERSION "unknown"
#endif

using namespace tonestaff::cli;

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<Verb> verbs = {ShowVerb(), AnnotateVerb(),  BuildTablesVerb(), RenderVerb(), WorksheetVerb(),
                                   SayVerb(),  TrackVerb(),     CalibrateVerb(),   ListenVerb(),
                                   ProgressVerb()};
  std::optional<Invocation> inv;
  int status = 0;
  try {
    inv = Parse(verbs, std::span<char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (inv->help) {
      Print(UsageText(verbs));
    } else if (inv->version) {
      Print("tonestaff-cli " TONESTAFF_VERSION "\n");
    } else {
      status = inv->verb->run(*inv);
    }
    // What a verb printed counts only once it is written.
    FlushOutput();
    return status;
  } catch (const UsageError& e) {
    std::cerr << "tonestaff-cli: " << e.what() << "\nTry 'tonestaff-cli --help'.\n";
    return 2;
  } catch (const std::exception& e) {
    // Whatever was done before the error is kept; a failed write is the error.
    try {
      FlushOutput();
    } catch (const std::exception& write) {
      std::cerr << "tonestaff-cli: " << write.what() << "\n";
    }
    std::cerr << "tonestaff-cli: " << MessageOf(e, inv ? &*inv : nullptr) << "\n";
    return 1;
  }
}
