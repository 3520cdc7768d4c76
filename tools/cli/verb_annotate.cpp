// SPDX-License-Identifier: GPL-3.0-or-later
// annotate [FILE...]: a reading for every character of every line.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/reading/annotate.h"
#include "engine/text/cp950.h"
#include "engine/text/unicode.h"

namespace tonestaff::cli {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Annotates every line of one input. A line that is not valid UTF-8 is
// reported with its file and line, gives an empty output line so that the
// output stays aligned with the input, and the next line follows. Returns
// false when a line was not valid or the input could not be read.
bool AnnotateStream(std::istream& in, const std::string& name, LineAnnotator& annotator, const Invocation& inv) {
  bool ok = true;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string_view text = line;
    if (number == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    bool begun = false;
    try {
      if (inv.Flag("--s2t")) {
        if (!IsValidUtf8(text)) throw EncodingError("not valid UTF-8");
        line = WithS2T(inv, std::string(text));
        text = line;
      }
      annotator.AnnotateLine(text, [&begun](std::string_view piece) {
        begun = true;
        Print(piece);
      });
    } catch (const EncodingError&) {
      std::cerr << "tonestaff-cli: " << name << ":" << number << ": not valid UTF-8\n";
      ok = false;
    } catch (const ConvertError&) {
      // Bad tables end the run; the lines done so far stay whole.
      if (begun) Print("\n");
      throw;
    }
    Print("\n");
    // Each line goes out once nothing more waits to be read, so that a
    // reader on the other side of a pipe sees it at once.
    if (in.rdbuf()->in_avail() <= 0) FlushOutput();
  }
  if (in.bad()) {
    std::cerr << "tonestaff-cli: cannot read " << name << ": " << Reason(errno) << "\n";
    return false;
  }
  return ok;
}

int Annotate(const Invocation& inv) {
  if (inv.Flag("--marks") && inv.Flag("--zhuyin")) throw UsageError("--marks and --zhuyin cannot be combined");
  const Spelling spelling =
      inv.Flag("--zhuyin") ? Spelling::kZhuyin : inv.Flag("--marks") ? Spelling::kMarks : Spelling::kDigits;
  LineAnnotator annotator(TablesOf(inv), spelling, inv.Flag("--spoken"));
  annotator.SetRefiner(RefinerOf(inv));
  std::vector<std::string> inputs = inv.operands;
  if (inputs.empty()) inputs.push_back("-");
  bool ok = true;
  for (const auto& file : inputs) {
    if (file == "-") {
      ok = AnnotateStream(std::cin, "standard input", annotator, inv) && ok;
      continue;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
      std::cerr << "tonestaff-cli: cannot read " << file << ": " << Reason(EISDIR) << "\n";
      ok = false;
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "tonestaff-cli: cannot open " << file << ": " << Reason(errno) << "\n";
      ok = false;
      continue;
    }
    ok = AnnotateStream(in, file, annotator, inv) && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

const Verb& AnnotateVerb() {
  static const Verb verb{
      "annotate",
      "annotate [OPTIONS] [FILE...]",
      "                         For every input line (standard input when no FILE is\n"
      "                         given) print one line with one space-separated token\n"
      "                         per character: pinyin and tone digit 1-4, 5 for the\n"
      "                         neutral tone (\"hang2\", \"nv3\"), or \"-\" for a character\n"
      "                         without a reading or that is not Chinese. Words are\n"
      "                         found as the window finds them, over the whole line.\n"
      "                         \"-\" is standard input. A line that is not valid UTF-8\n"
      "                         is reported (FILE:LINE) and gives an empty line; the\n"
      "                         rest is still read, and the exit status is 1.\n"
      "                         With --s2t the tokens are those of the converted line.\n",
      {{"--marks", "", "Print tone-marked pinyin (\"bú shì shí wù\")."},
       {"--zhuyin", "", "Print Zhuyin with its tone mark (\"ㄅㄨˊ ㄕˋ ㄕˊ ㄨˋ\")."},
       {"--spoken", "",
        "Print the tones said in running speech: 一 and 不 before\n"
        "                         other tones, a third tone before a third tone\n"
        "                         (\"ni2 hao3\" for 你好, \"yi2 ding4\" for 一定)."},
       S2TOption()},
      &Annotate};
  return verb;
}

}  // namespace tonestaff::cli
