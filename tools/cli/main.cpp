// tonestaff-cli: the engine and its tables on the command line. Each verb
// lives in its own file; this one parses the call and runs the verb.
#include <exception>
#include <iostream>
#include <vector>

#include "cli/options.h"
#include "cli/verbs.h"

#ifndef TONESTAFF_VERSION
#define TONESTAFF_VERSION "unknown"
#endif

using namespace tonestaff::cli;

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<Verb> verbs = {ShowVerb(), AnnotateVerb(),  BuildTablesVerb(), RenderVerb(), WorksheetVerb(),
                                   SayVerb(),  TrackVerb(),     CalibrateVerb(),   ListenVerb()};
  try {
    const Invocation inv = Parse(verbs, std::span<char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (inv.help) {
      std::cout << UsageText(verbs);
      return 0;
    }
    if (inv.version) {
      std::cout << "tonestaff-cli " TONESTAFF_VERSION "\n";
      return 0;
    }
    return inv.verb->run(inv);
  } catch (const UsageError& e) {
    std::cerr << "tonestaff-cli: " << e.what() << "\nTry 'tonestaff-cli --help'.\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "tonestaff-cli: " << e.what() << "\n";
    return 1;
  }
}
