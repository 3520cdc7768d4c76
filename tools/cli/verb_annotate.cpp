// annotate [FILE...]: a reading for every character of every line.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/common.h"
#include "cli/verbs.h"
#include "engine/annotate.h"
#include "engine/cp950.h"

namespace tonestaff::cli {

namespace {

int AnnotateStream(std::istream& in, const std::string& name, LineAnnotator& annotator, const Invocation& inv) {
  std::string line;
  std::size_t number = 0;
  std::string out;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      if (inv.Flag("--s2t")) {
        if (!IsValidUtf8(line)) throw EncodingError("not valid UTF-8");
        line = WithS2T(inv, std::move(line));
      }
      out += annotator.AnnotateLine(line);  // validates the line once
    } catch (const EncodingError&) {
      std::cout << out << std::flush;
      std::cerr << "tonestaff-cli: " << name << ":" << number << ": not valid UTF-8\n";
      return 1;
    }
    out += '\n';
    if (out.size() > (1u << 16)) {
      std::cout << out;
      out.clear();
    }
  }
  std::cout << out << std::flush;
  if (in.bad()) {
    std::cerr << "tonestaff-cli: " << name << ": read error\n";
    return 1;
  }
  return 0;
}

int Annotate(const Invocation& inv) {
  if (inv.Flag("--marks") && inv.Flag("--zhuyin")) throw UsageError("--marks and --zhuyin cannot be combined");
  const Spelling spelling =
      inv.Flag("--zhuyin") ? Spelling::kZhuyin : inv.Flag("--marks") ? Spelling::kMarks : Spelling::kDigits;
  LineAnnotator annotator(TablesOf(inv), spelling, inv.Flag("--spoken"));
  if (inv.operands.empty()) return AnnotateStream(std::cin, "standard input", annotator, inv);
  for (const auto& file : inv.operands) {
    std::ifstream in(file, std::ios::binary);
    if (!in || std::filesystem::is_directory(file)) {
      std::cerr << "tonestaff-cli: cannot open " << file << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    if (const int rc = AnnotateStream(in, file, annotator, inv); rc != 0) return rc;
  }
  return 0;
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
