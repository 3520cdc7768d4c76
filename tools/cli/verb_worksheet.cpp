// SPDX-License-Identifier: GPL-3.0-or-later
// worksheet FILE|- -o OUT.pdf: a whole text as printable pages, laid out and
// drawn by the window program, so that this tool needs no GUI library.
#include "cli/common.h"
#include "cli/verbs.h"

namespace tonestaff::cli {

namespace {

// Worksheet checks its operand and options itself, then hands them on as arguments to the window
// program, which lays out and writes the PDF.
int Worksheet(const Invocation& inv) {
  // A single "-" operand stands for standard input and is passed on unchanged.
  if (inv.operands.size() != 1) throw UsageError("worksheet takes one input file (or - for standard input)");
  const auto output = inv.Value("-o");
  if (!output) throw UsageError("worksheet needs -o OUT.pdf");
  // Paper defaults to a4 and size to medium. Any other value is refused here, before the window
  // program is started.
  const auto paper = inv.Value("--paper").value_or("a4");
  if (paper != "a4" && paper != "letter") throw UsageError("--paper takes a4 or letter");
  const auto size = inv.Value("--size").value_or("medium");
  if (size != "small" && size != "medium" && size != "large") throw UsageError("--size takes small, medium or large");
  // The output file follows --worksheet directly. The reading standard is always passed, by its
  // name from StandardName.
  std::vector<std::string> args = {"--worksheet", *output, "--paper", paper, "--size", size, "--standard",
                                   std::string(StandardName(inv.ReadingStandard()))};
  // The three boolean flags are forwarded only when they are set; the window program receives no
  // explicit off value.
  if (inv.Flag("--practice")) args.emplace_back("--practice");
  if (inv.Flag("--spoken")) args.emplace_back("--spoken");
  if (inv.Flag("--zhuyin")) args.emplace_back("--zhuyin");
  // --title is forwarded only when given. Per the help text, the window program otherwise uses the
  // file name.
  if (const auto title = inv.Value("--title")) args.insert(args.end(), {"--title", *title});
  // The refiner's arguments are added before the "--" that ends the options.
  AppendRefinerArgs(inv, args);
  // The file name comes last, after "--", so a name beginning with "-" (or "-" itself) is not
  // taken for an option.
  args.insert(args.end(), {"--", inv.operands.front()});
  ExecWindowProgram(args);
}

}  // namespace

const Verb& WorksheetVerb() {
  static const Verb verb{
      "worksheet",
      "worksheet [OPTIONS] [--] FILE|- -o OUT.pdf",
      "                         A worksheet for the whole text of FILE (standard input\n"
      "                         for -) as a PDF: every line in rows of slots as wide as\n"
      "                         the page, drawn as the window draws them, with a title\n"
      "                         line, the date and page numbers. Rows break between\n"
      "                         words. Characters that are not read (punctuation, Latin\n"
      "                         letters) keep their place as small marks. A line that is\n"
      "                         not UTF-8 is named (FILE:LINE) and left out, and the exit\n"
      "                         status is 1. A long text shows its progress on standard\n"
      "                         error.\n",
      {{"-o", "FILE", "The PDF's file name (required)."},
       {"--practice", "", "Empty strips with writing lines, empty staffs, an answer key."},
       {"--zhuyin", "", "The strips in Zhuyin instead of pinyin, the key too."},
       {"--spoken", "", "Show the tones as they are said (一, 不 and third-tone changes)."},
       {"--title", "TEXT", "The title line (default: the file name)."},
       {"--paper", "SIZE", "a4 (default) or letter, portrait."},
       {"--size", "SIZE", "small, medium (default) or large (the window's own size)."}},
      &Worksheet,
      kStandardOption | kWordsOption | kNoContextOption};  // the window program lays it out with the compiled-in tables
  return verb;
}

}  // namespace tonestaff::cli
