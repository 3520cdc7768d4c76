// SPDX-License-Identifier: GPL-3.0-or-later
// Judging spoken tones: a recording's pitch track is split into one voiced
// part per expected syllable, each part's contour is described in semitones
// relative to the speaker (shape, turning point, length, creak, height in
// the speaker's range, the tones expected beside it), and a small trained
// classifier (tone_weights.inc) names the tone heard. The expected tone of
// the syllable itself is never an input, so a wrong tone cannot be talked
// into a right one; only its neighbours' are, since inside words tones are
// said differently (a non-final tone 4 falls halfway, a tone 2 after a high
// tone rises less).
//
// API in short:
//   CheckRecording   is there a voice at all, and not far too much of it?
//   JudgeTones       one HeardSyllable per expected tone: heard tone, right,
//                    and ToneFix bits saying what to change (none when right)
//   CheckCalibration a calibration take: four tones 1-4 in order (one
//                    recording or several), refused with what was heard
//   ToneFeatureRows  the classifier's inputs, for its training script
// Phrasing is left to the callers (tr() in the window, English in the CLI).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/listening/pitch.h"

namespace tonestaff {

// The learner's own speaking range, from calibration (and what the judge
// learns from the learner's recordings): Chao level 1 at lowHz, 5 at highHz.
// The range the synthetic voice speaks in is sound::VoiceRange.
struct SpeakerRange {
  double lowHz = 0;
  double highHz = 0;
  bool Valid() const { return lowHz > 0 && highHz > lowHz * 1.12; }
};

// One point of a contour: time in seconds from the start of the recording,
// and a Chao level (1 low .. 5 high; may lie outside when the voice does).
struct LevelPoint {
  double timeS = 0;
  double level = 0;
};

// What a learner should change, as bits of HeardSyllable::fixes. A tone
// heard right gets none.
enum ToneFix : unsigned {
  kStartHigher = 1u << 0,
  kStartLower = 1u << 1,
  kRiseFromStart = 1u << 2,  // a tone 2 that dips or waits before rising
  kRiseMore = 1u << 3,
  kFallFurther = 1u << 4,
  kFallFromTop = 1u << 5,    // a tone 4 that starts too low or rises first
  kStayLevel = 1u << 6,      // a tone 1 that moves
  kGoLower = 1u << 7,        // a tone 3 that does not reach the bottom
  kDipThenRise = 1u << 8,    // a tone 3 said rising or level high
  kShorter = 1u << 9,        // a neutral tone said long
  kLowerAfter = 1u << 10,    // a neutral tone too high for the tone before
  kHigherAfter = 1u << 11,   // a neutral tone too low after tone 3
  kSayIt = 1u << 12,         // no voice was found for the syllable
};
inline constexpr int kToneFixCount = 13;

struct HeardSyllable {
  int expected = 0;   // 1..4, 0 for the neutral tone
  int heard = 0;      // 1..4; 0 for a neutral tone heard as one, or no pitch at all
  bool right = false;
  bool voiced = false;  // a voiced part was found for this syllable
  double startS = 0, endS = 0;
  std::vector<LevelPoint> contour;
  unsigned fixes = 0;  // ToneFix bits; 0 when right
};

// What a whole recording shows before any syllable is judged.
enum class RecordingProblem {
  kNone,
  kNoVoice,  // silence or noise: "no voice heard: check the microphone"
  kTooLong,  // far more voice than its syllables need: a warning
};
RecordingProblem CheckRecording(std::span<const PitchFrame> frames, std::size_t syllables);

// A calibration take: one recording (or several, one per syllable or word)
// of syllables in tones 1, 2, 3, 4 in that order, e.g. 媽 麻 馬 罵 or 他 麻 馬 罵.
// `tones` gives the expected tones of every syllable said (1-4 each, one
// list per recording), so words with tones 1-4 in order work too. Refused
// (no range, `heard` says what each syllable sounded like) when the four
// tones are not heard as four distinct shapes in order or the range is
// implausibly narrow.
struct CalibrationCheck {
  std::optional<SpeakerRange> range;
  std::optional<SpeakerRange> candidate;  // the range the take gives, even when refused
  std::vector<int> heard;  // the tone heard for each syllable, in order
  enum class Refusal { kNone, kNoVoice, kTooLong, kSyllables, kShapes, kNarrow } refusal = Refusal::kNone;
};
CalibrationCheck CheckCalibration(std::span<const std::vector<PitchFrame>> recordings,
                                  std::span<const std::vector<int>> tones);

// The voice range from one recording of 媽 麻 馬 罵 (ma1 ma2 ma3 ma4) in
// that order: CheckCalibration's range.
std::optional<SpeakerRange> Calibrate(std::span<const PitchFrame> frames);

// The classifier's inputs, one row per expected syllable that has a voiced
// part (others are left empty), computed exactly as JudgeTones does.
std::vector<std::vector<double>> ToneFeatureRows(std::span<const PitchFrame> frames,
                                                 std::span<const int> expected,
                                                 const std::optional<SpeakerRange>& range = std::nullopt);

// Judges a recording against the spoken tones expected (1..4, 0 neutral), one
// per syllable. Without a valid range, the range is guessed from the
// recording itself and heights count for less than shapes.
std::vector<HeardSyllable> JudgeTones(std::span<const PitchFrame> frames,
                                      std::span<const int> expected,
                                      const std::optional<SpeakerRange>& range = std::nullopt);

// The voice file: {"low_hz": 95.0, "high_hz": 160.0}, optionally with
// "learned": {"low_hz", "high_hz", "count"}, the range learned over the
// learner's recordings. Reading throws std::runtime_error on malformed text
// or an invalid range; files without "learned" still read.
struct VoiceFile {
  SpeakerRange range;
  SpeakerRange learned;   // invalid until recordings were learned from
  int learnedCount = 0;
};
std::string SpeakerRangeToJson(const SpeakerRange& range);
SpeakerRange SpeakerRangeFromJson(const std::string& text);
std::string VoiceFileToJson(const VoiceFile& file);
VoiceFile VoiceFileFromJson(const std::string& text);

// The range to judge with: the calibration, drawn towards what the
// learner's recordings showed once there are enough of them.
SpeakerRange RangeToUse(const VoiceFile& file);
// Adds one judged recording's range estimate (from its voiced frames) to
// the learned range; recordings too short to tell are left out.
void LearnRange(VoiceFile& file, std::span<const PitchFrame> frames);

}  // namespace tonestaff
