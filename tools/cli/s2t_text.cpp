// SPDX-License-Identifier: GPL-3.0-or-later
// --s2t with OpenCC, in the full program.
#include <stdexcept>

#include "cli/common.h"
#include "engine/text/s2t.h"

namespace tonestaff::cli {

std::string WithS2T(const Invocation& inv, std::string line) {
  if (!inv.Flag("--s2t")) return line;
  std::string error;
  const SimplifiedToTraditional* s2t = SharedS2T(&error);
  if (!s2t) throw std::runtime_error(error);
  return s2t->Convert(line);
}

}  // namespace tonestaff::cli
