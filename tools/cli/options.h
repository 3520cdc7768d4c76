// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line parsing shared by every verb of tonestaff-cli.
//
// One rule for all: the first word that is not an option names the verb;
// after it, a word starting with "-" is an option the verb must know (a lone
// "-" is an operand: standard input), "--" ends the options, and every word
// after it is an operand, whatever it looks like. Options take their value as
// the next word or after "=" ("--standard=cn").
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reading/tables.h"

namespace tonestaff::cli {

// A wrong call: the message goes out with a hint to --help, exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::string_view name;   // "--marks", "-o"
  std::string_view value;  // placeholder of its value ("FILE"); empty for a flag
  std::string_view help;
};

class Invocation;

// The common options (CommonOptions) a verb takes, as bits: any other given
// to it is a usage error naming the option, never quietly ignored.
enum CommonOption : unsigned {
  kTablesOption = 1u << 0,
  kStandardOption = 1u << 1,
  kWordsOption = 1u << 2,
  kNoContextOption = 1u << 3,
  kContextRulesOption = 1u << 4,
};
// What a verb that makes readings honours: the user's words and the context stage.
inline constexpr unsigned kReadingOptions = kWordsOption | kNoContextOption | kContextRulesOption;
inline constexpr unsigned kEveryCommonOption = kTablesOption | kStandardOption | kReadingOptions;

struct Verb {
  std::string_view name;
  std::string_view synopsis;  // "show [OPTIONS] TEXT..."
  std::string_view help;      // what it does, indented for the usage text
  std::vector<OptionSpec> options;  // besides the common ones
  int (*run)(const Invocation&);
  unsigned common = kEveryCommonOption;  // CommonOption bits
};

// Options several verbs share; Verb::common says which a verb takes.
std::span<const OptionSpec> CommonOptions();

class Invocation {
 public:
  const Verb* verb = nullptr;  // none for --help and --version
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;

  bool Flag(std::string_view name) const { return values_.count(std::string(name)) > 0; }
  std::optional<std::string> Value(std::string_view name) const;
  // --standard, Taiwan when not given.
  Standard ReadingStandard() const;

 private:
  friend Invocation Parse(std::span<const Verb> verbs, std::span<char* const> args);
  std::map<std::string, std::string, std::less<>> values_;
};

// args without the program name. Throws UsageError.
Invocation Parse(std::span<const Verb> verbs, std::span<char* const> args);

// The usage text: the verbs, their options and the common ones.
std::string UsageText(std::span<const Verb> verbs);
// The usage text of one verb ("tonestaff-cli say --help"): its synopsis,
// its options and the common ones.
std::string VerbUsageText(const Verb& verb);

}  // namespace tonestaff::cli
