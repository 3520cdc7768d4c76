// SPDX-License-Identifier: GPL-3.0-or-later
// A practice session picks up where the learner left off: the stored answers
// rebuild the scheduler's boxes and confusion matrix. No Qt here.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/practice/scheduler.h"
#include "progress/store.h"

namespace tonestaff::progress {

// Feeds the store's answers, oldest first, to `scheduler` (Scheduler::Record
// with the stored expected tones and right/wrong). Only answers of `drill`
// when it is not empty; all of them otherwise. A session that replays the
// same answers with the same seed and items then asks the same items as the
// one that stored them. Returns how many answers were replayed.
std::int64_t ReplayAnswers(const Store& store, Scheduler& scheduler, std::string_view drill = {});

// The history of the store's answers (of `drill` only, when it is not empty),
// made in one pass whatever the items: Scheduler(items, seed, history) is
// then in the state ReplayAnswers leaves a Scheduler(items, seed) in.
AnswerHistory ReadHistory(const Store& store, std::string_view drill = {});

}  // namespace tonestaff::progress
