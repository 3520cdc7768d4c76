// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/options.h"

#include <algorithm>

namespace tonestaff::cli {

namespace {

// In the order of the CommonOption bits.
constexpr OptionSpec kCommon[] = {
    {"--tables", "DIR", "Use sl_danzi.txt, czlists.txt and multi_sort.txt of DIR instead of the compiled-in tables."},
    {"--standard", "tw|cn", "The reading standard: tw, Taiwan's (the default), or cn, the mainland's."},
    {"--words", "FILE", "A word list of your own (words.txt format) read before the tables' words;\n"
                        "                         the user's default list is never read here."},
    {"--no-context", "", "Leave out the context rules: the walk's readings as they are."},
    {"--context-rules", "FILE", "Context rules from FILE instead of the compiled-in ones."},
};

// A linear search that returns the first spec with that exact name, or null.
const OptionSpec* FindOption(std::span<const OptionSpec> known, std::string_view name) {
  auto it = std::find_if(known.begin(), known.end(), [&](const OptionSpec& s) { return s.name == name; });
  return it == known.end() ? nullptr : &*it;
}

// A lone "-" is an operand, not an option.
bool LooksLikeOption(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

}  // namespace

std::span<const OptionSpec> CommonOptions() { return kCommon; }

std::optional<std::string> Invocation::Value(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// Taiwan is the default. An unknown name throws a UsageError at every call that reads it.
Standard Invocation::ReadingStandard() const {
  const auto name = Value("--standard");
  if (!name) return Standard::Taiwan;
  const auto standard = ParseStandard(*name);
  if (!standard) throw UsageError("--standard takes tw or cn, not '" + *name + "'");
  return *standard;
}

Invocation Parse(std::span<const Verb> verbs, std::span<char* const> args) {
  Invocation inv;
  bool literal = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view word = args[i];
    // After "--", every word is a verb or an operand, even one starting with "-". The first such
    // word must name a verb.
    if (literal || !LooksLikeOption(word)) {
      if (inv.verb == nullptr) {
        auto it = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == word; });
        if (it == verbs.end()) throw UsageError("unknown command '" + std::string(word) + "'");
        inv.verb = &*it;
      } else {
        inv.operands.emplace_back(word);
      }
      continue;
    }
    if (word == "--") {
      literal = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      inv.help = true;
      continue;
    }
    // --version counts only before a verb. After one, it is looked up like any other option and is
    // unknown unless that verb defines it.
    if (word == "--version" && inv.verb == nullptr) {
      inv.version = true;
      continue;
    }
    const auto eq = word.find('=');
    const std::string_view name = word.substr(0, eq);
    // Common options are searched first, so they hide a verb option with the same name. Before the
    // verb, only common options are known.
    const OptionSpec* option = FindOption(CommonOptions(), name);
    if (!option && inv.verb) option = FindOption(inv.verb->options, name);
    if (!option) {
      throw UsageError("unknown option '" + std::string(name) + "'" +
                       (inv.verb ? " for " + std::string(inv.verb->name) : std::string()));
    }
    std::string value;
    // A flag given "=value" is refused. Otherwise the value is what follows the first "=", or the
    // whole next argument, even one starting with "-". For example, "--standard=cn" and
    // "--standard cn" both give "cn".
    if (option->value.empty()) {
      if (eq != std::string_view::npos) throw UsageError(std::string(name) + " takes no value");
    } else if (eq != std::string_view::npos) {
      value = word.substr(eq + 1);
    } else {
      if (i + 1 >= args.size()) throw UsageError(std::string(name) + " needs " + std::string(option->value));
      value = args[++i];
    }
    // A repeated option keeps its last value.
    inv.values_[std::string(name)] = std::move(value);
  }
  // A call without a verb is allowed only for help or version.
  if (!inv.verb && !inv.help && !inv.version) throw UsageError("no command given");
  if (inv.verb) {
    for (std::size_t bit = 0; bit < std::size(kCommon); ++bit) {
      // Bit i of the verb's common mask allows kCommon[i]. For example, a verb without bit 0
      // refuses --tables.
      if (!(inv.verb->common & (1u << bit)) && inv.values_.count(std::string(kCommon[bit].name)) > 0) {
        throw UsageError(std::string(inv.verb->name) + " does not take " + std::string(kCommon[bit].name));
      }
    }
  }
  // The result is dropped; the call is made only so that a bad --standard throws now.
  if (inv.verb) inv.ReadingStandard();  // a bad standard is a usage error before any work
  return inv;
}

namespace {

void AppendOption(std::string& out, const OptionSpec& o, std::string_view indent = "  ") {
  std::string head = std::string(indent) + std::string(o.name);
  if (!o.value.empty()) head += " " + std::string(o.value);
  out += head;
  // Help text starts at column 25. A longer head puts it on the next line, indented 25. For
  // example, "  --tables DIR" is 14 characters, so 11 spaces follow.
  out += head.size() < 25 ? std::string(25 - head.size(), ' ') : "\n" + std::string(25, ' ');
  out += o.help;
  out += '\n';
}

// A verb's synopsis, what it does and its own options.
void AppendVerb(std::string& out, const Verb& v) {
  // The verb's help is appended as it is and brings its own line ends.
  out += "  " + std::string(v.synopsis) + "\n" + std::string(v.help);
  for (const OptionSpec& o : v.options) AppendOption(out, o, "    ");
}

// The common options (each with the commands that take it, or only those
// `verb` takes), --help (and --version, which comes without a command), and
// the exit status.
void AppendCommonPart(std::string& out, std::span<const Verb> verbs, const Verb* verb) {
  out += verb ? "Options this command also takes:\n" : "Options several commands take:\n";
  for (std::size_t bit = 0; bit < std::size(kCommon); ++bit) {
    if (verb) {
      // For one verb, only the common options it takes are listed, without a "Taken by" line.
      if (verb->common & (1u << bit)) AppendOption(out, kCommon[bit]);
      continue;
    }
    AppendOption(out, kCommon[bit]);
    std::string takers;
    for (const Verb& v : verbs) {
      // The verbs are listed in their given order, separated by commas; the list is empty when no
      // verb takes the option.
      if (v.common & (1u << bit)) takers += (takers.empty() ? "" : ", ") + std::string(v.name);
    }
    out += std::string(25, ' ') + "Taken by: " + takers + ".\n";
  }
  out += "  -h, --help               This text.\n";
  // --version is listed only in the general text, since Parse accepts it only before a verb.
  if (!verb) out += "  --version                The program's version.\n";
  out +=
      "\nExit status: 0 on success, 1 on an error (the message goes to standard error),\n"
      "2 on a usage error (an option the command does not take is named).\n";
}

}  // namespace

std::string UsageText(std::span<const Verb> verbs) {
  std::string out =
      "Usage: tonestaff-cli COMMAND [OPTIONS] [--] [ARGS...]\n\n"
      "Mandarin readings for Traditional Chinese text, from the tables compiled into\n"
      "the program. All text in and out is UTF-8. Options follow the command; \"--\"\n"
      "ends them, so that text starting with \"-\" can be given after it.\n\nCommands:\n";
  for (const Verb& v : verbs) {
    AppendVerb(out, v);
    out += '\n';
  }
  AppendCommonPart(out, verbs, nullptr);
  return out;
}

std::string VerbUsageText(const Verb& verb) {
  std::string out = "Usage: tonestaff-cli " + std::string(verb.synopsis) + "\n\n";
  AppendVerb(out, verb);
  out += '\n';
  // No verb list is passed, because the per-verb text shows no takers.
  AppendCommonPart(out, {}, &verb);
  out += "\n'tonestaff-cli --help' lists every command.\n";
  return out;
}

}  // namespace tonestaff::cli
