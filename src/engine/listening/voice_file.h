// SPDX-License-Identifier: GPL-3.0-or-later
// The voice file: the speaker's calibrated range, {"low_hz": 95.0,
// "high_hz": 160.0}, and the range learned over the learner's recordings
// (VoiceFile in judge.h). One reader and one writer for the window and the
// command line; the file is always replaced whole.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "engine/listening/judge.h"
#include "engine/listening/recording_analysis.h"

namespace tonestaff {

// A voice file that cannot be read or written: the message names the file
// and the reason.
class VoiceFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The voice file in `path`; nothing when there is no such file. Throws
// VoiceFileError when it cannot be read or does not hold a valid range.
std::optional<VoiceFile> ReadVoiceFile(const std::filesystem::path& path);

// Replaces `path` whole with `voice` (the directory is made when missing).
// Throws VoiceFileError; the earlier file then stands as it was.
void WriteVoiceFile(const std::filesystem::path& path, const VoiceFile& voice);
// A new calibration: the range alone, nothing learned yet.
inline void WriteVoiceFile(const std::filesystem::path& path, const SpeakerRange& range) {
  WriteVoiceFile(path, VoiceFile{range, {}, 0});
}

// Learns the speaker's range from one judged recording (LearnRange) into the
// voice file at `path`, which is read again and replaced whole: the one
// update behind `listen --learn` and the window's recordings, so that two
// recorders of one process never undo each other's count. Nothing is learned
// from a recording refused (no voice heard, or far more voice than the
// syllables need: another voice or noise), from one too short to tell, nor
// without a voice file (the range learned is kept beside a calibration). A
// calibration's own take is not given here: it sets the range anew. Gives
// the file written, or nothing when nothing was learned. Throws VoiceFileError.
std::optional<VoiceFile> LearnFromRecording(const std::filesystem::path& path, const RecordingAnalysis& analysis);

}  // namespace tonestaff
