// SPDX-License-Identifier: GPL-3.0-or-later
// A line said with the native recordings a NativePlan chose, the synthetic
// voice filling in the rest. No Qt here.
#pragma once

#include <span>

#include "engine/practice/native_voices.h"
#include "sound/sound.h"

namespace tonestaff::sound {

// The samples of a planned line: every recording as it is, and the synthetic
// voice (with the spoken contours of `line`) for the synthetic pieces, all at
// the rate of the first recording (the synthetic rate when there is none).
// A recording of another rate is resampled. `spans` has one entry per
// character of the line. Throws SoundError.
Sound SayNative(const NativeVoices& voices, const NativePlan& plan, std::span<const CharReading> line,
                VoiceRange range);

}  // namespace tonestaff::sound
