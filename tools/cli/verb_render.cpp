// SPDX-License-Identifier: GPL-3.0-or-later
// render TEXT... [-o FILE.png]: the window as a picture, drawn by the window
// program itself, so that this tool needs no GUI library.
#include "cli/common.h"
#include "cli/verbs.h"

namespace tonestaff::cli {

namespace {

int Render(const Invocation& inv) {
  if (inv.operands.empty()) throw UsageError("render needs the text to show");
  const auto wav = inv.Value("--listen");
  if (inv.Value("--voice") && !wav) throw UsageError("--voice goes with --listen");
  // The picture's files first: the client area alone, or the whole window
  // with the recording judged.
  std::vector<std::string> args;
  if (wav) {
    args = {"--render-judged", inv.Value("-o").value_or("tonestaff.png"), *wav, inv.Value("--voice").value_or("")};
  } else {
    args = {"--render", inv.Value("-o").value_or("tonestaff.png")};
  }
  // Views beyond the default picture; without them the window is drawn as
  // it looks after Enter, unchanged.
  for (const char* flag : {"--zhuyin", "--s2t"}) {
    if (inv.Flag(flag)) args.emplace_back(flag);
  }
  if (const auto page = inv.Value("--page")) {
    char* end = nullptr;
    const long n = std::strtol(page->c_str(), &end, 10);
    if (page->empty() || *end != '\0' || n < 1 || n > 100000) throw UsageError("--page needs a page number from 1");
    args.insert(args.end(), {"--page", *page});
  }
  AppendRefinerArgs(inv, args);
  args.insert(args.end(), {"--standard", std::string(StandardName(inv.ReadingStandard())), "--"});
  args.insert(args.end(), inv.operands.begin(), inv.operands.end());
  ExecWindowProgram(args);
}

}  // namespace

const Verb& RenderVerb() {
  static const Verb verb{
      "render",
      "render [OPTIONS] [--] TEXT...",
      "                         Draw the whole window after TEXT is entered into a PNG\n"
      "                         picture, without a display. By default the client area\n"
      "                         is drawn exactly as the window shows it after Enter;\n"
      "                         the options below ask for more.\n",
      {{"-o", "FILE", "The picture's file name (default tonestaff.png)."},
       {"--zhuyin", "", "The strip in Zhuyin instead of pinyin."},
       {"--page", "N", "Show the N-th six characters of the line (Page Down N-1 times)."},
       S2TOption(),
       {"--listen", "FILE.wav", "Judge this recording of the page shown and draw the whole\n"
                                "                         window with its contours and verdicts. The learner's\n"
                                "                         history, settings and voice file are neither read nor\n"
                                "                         written."},
       {"--voice", "VOICE.json", "With --listen: the speaker's range from calibrate."}},
      &Render,
      kStandardOption | kWordsOption | kNoContextOption};  // the window program draws with the compiled-in tables
  return verb;
}

}  // namespace tonestaff::cli
