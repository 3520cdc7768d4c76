// SPDX-License-Identifier: GPL-3.0-or-later
// The verbs of tonestaff-cli, one source file each.
#pragma once

#include "cli/options.h"

namespace tonestaff::cli {

const Verb& ShowVerb();
const Verb& AnnotateVerb();
const Verb& BuildTablesVerb();
const Verb& RenderVerb();
const Verb& SayVerb();
const Verb& TrackVerb();
const Verb& CalibrateVerb();
const Verb& ListenVerb();
const Verb& WorksheetVerb();
const Verb& ProgressVerb();

}  // namespace tonestaff::cli
