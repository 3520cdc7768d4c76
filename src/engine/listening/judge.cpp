// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/listening/judge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/listening/pitch_scale.h"
#include "engine/listening/statistics_p.h"

namespace tonestaff {
namespace {

constexpr double kActiveDb = 30;      // voiced frames this far below the loudest are background
constexpr int kBridgeFrames = 3;      // gaps this short inside a syllable are bridged
constexpr int kMinPartFrames = 5;     // a part shorter than 50 ms is no syllable
constexpr int kMinPieceFrames = 6;
constexpr int kMinPieceOfSyllable = 4;  // shorter voiced runs are left out when placing syllables    // a split leaves at least 60 ms on each side
constexpr double kWeakPart = 0.3;     // a part weaker than this share of the syllables' is background
constexpr double kFaintPart = 0.05;   // ... even when close to a syllable
constexpr int kApartFrames = 15;      // ... when this far from every other part
constexpr double kPitchBreakSt = 3.5;  // a jump this large between frames is another voice
// A calibration syllable is refused when its own tone is less likely than this.
constexpr double kCalibrationDoubt = 0.15;
constexpr double kTone1Lowest = -1;  // a tone 1 lies above Chao level 2 of a calibrated range
// A neutral tone longer than this share of the typical syllable. Natives
// make it shorter than the others, but the program's own voice says it
// about as long, and a learner copying that voice says nothing wrong.
constexpr double kNeutralLongest = 1.3;
// How much likelier the classifier's answer must be than the expected tone
// to be heard instead of it: learners mean the tone they are shown. At 3,
// a native's syllables and a learner's right words are called wrong less
// often, and the synthetic corpus's mispronounced syllables are still
// caught at 98.6 % (singles) and 100 % (words); at 8 too few of them are.
constexpr double kExpectedToneOdds = 3;
constexpr double kJumpFramesPerSt = 1.0;  // bridging a gap: a semitone off course weighs as a frame of it
constexpr int kPeakFrames = 8;             // a pitch peak is looked for over 80 ms either side
constexpr double kPeakSt = 1.5;            // ... rising and falling this much

struct Part {
  int begin = 0, end = 0;  // frames [begin, end)
};

using listening_detail::Median;
using listening_detail::Quantile;

// Energy of a part: the sum of its frames' power.
double Mass(std::span<const PitchFrame> frames, const Part& p) {
  double m = 0;
  for (int f = p.begin; f < p.end; ++f) m += std::pow(10.0, frames[f].rmsDb / 10);
  return m;
}

// The voiced runs of the recording, loud enough to be the speaker.
std::vector<Part> VoicedRuns(std::span<const PitchFrame> frames) {
  double loudest = -100;
  for (const auto& f : frames)
    if (f.f0Hz > 0) loudest = std::max(loudest, f.rmsDb);
  std::vector<Part> runs;
  int f = 0;
  const int n = static_cast<int>(frames.size());
  auto active = [&](int i) { return frames[i].f0Hz > 0 && frames[i].rmsDb > loudest - kActiveDb; };
  while (f < n) {
    if (!active(f)) {
      ++f;
      continue;
    }
    Part run{f, f + 1};
    int g = f + 1;
    // A run goes on while the pitch goes on: a jump ends it even without a
    // pause, so a voice in the background next to the speaker stays apart.
    auto continues = [&](int from, int to) {
      return std::abs(Semitones(frames[to].f0Hz) - Semitones(frames[from].f0Hz)) < kPitchBreakSt;
    };
    while (g < n) {
      if (active(g) && continues(g - 1, g)) {
        run.end = ++g;
        continue;
      }
      if (active(g)) break;
      int gap = g;
      while (gap < n && !active(gap) && gap - g < kBridgeFrames + 1) ++gap;
      if (gap < n && active(gap) && gap - g <= kBridgeFrames && continues(g - 1, gap)) {
        g = gap;
        continue;
      }
      break;
    }
    if (run.end - run.begin >= kMinPartFrames) runs.push_back(run);
    f = run.end;
  }
  return runs;
}

// Smoothed level, for finding the dips of loudness between syllables that
// are joined by a voiced consonant.
std::vector<double> SmoothedDb(std::span<const PitchFrame> frames) {
  std::vector<double> s(frames.size());
  const int n = static_cast<int>(frames.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    int count = 0;
    for (int j = std::max(0, i - 2); j <= std::min(n - 1, i + 2); ++j) sum += frames[j].rmsDb, ++count;
    s[i] = sum / count;
  }
  return s;
}

// Does the pitch rise into frame k and fall after it? One syllable hardly
// ever does that (tone 3 turns the other way), two joined ones often do:
// a tone 2 or 1 running into a tone 4.
bool IsPeak(std::span<const PitchFrame> frames, int k, const Part& p) {
  const int a = k - kPeakFrames, b = k + kPeakFrames;
  if (a < p.begin || b >= p.end || frames[a].f0Hz <= 0 || frames[b].f0Hz <= 0 || frames[k].f0Hz <= 0) return false;
  const double here = Semitones(frames[k].f0Hz);
  for (int f = a; f <= b; ++f)
    if (frames[f].f0Hz > 0 && Semitones(frames[f].f0Hz) > here + 0.3) return false;
  return here - Semitones(frames[a].f0Hz) >= kPeakSt && here - Semitones(frames[b].f0Hz) >= kPeakSt;
}

// How far, in semitones, the next part starts from where the pitch of the
// part before it was heading.
double JumpAcross(std::span<const PitchFrame> frames, const Part& left, const Part& right) {
  std::vector<std::pair<int, double>> tail;
  for (int f = std::max(left.begin, left.end - 6); f < left.end; ++f)
    if (frames[f].f0Hz > 0) tail.push_back({f, Semitones(frames[f].f0Hz)});
  int head = right.begin;
  while (head < right.end && frames[head].f0Hz <= 0) ++head;
  if (tail.empty() || head == right.end) return 0;
  double slope = 0;
  if (tail.size() >= 2) {
    slope = (tail.back().second - tail.front().second) / (tail.back().first - tail.front().first);
    slope = std::clamp(slope, -0.6, 0.6);  // semitones per frame
  }
  const double heading = tail.back().second + slope * (head - tail.back().first);
  // Creak often halves the pitch: a jump of an octave is no new syllable.
  const double raw = std::abs(Semitones(frames[head].f0Hz) - tail.back().second);
  if (std::abs(raw - 12) < 1) return 2 + std::abs(raw - 12);
  return std::abs(Semitones(frames[head].f0Hz) - heading);
}

// ---- Placing the syllables --------------------------------------------
//
// The voiced runs rarely match the syllables one to one: a voiced initial
// (m, n, l, r) joins two syllables into one run, a voiceless stretch or
// creak breaks one syllable in two. The borders are placed all at once:
// every gap between runs may be a border or be bridged (at the cost of how
// far the pitch jumps across it), and every clear dip inside a run may be
// a border (at a cost that falls with how clear it is). Of all ways to make
// exactly `count` parts, the cheapest wins, where a part much shorter or
// longer than the recording's typical syllable also costs: a 50 ms scrap
// is rarely a syllable, a part as long as two rarely one.

constexpr double kCutCost = 5;         // a border inside a run, less its clarity
constexpr double kDurationWeight = 6;  // per squared log of length over the typical
constexpr int kCutWindow = 15;         // a dip is measured against the loudness this near

// How clearly frame k of run p may part two syllables: the depth of the
// loudness dip there, plus a bonus for a break of voicing, a jump of pitch
// or a pitch peak.
double CutStrength(std::span<const PitchFrame> frames, const std::vector<double>& db, const Part& p, int k) {
  const int a = std::max(p.begin, k - kCutWindow), b = std::min(p.end, k + kCutWindow + 1);
  const double left = *std::max_element(db.begin() + a, db.begin() + k + 1);
  const double right = *std::max_element(db.begin() + k, db.begin() + b);
  double depth = std::min(left, right) - db[k];
  if (frames[k].f0Hz <= 0) depth += 3;
  else if (frames[k - 1].f0Hz > 0 && std::abs(Semitones(frames[k].f0Hz) - Semitones(frames[k - 1].f0Hz)) > 2.5)
    depth += 3;
  else if (IsPeak(frames, k, p)) depth += 3;
  return depth;
}

// The places inside a run that may be borders: the clearest dips, each at
// least a piece's length from the run's ends and from one another.
std::vector<std::pair<int, double>> CutsInside(std::span<const PitchFrame> frames, const std::vector<double>& db,
                                               const Part& p) {
  std::vector<std::pair<int, double>> all, kept;
  for (int k = p.begin + kMinPieceFrames; k <= p.end - kMinPieceFrames; ++k)
    all.push_back({k, CutStrength(frames, db, p, k)});
  std::sort(all.begin(), all.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  for (const auto& c : all) {
    if (c.second <= 0.5) break;
    if (std::all_of(kept.begin(), kept.end(), [&](const auto& o) { return std::abs(o.first - c.first) >= kMinPieceFrames; }))
      kept.push_back(c);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::vector<Part> PlaceBorders(std::span<const PitchFrame> frames, const std::vector<Part>& runs, std::size_t count) {
  const std::vector<double> db = SmoothedDb(frames);
  // Atoms: the runs cut at every candidate dip; border j lies after atom j.
  std::vector<Part> atoms;
  std::vector<double> useCost, bridgeCost;
  double weakest = std::numeric_limits<double>::max();
  {
    std::vector<double> masses;
    for (const Part& r : runs) masses.push_back(Mass(frames, r));
    std::vector<double> sorted = masses;
    std::sort(sorted.rbegin(), sorted.rend());
    weakest = kWeakPart * sorted[std::min(count, sorted.size()) - 1];
  }
  for (std::size_t r = 0; r < runs.size(); ++r) {
    int from = runs[r].begin;
    for (const auto& [at, strength] : CutsInside(frames, db, runs[r])) {
      atoms.push_back({from, at});
      useCost.push_back(kCutCost - strength);
      bridgeCost.push_back(0);
      from = at;
    }
    atoms.push_back({from, runs[r].end});
    if (r + 1 < runs.size()) {
      const int gap = runs[r + 1].begin - runs[r].end;
      double cost = gap + kJumpFramesPerSt * JumpAcross(frames, runs[r], runs[r + 1]);
      if (std::min(Mass(frames, runs[r]), Mass(frames, runs[r + 1])) < weakest) cost /= 2;
      useCost.push_back(0);
      bridgeCost.push_back(cost);
    }
  }
  const std::size_t m = atoms.size();
  if (m <= count) return atoms;
  const double typical = double(atoms.back().end - atoms.front().begin) / count;
  std::vector<double> bridged(m, 0);  // bridged[i]: sum of bridgeCost[0..i)
  for (std::size_t i = 1; i < m; ++i) bridged[i] = bridged[i - 1] + bridgeCost[i - 1];
  auto partCost = [&](std::size_t first, std::size_t last) {  // atoms first..last as one part
    const double x = std::log(double(atoms[last].end - atoms[first].begin) / typical);
    return bridged[last] - bridged[first] + kDurationWeight * x * x;
  };
  // best[n][e]: cheapest n+1 parts over atoms 0..e.
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> best(count, std::vector<double>(m, inf));
  std::vector<std::vector<std::size_t>> from(count, std::vector<std::size_t>(m, 0));
  for (std::size_t e = 0; e < m; ++e) best[0][e] = partCost(0, e);
  for (std::size_t n = 1; n < count; ++n)
    for (std::size_t e = n; e < m; ++e)
      for (std::size_t s = n; s <= e; ++s) {
        const double c = best[n - 1][s - 1] + useCost[s - 1] + partCost(s, e);
        if (c < best[n][e]) best[n][e] = c, from[n][e] = s;
      }
  std::vector<Part> parts(count);
  std::size_t e = m - 1;
  for (std::size_t n = count; n-- > 0;) {
    const std::size_t s = n ? from[n][e] : 0;
    parts[n] = {atoms[s].begin, atoms[e].end};
    if (n) e = s - 1;
  }
  return parts;
}

// Exactly `count` parts (fewer only when the voice is too short for them).
std::vector<Part> SplitIntoParts(std::span<const PitchFrame> frames, std::size_t count) {
  std::vector<Part> parts = VoicedRuns(frames);
  // A weak part far from the others is background (a cough, a voice
  // behind the speaker) as long as there are more parts than syllables.
  while (count > 0 && parts.size() > count) {
    std::vector<double> masses;
    for (const auto& p : parts) masses.push_back(Mass(frames, p));
    std::vector<double> sorted = masses;
    std::sort(sorted.rbegin(), sorted.rend());
    const double weakestKept = sorted[count - 1];
    const std::size_t weakest = std::min_element(masses.begin(), masses.end()) - masses.begin();
    int gap = std::numeric_limits<int>::max();
    if (weakest > 0) gap = std::min(gap, parts[weakest].begin - parts[weakest - 1].end);
    if (weakest + 1 < parts.size()) gap = std::min(gap, parts[weakest + 1].begin - parts[weakest].end);
    if (!(masses[weakest] < kWeakPart * weakestKept &&
          (gap > kApartFrames || masses[weakest] < kFaintPart * weakestKept)))
      break;
    parts.erase(parts.begin() + weakest);
  }
  if (count == 0 || parts.empty()) return parts;
  return PlaceBorders(frames, parts, count);
}

// Pitch of a part in semitones (frame index, value), without stray octave jumps.
std::vector<std::pair<int, double>> PartPitch(std::span<const PitchFrame> frames, const Part& p) {
  std::vector<std::pair<int, double>> pts;
  std::vector<double> st;
  for (int f = p.begin; f < p.end; ++f)
    if (frames[f].f0Hz > 0) pts.push_back({f, Semitones(frames[f].f0Hz)}), st.push_back(pts.back().second);
  const double m = Median(st);
  std::erase_if(pts, [&](const auto& q) { return std::abs(q.second - m) > 9; });
  return pts;
}

// ---- Features -----------------------------------------------------------

constexpr int kShapePoints = 7;
constexpr int kFeatureCount = 36;

// The range features are measured against, in semitones: its centre and
// its span (Chao 1 to 5).
struct Scale {
  double centre = 0, span = 9;
  double Level(double st) const { return 4 * (st - centre) / span; }  // -2..2 inside the range
};

// The range of a recording from its own voice: the spread of its pitch
// when it holds several syllables; a single syllable only gives its height.
Scale EstimatedScale(std::span<const PitchFrame> frames, const std::vector<Part>& parts) {
  std::vector<double> all;
  for (const auto& p : parts)
    for (const auto& [f, v] : PartPitch(frames, p)) all.push_back(v);
  if (all.empty()) return {};
  const double lo = Quantile(all, 0.05), hi = Quantile(all, 0.95);
  return {(lo + hi) / 2, std::max(hi - lo, 8.0)};
}

Scale ScaleOf(const SpeakerRange& r) {
  const double lo = Semitones(r.lowHz), hi = Semitones(r.highHz);
  return {(lo + hi) / 2, std::max(hi - lo, 4.0)};
}

// What the classifier sees of one syllable. Shape points are relative to
// the syllable's own mean, so only the height feature depends on the range.
struct SyllableShape {
  std::array<double, kShapePoints> c{};  // levels at evenly spaced times
  double mean = 0, durationS = 0, voicedShare = 0, creakS = 0, jitter = 0, fadeDb = 0;
  double startLevel = 0, endLevel = 0;
};

SyllableShape Describe(std::span<const PitchFrame> frames, const Part& part,
                       const std::vector<std::pair<int, double>>& pts, const Scale& scale, double loudestDb) {
  SyllableShape s;
  // Contour resampled over the voiced part, leaving out the onset.
  const double a = pts.front().first, b = pts.back().first;
  const double from = a + 0.1 * (b - a), to = b - 0.03 * (b - a);
  std::size_t j = 0;
  for (int i = 0; i < kShapePoints; ++i) {
    const double t = from + (to - from) * i / (kShapePoints - 1);
    while (j + 1 < pts.size() && pts[j + 1].first < t) ++j;
    double v = pts[j].second;
    if (j + 1 < pts.size()) {
      const double t0 = pts[j].first, t1 = pts[j + 1].first;
      const double u = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0;
      v += u * (pts[j + 1].second - pts[j].second);
    }
    s.c[i] = scale.Level(v);
  }
  s.mean = std::accumulate(s.c.begin(), s.c.end(), 0.0) / kShapePoints;
  s.startLevel = s.c.front();
  s.endLevel = s.c.back();
  s.durationS = (b - a + 1) * kPitchStepS;
  s.voicedShare = double(pts.size()) / std::max(1, part.end - part.begin);
  // Loud frames without pitch right after the voice: creak or voicing lost
  // at the end of a fall.
  const int n = static_cast<int>(frames.size());
  int loudUnvoiced = 0;
  for (int f = static_cast<int>(b) + 1; f < std::min(n, static_cast<int>(b) + 21); ++f) {
    if (frames[f].f0Hz > 0 || frames[f].rmsDb < loudestDb - 25) break;
    ++loudUnvoiced;
  }
  s.creakS = loudUnvoiced * kPitchStepS;
  // Irregularity of the last third: creak makes the pitch jump about.
  double sum = 0;
  int count = 0;
  for (std::size_t k = pts.size() * 2 / 3 + 1; k < pts.size(); ++k)
    sum += std::abs(pts[k].second - pts[k - 1].second), ++count;
  s.jitter = count ? sum / count : 0;
  auto meanDb = [&](double u0, double u1) {
    double d = 0;
    int c = 0;
    for (int f = static_cast<int>(a + u0 * (b - a)); f <= static_cast<int>(a + u1 * (b - a)); ++f) d += frames[f].rmsDb, ++c;
    return c ? d / c : 0;
  };
  s.fadeDb = meanDb(0, 0.33) - meanDb(0.67, 1);
  return s;
}

void OneHot(std::vector<double>& row, int tone, bool present) {
  // none, 1, 2, 3, 4, neutral
  const int k = !present ? 0 : tone == 0 ? 5 : tone;
  for (int i = 0; i < 6; ++i) row.push_back(i == k ? 1 : 0);
}

std::vector<double> FeatureRow(const std::vector<SyllableShape>& shapes, const std::vector<bool>& voiced,
                               std::span<const int> expected, std::size_t i, double typicalS) {
  const SyllableShape& s = shapes[i];
  std::vector<double> row;
  row.reserve(kFeatureCount);
  for (double v : s.c) row.push_back(v - s.mean);                    // 0..6 shape
  row.push_back(s.mean);                                              // 7 height in the range
  // Least-squares line and parabola over normalised time.
  double st = 0, sv = 0, stt = 0, stv = 0;
  for (int k = 0; k < kShapePoints; ++k) {
    const double t = double(k) / (kShapePoints - 1) - 0.5;
    st += t, sv += s.c[k], stt += t * t, stv += t * s.c[k];
  }
  const double slope = (stv - st * sv / kShapePoints) / (stt - st * st / kShapePoints);
  double bend = 0;
  for (int k = 0; k < kShapePoints; ++k) {
    const double t = double(k) / (kShapePoints - 1) - 0.5;
    bend += (s.c[k] - (s.mean + slope * t)) * (t * t - 1.0 / 12);
  }
  row.push_back(slope);                                               // 8
  row.push_back(bend);                                                // 9
  const auto minIt = std::min_element(s.c.begin(), s.c.end());
  const auto maxIt = std::max_element(s.c.begin(), s.c.end());
  row.push_back(double(minIt - s.c.begin()) / (kShapePoints - 1));    // 10 where it turns
  row.push_back(std::min(s.c.front(), s.c.back()) - *minIt);          // 11 depth of the dip
  row.push_back(s.c.back() - *minIt);                                 // 12 rise after the low point
  row.push_back(s.c.front() - *minIt);                                // 13 fall before it
  row.push_back(double(maxIt - s.c.begin()) / (kShapePoints - 1));    // 14 where it peaks
  row.push_back(std::log(std::max(0.03, s.durationS)));               // 15
  row.push_back(typicalS > 0 ? s.durationS / typicalS : 1);          // 16
  row.push_back(s.voicedShare);                                       // 17
  row.push_back(s.creakS);                                            // 18
  row.push_back(std::min(s.jitter, 3.0));                             // 19
  row.push_back(std::clamp(s.fadeDb, -20.0, 30.0) / 10);              // 20
  const bool hasPrev = i > 0, hasNext = i + 1 < expected.size();
  OneHot(row, hasPrev ? expected[i - 1] : 0, hasPrev);                // 21..26
  OneHot(row, hasNext ? expected[i + 1] : 0, hasNext);                // 27..32
  const bool prevVoiced = hasPrev && voiced[i - 1];
  row.push_back(prevVoiced ? shapes[i - 1].endLevel - s.startLevel : 0);  // 33
  row.push_back(prevVoiced ? s.mean - shapes[i - 1].mean : 0);            // 34
  row.push_back(expected.size() > 1 ? 1 : 0);                             // 35
  return row;
}

// ---- The classifier -----------------------------------------------------

#include "engine/listening/tone_weights.inc"

static_assert(kToneModelInputs == kFeatureCount, "tone_weights.inc was trained on other features");

// Probabilities of tones 1..4: one hidden tanh layer and a softmax.
std::array<double, 4> ToneProbabilities(const ToneModel& m, const std::vector<double>& row) {
  std::array<double, kToneModelHidden> hidden{};
  std::array<double, kToneModelInputs> x{};
  for (int i = 0; i < kToneModelInputs; ++i) x[i] = (row[i] - m.mean[i]) / m.scale[i];
  for (int h = 0; h < kToneModelHidden; ++h) {
    double z = m.b1[h];
    for (int i = 0; i < kToneModelInputs; ++i) z += m.w1[h][i] * x[i];
    hidden[h] = std::tanh(z);
  }
  std::array<double, 4> p{};
  double top = -1e300;
  for (int k = 0; k < 4; ++k) {
    double z = m.b2[k];
    for (int h = 0; h < kToneModelHidden; ++h) z += m.w2[k][h] * hidden[h];
    p[k] = z;
    top = std::max(top, z);
  }
  double sum = 0;
  for (double& v : p) sum += (v = std::exp(v - top));
  for (double& v : p) v /= sum;
  return p;
}

// What to change to turn the contour heard into the tone expected: read
// off the shape, with the expected tone's native shape in mind.
unsigned FixesFor(int expected, int heard, const SyllableShape& s, bool last) {
  unsigned f = 0;
  const double dip = std::min(s.c.front(), s.c.back()) - *std::min_element(s.c.begin(), s.c.end());
  const double change = s.c.back() - s.c.front();
  switch (expected) {
    case 1:
      if (s.mean < 0.8) f |= kStartHigher;
      if (std::abs(change) > 0.8 || heard != 1) f |= kStayLevel;
      break;
    case 2:
      if (dip > 0.4 || heard == 3) f |= kRiseFromStart;
      if (change < 1.2) f |= kRiseMore;
      if (s.c.front() > 0.8) f |= kStartLower;
      break;
    case 3:
      if (s.c.front() > 0.5 || heard == 1) f |= kStartLower;
      if (*std::min_element(s.c.begin(), s.c.end()) > -1.0) f |= kGoLower;
      // Only a tone 3 that ends the take rises back (214); one before another
      // syllable is said low (21), and telling a learner to rise there would
      // teach the citation form where natives do not use it.
      if ((heard == 2 || heard == 1) && last) f |= kDipThenRise;
      break;
    case 4:
      if (s.c.front() < 0.8 || change > 0) f |= kFallFromTop;
      if (change > -1.5) f |= kFallFurther;
      break;
  }
  if (f == 0) {  // the shape is near, the classifier still heard another tone
    static constexpr unsigned kTypical[5] = {0, kStayLevel, kRiseFromStart, kGoLower, kFallFurther};
    f = kTypical[std::clamp(expected, 0, 4)];
  }
  return f;
}

// The contours of a recording cut into its expected syllables.
struct Analysis {
  std::vector<Part> parts;
  std::vector<std::vector<std::pair<int, double>>> pitch;
  std::vector<bool> voiced;
  std::vector<SyllableShape> shapes;
  std::vector<std::vector<double>> rows;
  Scale scale;
};

Analysis Analyse(std::span<const PitchFrame> frames, std::span<const int> expected,
                 const std::optional<SpeakerRange>& range) {
  Analysis a;
  const std::size_t n = expected.size();
  a.parts = SplitIntoParts(frames, n);
  a.pitch.resize(n);
  a.voiced.assign(n, false);
  a.shapes.resize(n);
  a.rows.resize(n);
  a.scale = range && range->Valid() ? ScaleOf(*range) : EstimatedScale(frames, a.parts);
  double loudest = -100;
  for (const auto& f : frames) loudest = std::max(loudest, f.rmsDb);
  std::vector<double> durations;
  for (std::size_t i = 0; i < n && i < a.parts.size(); ++i) {
    a.pitch[i] = PartPitch(frames, a.parts[i]);
    if (a.pitch[i].size() < 3) continue;
    a.voiced[i] = true;
    a.shapes[i] = Describe(frames, a.parts[i], a.pitch[i], a.scale, loudest);
    if (expected[i] != 0) durations.push_back(a.shapes[i].durationS);
  }
  const double typical = Median(durations);
  for (std::size_t i = 0; i < n; ++i)
    if (a.voiced[i]) a.rows[i] = FeatureRow(a.shapes, a.voiced, expected, i, typical);
  return a;
}

}  // namespace

std::vector<std::vector<double>> ToneFeatureRows(std::span<const PitchFrame> frames, std::span<const int> expected,
                                                 const std::optional<SpeakerRange>& range) {
  return Analyse(frames, expected, range).rows;
}

RecordingProblem CheckRecording(std::span<const PitchFrame> frames, std::size_t syllables) {
  const std::vector<Part> runs = VoicedRuns(frames);
  int voicedFrames = 0;
  for (const Part& r : runs) voicedFrames += r.end - r.begin;
  // No voiced run of 50 ms, or nothing louder than a quiet room, is noise
  // or silence. (A short tone 4 may be voiced for no more than 80 ms.)
  double loudest = -100;
  for (const auto& f : frames) loudest = std::max(loudest, f.rmsDb);
  if (runs.empty() || loudest < -60) return RecordingProblem::kNoVoice;
  // Syllables last well under a second each, even said slowly.
  if (syllables > 0 && voicedFrames * kPitchStepS > 1.2 * syllables + 1.0) return RecordingProblem::kTooLong;
  return RecordingProblem::kNone;
}

std::vector<HeardSyllable> JudgeTones(std::span<const PitchFrame> frames, std::span<const int> expected,
                                      const std::optional<SpeakerRange>& range) {
  std::vector<HeardSyllable> out(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) out[i].expected = expected[i];
  if (expected.empty()) return out;
  const bool calibrated = range && range->Valid();
  const Analysis a = Analyse(frames, expected, range);
  const ToneModel& model = calibrated ? kCalibratedModel : kUncalibratedModel;

  for (std::size_t i = 0; i < expected.size(); ++i) {
    HeardSyllable& h = out[i];
    if (i < a.parts.size()) h.startS = a.parts[i].begin * kPitchStepS, h.endS = a.parts[i].end * kPitchStepS;
    if (!a.voiced[i]) {
      h.fixes = kSayIt;
      continue;
    }
    h.voiced = true;
    for (const auto& [f, v] : a.pitch[i]) h.contour.push_back({frames[f].timeS, 3 + a.scale.Level(v)});
    const SyllableShape& s = a.shapes[i];
    auto p = ToneProbabilities(model, a.rows[i]);
    // Against a calibration, a level contour in the bottom of the range is
    // no tone 1 however level it is: a learner saying every syllable on one
    // low note must not pass.
    if (calibrated && s.mean < kTone1Lowest) p[0] = 0;
    // The learner means the tone shown: between contours the classifier can
    // hardly tell apart (a shallow dip of tone 2 or 3, a short fall of 4 or
    // 3) the expected tone is taken, but a tone that is clearly another one
    // is still heard as that one. The expected tone itself is never one of
    // the classifier's inputs; it only weighs its answer here.
    if (h.expected >= 1 && h.expected <= 4) p[h.expected - 1] *= kExpectedToneOdds;
    const int tone = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin()) + 1;
    if (h.expected == 0) {
      // A neutral tone is short and takes its height from the tone before:
      // higher than the low end of tone 3, lower than the end of the others.
      const std::vector<double>& row = a.rows[i];
      const double typical = row[16];
      bool placed = true;
      if (i > 0 && a.voiced[i - 1]) {
        const SyllableShape& prev = a.shapes[i - 1];
        const double prevLow = *std::min_element(prev.c.begin(), prev.c.end());
        if (expected[i - 1] == 3) {
          if (s.mean <= prevLow + 0.4) placed = false, h.fixes |= kHigherAfter;
        } else if (s.mean >= prev.endLevel + 0.4) {
          placed = false, h.fixes |= kLowerAfter;
        }
      }
      // Not longer than the syllables around it: natives make it much
      // shorter, but only a long one is a fault worth naming.
      if (typical > kNeutralLongest) h.fixes |= kShorter;
      h.right = placed && typical <= kNeutralLongest;
      h.heard = h.right ? 0 : tone;
      continue;
    }
    h.heard = tone;
    h.right = tone == h.expected;
    if (!h.right) h.fixes = FixesFor(h.expected, tone, s, i + 1 == out.size());
  }
  return out;
}

CalibrationCheck CheckCalibration(std::span<const std::vector<PitchFrame>> recordings,
                                  std::span<const std::vector<int>> tones) {
  CalibrationCheck check;
  using R = CalibrationCheck::Refusal;
  if (recordings.size() != tones.size() || recordings.empty()) {
    check.refusal = R::kSyllables;
    return check;
  }
  // Every syllable of the take in order, with its contour in semitones.
  std::vector<int> expected;
  std::vector<std::vector<double>> pitch;
  for (std::size_t r = 0; r < recordings.size(); ++r) {
    const RecordingProblem problem = CheckRecording(recordings[r], tones[r].size());
    if (problem != RecordingProblem::kNone) {
      check.refusal = problem == RecordingProblem::kNoVoice ? R::kNoVoice : R::kTooLong;
      return check;
    }
    const Analysis a = Analyse(recordings[r], tones[r], std::nullopt);
    for (std::size_t i = 0; i < tones[r].size(); ++i) {
      expected.push_back(tones[r][i]);
      std::vector<double> st;
      for (const auto& [f, v] : a.pitch[i]) st.push_back(v);
      pitch.push_back(st);
    }
  }
  // The tones must be 1, 2, 3, 4 in order over the take (a word may give
  // several syllables of one tone).
  std::array<std::vector<std::size_t>, 5> of;
  int last = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] < last || expected[i] < 1 || expected[i] > 4 || pitch[i].size() < 4) {
      check.refusal = R::kSyllables;
      return check;
    }
    last = expected[i];
    of[expected[i]].push_back(i);
  }
  for (int t = 1; t <= 4; ++t)
    if (of[t].empty()) {
      check.refusal = R::kSyllables;
      return check;
    }
  auto slice = [](const std::vector<double>& v, double from, double to) {
    return std::vector<double>(v.begin() + static_cast<long>(from * v.size()),
                               v.begin() + static_cast<long>(to * v.size()));
  };
  auto average = [&](int tone, auto&& measure) {
    double sum = 0;
    for (std::size_t i : of[tone]) sum += measure(pitch[i]);
    return sum / of[tone].size();
  };
  const double high =
      (average(1, [&](const auto& v) { return Median(slice(v, 0.1, 0.9)); }) +
       average(2, [&](const auto& v) { return Quantile(slice(v, 0.6, 1.0), 0.8); }) +
       average(4, [&](const auto& v) { return Quantile(slice(v, 0.0, 0.4), 0.8); })) / 3;
  const double low = (average(3, [&](const auto& v) { return Quantile(v, 0.1); }) +
                      average(4, [&](const auto& v) { return Quantile(slice(v, 0.6, 1.0), 0.2); })) / 2;
  const SpeakerRange range{HzOfSemitones(low), HzOfSemitones(high)};
  if (range.Valid()) check.candidate = range;

  // Heard against the range the take itself gives, the four tones must
  // sound distinct: each syllable at least fairly likely its own tone, and
  // no two tones heard alike. A take said on one note fails here.
  std::array<bool, 5> heardTone{};
  bool plausible = true;
  for (std::size_t r = 0; r < recordings.size(); ++r) {
    const Analysis a = Analyse(recordings[r], tones[r], range);
    for (std::size_t i = 0; i < tones[r].size(); ++i) {
      if (!a.voiced[i]) {
        plausible = false, check.heard.push_back(0);
        continue;
      }
      const auto p = ToneProbabilities(kCalibratedModel, a.rows[i]);
      const int tone = static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin()) + 1;
      check.heard.push_back(tone);
      heardTone[tone] = true;
      if (p[tones[r][i] - 1] < kCalibrationDoubt) plausible = false;
    }
  }
  const int distinct = heardTone[1] + heardTone[2] + heardTone[3] + heardTone[4];
  if (!plausible || distinct < 3) {
    check.refusal = R::kShapes;
    return check;
  }
  // Less than four semitones from top to bottom is no speaking range.
  if (high - low < 4) {
    check.refusal = R::kNarrow;
    return check;
  }
  check.range = range;
  return check;
}

std::optional<SpeakerRange> Calibrate(std::span<const PitchFrame> frames) {
  const std::vector<PitchFrame> take(frames.begin(), frames.end());
  const std::vector<std::vector<PitchFrame>> recordings{take};
  const std::vector<std::vector<int>> tones{{1, 2, 3, 4}};
  return CheckCalibration(recordings, tones).range;
}

std::string SpeakerRangeToJson(const SpeakerRange& range) { return VoiceFileToJson({range, {}, 0}); }

SpeakerRange SpeakerRangeFromJson(const std::string& text) { return VoiceFileFromJson(text).range; }

namespace {
nlohmann::json RangeJson(const SpeakerRange& r) {
  return {{"low_hz", std::round(r.lowHz * 10) / 10}, {"high_hz", std::round(r.highHz * 10) / 10}};
}

SpeakerRange RangeFrom(const nlohmann::json& j) {
  if (!j.is_object() || !j.contains("low_hz") || !j["low_hz"].is_number() || !j.contains("high_hz") ||
      !j["high_hz"].is_number())
    throw std::runtime_error("needs numbers low_hz and high_hz");
  SpeakerRange r{j["low_hz"].get<double>(), j["high_hz"].get<double>()};
  if (!r.Valid() || r.highHz > 2000) throw std::runtime_error("low_hz and high_hz do not make a voice range");
  return r;
}

constexpr int kLearnedEnough = 5;  // recordings before the learned range counts
}  // namespace

std::string VoiceFileToJson(const VoiceFile& file) {
  nlohmann::json j = RangeJson(file.range);
  if (file.learned.Valid() && file.learnedCount > 0) {
    j["learned"] = RangeJson(file.learned);
    j["learned"]["count"] = file.learnedCount;
  }
  return j.dump(2) + "\n";
}

VoiceFile VoiceFileFromJson(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::runtime_error("not a JSON object");
  VoiceFile file;
  file.range = RangeFrom(j);
  if (j.contains("learned")) {
    const auto& l = j["learned"];
    file.learned = RangeFrom(l);
    if (!l.contains("count") || !l["count"].is_number_integer() || l["count"].get<int>() < 1)
      throw std::runtime_error("learned needs a positive count");
    file.learnedCount = l["count"].get<int>();
  }
  return file;
}

SpeakerRange RangeToUse(const VoiceFile& file) {
  if (!file.learned.Valid() || file.learnedCount < kLearnedEnough) return file.range;
  // Half and half once there are enough recordings: a calibration said
  // stiffly is corrected by how the learner really speaks, and one odd
  // recording cannot move it far.
  const double lo = (Semitones(file.range.lowHz) + Semitones(file.learned.lowHz)) / 2;
  const double hi = (Semitones(file.range.highHz) + Semitones(file.learned.highHz)) / 2;
  return {HzOfSemitones(lo), HzOfSemitones(hi)};
}

void LearnRange(VoiceFile& file, std::span<const PitchFrame> frames) {
  std::vector<double> all;
  for (const Part& p : VoicedRuns(frames))
    for (const auto& [f, v] : PartPitch(frames, p)) all.push_back(v);
  if (all.size() < 60) return;  // under 0.6 s of voice says little about a range
  const double lo = Quantile(all, 0.05), hi = Quantile(all, 0.95);
  if (hi - lo < 4) return;
  // A running mean in semitones over the recordings learned from.
  const int n = file.learned.Valid() ? file.learnedCount : 0;
  const double oldLo = n ? Semitones(file.learned.lowHz) : lo, oldHi = n ? Semitones(file.learned.highHz) : hi;
  const double w = 1.0 / std::min(n + 1, 50);
  file.learned = {HzOfSemitones(oldLo + w * (lo - oldLo)), HzOfSemitones(oldHi + w * (hi - oldHi))};
  file.learnedCount = n + 1;
}

}  // namespace tonestaff
