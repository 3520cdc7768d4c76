// SPDX-License-Identifier: GPL-3.0-or-later
// The judge's verdict parts in English words, for the command line (the
// window phrases the same parts with tr()).
#pragma once

#include <string>

#include "engine/listening/judge.h"

namespace tonestaff::cli {

// "tone 2", "neutral tone", or "heard tone 3: start higher and rise from the start".
std::string VerdictText(const HeardSyllable& h);

// What a refused calibration take sounded like, e.g. "heard tones 1 4 3 4".
std::string CalibrationRefusalText(const CalibrationCheck& check);

}  // namespace tonestaff::cli
