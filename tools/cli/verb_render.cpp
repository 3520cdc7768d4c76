// render TEXT... [-o FILE.png]: the window as a picture, drawn by the window
// program itself, so that this tool needs no GUI library.
#include "cli/common.h"
#include "cli/verbs.h"

namespace tonestaff::cli {

namespace {

int Render(const Invocation& inv) {
  std::vector<std::string> args = {"--render", inv.Value("-o").value_or("tonestaff.png")};
  args.insert(args.end(), inv.operands.begin(), inv.operands.end());
  ExecWindowProgram(args);
}

}  // namespace

const Verb& RenderVerb() {
  static const Verb verb{
      "render",
      "render [OPTIONS] [--] TEXT...",
      "                         Draw the whole window after TEXT is entered into a PNG\n"
      "                         picture, without a display.\n",
      {{"-o", "FILE", "The picture's file name (default tonestaff.png)."}},
      &Render};
  return verb;
}

}  // namespace tonestaff::cli
