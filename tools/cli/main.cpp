// SPDX-License-Identifier: GPL-3.0-or-later
// tonestaff-cli: the engine and its tables on the command line. Each verb
// lives in its own file; this one parses the call and runs the verb.
//
// Built twice from the same sources: tonestaff-cli, light (TONESTAFF_CLI_LIGHT),
// links the engine alone and runs show, annotate, build-tables and the verbs
// the window program draws (render, worksheet); every other call, --help and
// --s2t go whole to tonestaff-cli-full, which has every verb. A user calls
// tonestaff-cli for all of them.
#include <algorithm>
#include <exception>
#include <span>
#include <string_view>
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

#ifdef TONESTAFF_CLI_LIGHT
namespace {

// A call the full program answers: a verb this one lacks (or none, or an
// unknown word: the full program names it), --help, or --s2t.
bool HandsOver(std::span<const Verb> verbs, std::span<char* const> args) {
  const Verb* verb = nullptr;
  bool literal = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    if (literal || word == "-" || !word.starts_with('-')) {
      if (!verb) {
        const auto it = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == word; });
        if (it == verbs.end()) return true;
        verb = &*it;
      }
      continue;
    }
    if (word == "--") {
      literal = true;
      continue;
    }
    if (word == "-h" || word == "--help" || word == "--s2t") return true;
    // An option's value is not a verb (--standard cn show ...).
    const std::string_view name = word.substr(0, word.find('='));
    const auto takesValue = [&](std::span<const OptionSpec> known) {
      return std::any_of(known.begin(), known.end(), [&](const OptionSpec& o) { return o.name == name && !o.value.empty(); });
    };
    if (name.size() == word.size() && (takesValue(CommonOptions()) || (verb && takesValue(verb->options)))) ++i;
  }
  // --version alone is answered here; no verb at all, there.
  return !verb && std::none_of(args.begin(), args.end(), [](std::string_view w) { return w == "--version"; });
}

}  // namespace
#endif

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::span<char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
  RememberArguments(args);
#ifdef TONESTAFF_CLI_LIGHT
  const std::vector<Verb> verbs = {ShowVerb(), AnnotateVerb(), BuildTablesVerb(), RenderVerb(), WorksheetVerb()};
#else
  const std::vector<Verb> verbs = {ShowVerb(), AnnotateVerb(),  BuildTablesVerb(), RenderVerb(), WorksheetVerb(),
                                   SayVerb(),  TrackVerb(),     CalibrateVerb(),   ListenVerb(),
                                   ProgressVerb()};
#endif
  std::optional<Invocation> inv;
  int status = 0;
  try {
#ifdef TONESTAFF_CLI_LIGHT
    if (HandsOver(verbs, args)) ExecFullProgram();
#endif
    inv = Parse(verbs, args);
    if (inv->help) {
      Print(inv->verb ? VerbUsageText(*inv->verb) : UsageText(verbs));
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
