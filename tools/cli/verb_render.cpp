// render TEXT... [-o FILE.png]: the window as a picture, drawn by the window
// program itself, so that this tool needs no GUI library.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "cli/common.h"
#include "cli/verbs.h"

namespace tonestaff::cli {

namespace {

int Render(const Invocation& inv) {
  const auto window = WindowProgram();
  std::vector<std::string> args = {window.string(), "--render", inv.Value("-o").value_or("tonestaff.png")};
  if (const auto wav = inv.Value("--listen")) {
    // The whole window, with the recording's contours and verdicts.
    args = {window.string(), "--render-judged", args[2], *wav, inv.Value("--voice").value_or("")};
  } else if (inv.Value("--voice")) {
    throw UsageError("--voice goes with --listen");
  }
  args.insert(args.end(), inv.operands.begin(), inv.operands.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::execv(window.c_str(), argv.data());
  throw std::runtime_error("cannot run " + window.string() + ": " + std::strerror(errno));
}

}  // namespace

const Verb& RenderVerb() {
  static const Verb verb{
      "render",
      "render [OPTIONS] [--] TEXT...",
      "                         Draw the whole window after TEXT is entered into a PNG\n"
      "                         picture, without a display.\n",
      {{"-o", "FILE", "The picture's file name (default tonestaff.png)."},
       {"--listen", "FILE.wav", "Judge this recording of TEXT and draw the whole window\n"
                                "                         with its contours and verdicts."},
       {"--voice", "VOICE.json", "With --listen: the speaker's range from calibrate."}},
      &Render};
  return verb;
}

}  // namespace tonestaff::cli
