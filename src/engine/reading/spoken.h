// SPDX-License-Identifier: GPL-3.0-or-later
// The tones actually said in running speech, and the pitch contour of each.
//
// The tables give each character the tone of its reading (the word table
// already picks the reading a word asks for). Said aloud, some of them change
// with their neighbours. SpokenTones applies those changes to a run of
// readings, in this order, each looking at the tones as the tables give them:
//
//  1. 一 (yi): yí before a fourth tone, yì before a first, second or third
//     tone, yī where it is said whole: before a pause or at the end of the
//     run, after 第 (ordinals), next to a digit (十一, 一九四九, 一一), and
//     as the last character of the words 統一, 唯一, 萬一, 之一, 單一, 專一,
//     純一, 逐一, 劃一. Between two equal syllables (看一看) it is neutral.
//     A neutral syllable after it counts as the fourth tone it comes from
//     (一個 yí ge).
//  2. 不 (bu): bú before a fourth tone (不是 bú shì), neutral between two
//     equal syllables (好不好), bù everywhere else.
//  3. Third tones: in a chain of third tones not broken by a pause, a neutral
//     syllable or a syllable without a reading, every one but the last is
//     said as a second tone (你好 ní hǎo, 展覽館 zhán lán guǎn, 我也很好
//     wó yé hén hǎo). That is how a chain sounds said at an even pace; the
//     grouping a slower speaker gives a long chain by its grammar (小老虎
//     xiǎo láo hǔ) needs a parse the readings alone do not carry.
//
// A neutral syllable stays neutral; its pitch is set by the tone before it
// (SpokenContour). No other tone is changed.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/reading/lookup.h"

namespace tonestaff {

// The spoken tone of every reading of the run, in order: 0 (neutral) .. 4,
// or -1 where the reading has none (it is a pause for the rules above).
std::vector<int> SpokenTones(std::span<const ReadingResult> readings);

// The readings with the tone each is said with (SpokenTones of the whole
// run); a reading without a tone keeps -1. Everything that shows, says or
// judges spoken tones starts here, so that all of them agree on the run the
// changes look across.
std::vector<ReadingResult> WithSpokenTones(std::span<const ReadingResult> readings);

// A pitch contour on Chao's five levels (1 lowest .. 5 highest): the pitch at
// evenly spaced points through the syllable's voiced part.
struct ToneContour {
  std::array<double, 3> levels{};
  int points = 0;        // 2 or 3 of levels are used; 0 for no reading
  bool neutral = false;  // short and light
};

// The contour of syllable i of a run of spoken tones: 1 = 55, 2 = 35,
// 3 = 214 before a pause or at the end and 21 before another syllable,
// 4 = 51. A neutral syllable is level, placed by the tone before it: 2 after
// the first tone, 3 after the second, 4 after the third, 1 after the fourth,
// 3 at the start or after a pause.
ToneContour SpokenContour(std::span<const int> spokenTones, std::size_t i);

}  // namespace tonestaff
