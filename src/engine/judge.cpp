// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/judge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tonestaff {
namespace {

constexpr double kActiveDb = 30;      // voiced frames this far below the loudest are background
constexpr int kBridgeFrames = 3;      // gaps this short inside a syllable are bridged
constexpr int kMinPartFrames = 5;     // a part shorter than 50 ms is no syllable
constexpr int kMinPieceFrames = 6;    // a split leaves at least 60 ms on each side
constexpr int kSamples = 10;          // contour points a tone is compared on
constexpr double kWeakPart = 0.3;     // a part weaker than this share of the syllables' is background
constexpr double kClearBorderDb = 2;  // a loudness dip this deep may part two syllables
constexpr double kTwoSyllablesS = 0.45;
constexpr double kPitchBreakSt = 3.5;  // a jump this large between frames is another voice    // a part with this share of the median energy is noise

double Semitones(double hz) { return 12 * std::log2(hz / 100.0); }

struct Part {
  int begin = 0, end = 0;  // frames [begin, end)
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * (v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(pos);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (pos - i) * (v[i + 1] - v[i]);
}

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

// The best place to split one part in two, and how clear it is (dB of the
// loudness dip, or a pitch break counted as a dip).
struct Split {
  int at = -1;
  double strength = -1;
};

Split BestSplit(std::span<const PitchFrame> frames, const std::vector<double>& db, const Part& p) {
  Split best;
  for (int k = p.begin + kMinPieceFrames; k <= p.end - kMinPieceFrames; ++k) {
    const double left = *std::max_element(db.begin() + p.begin, db.begin() + k + 1);
    const double right = *std::max_element(db.begin() + k, db.begin() + p.end);
    double depth = std::min(left, right) - db[k];
    // An unvoiced frame or a jump of pitch inside a bridged part also marks a border.
    if (frames[k].f0Hz <= 0) depth += 3;
    else if (frames[k - 1].f0Hz > 0 && std::abs(Semitones(frames[k].f0Hz) - Semitones(frames[k - 1].f0Hz)) > 2.5)
      depth += 3;
    // Prefer splits that leave pieces of similar length when dips are alike.
    const double balance = std::min(k - p.begin, p.end - k) / double(p.end - p.begin);
    const double strength = depth + 2 * balance;
    // Without a clear border only a part long enough for two syllables is split.
    if (depth < kClearBorderDb && (p.end - p.begin) * kPitchStepS < kTwoSyllablesS) continue;
    if (strength > best.strength) best = {k, strength};
  }
  return best;
}

// Exactly `count` parts (fewer only when the voice is too short for them).
std::vector<Part> SplitIntoParts(std::span<const PitchFrame> frames, std::size_t count) {
  std::vector<Part> parts = VoicedRuns(frames);
  while (count > 0 && parts.size() > count) {
    std::vector<double> masses;
    for (const auto& p : parts) masses.push_back(Mass(frames, p));
    std::vector<double> sorted = masses;
    std::sort(sorted.rbegin(), sorted.rend());
    const double weakestKept = sorted[count - 1];  // of the `count` strongest parts
    const std::size_t weakest = std::min_element(masses.begin(), masses.end()) - masses.begin();
    if (masses[weakest] < kWeakPart * weakestKept) {
      parts.erase(parts.begin() + weakest);
      continue;
    }
    std::size_t join = 0;
    int gap = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (parts[i + 1].begin - parts[i].end < gap) gap = parts[i + 1].begin - parts[i].end, join = i;
    }
    parts[join].end = parts[join + 1].end;
    parts.erase(parts.begin() + join + 1);
  }
  const std::vector<double> db = SmoothedDb(frames);
  while (!parts.empty() && parts.size() < count) {
    std::size_t which = 0;
    Split best;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Split s = BestSplit(frames, db, parts[i]);
      // Long parts are the likelier to hold two syllables.
      const double length = (parts[i].end - parts[i].begin) * kPitchStepS;
      if (s.at >= 0 && s.strength + 4 * length > best.strength) best = {s.at, s.strength + 4 * length}, which = i;
    }
    if (best.at < 0) break;
    const Part whole = parts[which];
    parts[which].end = best.at;
    parts.insert(parts.begin() + which + 1, Part{best.at, whole.end});
  }
  return parts;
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

// The contour resampled at kSamples evenly spaced times, leaving out the
// onset and the release, in semitones.
std::array<double, kSamples> Resample(const std::vector<std::pair<int, double>>& pts) {
  std::array<double, kSamples> out{};
  const double a = pts.front().first, b = pts.back().first;
  const double from = a + 0.12 * (b - a), to = b - 0.05 * (b - a);
  std::size_t j = 0;
  for (int i = 0; i < kSamples; ++i) {
    const double t = from + (to - from) * i / (kSamples - 1);
    while (j + 1 < pts.size() && pts[j + 1].first < t) ++j;
    if (j + 1 >= pts.size()) {
      out[i] = pts.back().second;
    } else {
      const double t0 = pts[j].first, t1 = pts[j + 1].first;
      const double u = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 0;
      out[i] = pts[j].second + u * (pts[j + 1].second - pts[j].second);
    }
  }
  return out;
}

struct Shape {
  int tone;
  std::vector<std::pair<double, double>> points;  // (time 0..1, Chao level)
};

// Citation shapes and the common variants of connected speech.
const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {1, {{0, 5}, {1, 5}}},
      {1, {{0, 4.5}, {1, 4.5}}},
      {2, {{0, 3}, {1, 5}}},
      {2, {{0, 3}, {0.35, 2.3}, {1, 5}}},
      {3, {{0, 2}, {0.5, 1}, {1, 4}}},
      {3, {{0, 2}, {1, 1}}},
      {3, {{0, 2.5}, {0.6, 1}, {1, 1}}},
      {4, {{0, 5}, {1, 1}}},
      {4, {{0, 5}, {1, 2.5}}},
  };
  return shapes;
}

std::array<double, kSamples> ShapeAt(const Shape& s) {
  std::array<double, kSamples> out{};
  for (int i = 0; i < kSamples; ++i) {
    const double t = double(i) / (kSamples - 1);
    std::size_t j = 0;
    while (j + 2 < s.points.size() && s.points[j + 1].first < t) ++j;
    const auto [t0, v0] = s.points[j];
    const auto [t1, v1] = s.points[std::min(j + 1, s.points.size() - 1)];
    out[i] = t1 > t0 ? v0 + (t - t0) / (t1 - t0) * (v1 - v0) : v0;
  }
  return out;
}

// Distance between a contour and a shape, allowing some shift and stretch.
double Fit(const std::array<double, kSamples>& c, const std::array<double, kSamples>& t, double shiftWeight) {
  const double cm = std::accumulate(c.begin(), c.end(), 0.0) / kSamples;
  const double tm = std::accumulate(t.begin(), t.end(), 0.0) / kSamples;
  double cov = 0, var = 0;
  for (int i = 0; i < kSamples; ++i) cov += (c[i] - cm) * (t[i] - tm), var += (t[i] - tm) * (t[i] - tm);
  const double scale = var > 1e-9 ? std::clamp(cov / var, 0.6, 1.3) : 1.0;
  const double shift = (cm - tm) / (1 + shiftWeight);
  double err = 0;
  for (int i = 0; i < kSamples; ++i) {
    const double r = c[i] - (tm + shift + scale * (t[i] - tm));
    err += r * r;
  }
  return err / kSamples + shiftWeight * shift * shift + 0.5 * (scale - 1) * (scale - 1);
}

struct Guess {
  int tone = 0;
  std::array<double, kSamples> shape{};  // the expected tone's closest shape
};

Guess Classify(const std::array<double, kSamples>& c, double shiftWeight, int expected) {
  Guess g;
  double best = std::numeric_limits<double>::infinity(), bestExpected = best;
  for (const Shape& s : Shapes()) {
    const auto t = ShapeAt(s);
    const double d = Fit(c, t, shiftWeight);
    if (d < best) best = d, g.tone = s.tone;
    if (s.tone == expected && d < bestExpected) bestExpected = d, g.shape = t;
  }
  return g;
}

// A few words on how the contour differs from the expected shape.
std::string Difference(const std::array<double, kSamples>& c, const std::array<double, kSamples>& t, int expected) {
  std::vector<std::string> words;
  const double c0 = (c[0] + c[1]) / 2, c1 = (c[kSamples - 2] + c[kSamples - 1]) / 2;
  const double t0 = (t[0] + t[1]) / 2, t1 = (t[kSamples - 2] + t[kSamples - 1]) / 2;
  const double cmin = *std::min_element(c.begin() + 1, c.end() - 1);
  if (c0 < t0 - 1) words.push_back("starts too low");
  else if (c0 > t0 + 1) words.push_back("starts too high");
  if (t1 - t0 >= 1.5 && c1 - c0 < t1 - t0 - 1.2) words.push_back("rises too little");
  else if (t0 - t1 >= 1.5 && c0 - c1 < t0 - t1 - 1.2) words.push_back(c1 > c0 + 0.5 ? "rises" : "falls too little");
  else if (expected == 1 && c1 > c0 + 1) words.push_back("rises");
  else if (expected == 1 && c1 < c0 - 1) words.push_back("falls");
  if (expected != 3 && cmin < std::min(c0, c1) - 1) words.push_back("dips");
  if (expected == 3 && cmin > 2.2) words.push_back("does not go low");
  if (words.size() < 2 && c1 < t1 - 1.2) words.push_back("ends too low");
  else if (words.size() < 2 && c1 > t1 + 1.2) words.push_back("ends too high");
  if (words.empty()) return "";
  if (words.size() > 2) words.resize(2);
  return words.size() == 1 ? words[0] : words[0] + " and " + words[1];
}

double ToLevel(double st, double lowSt, double highSt) { return 1 + 4 * (st - lowSt) / (highSt - lowSt); }

}  // namespace

std::optional<VoiceRange> Calibrate(std::span<const PitchFrame> frames) {
  const std::vector<Part> parts = SplitIntoParts(frames, 4);
  if (parts.size() != 4) return std::nullopt;
  std::array<std::vector<double>, 4> st;
  for (int i = 0; i < 4; ++i) {
    for (const auto& [f, v] : PartPitch(frames, parts[i])) st[i].push_back(v);
    if (st[i].size() < 4) return std::nullopt;
  }
  auto slice = [](const std::vector<double>& v, double from, double to) {
    return std::vector<double>(v.begin() + static_cast<long>(from * v.size()),
                               v.begin() + static_cast<long>(to * v.size()));
  };
  const double high = (Median(slice(st[0], 0.1, 0.9)) + Quantile(slice(st[1], 0.6, 1.0), 0.8) +
                       Quantile(slice(st[3], 0.0, 0.4), 0.8)) / 3;
  const double low = (Quantile(st[2], 0.1) + Quantile(slice(st[3], 0.6, 1.0), 0.2)) / 2;
  VoiceRange r{100 * std::exp2(low / 12), 100 * std::exp2(high / 12)};
  if (!r.Valid()) return std::nullopt;
  return r;
}

std::vector<HeardSyllable> JudgeTones(std::span<const PitchFrame> frames, std::span<const int> expected,
                                      const std::optional<VoiceRange>& range) {
  std::vector<HeardSyllable> out(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) out[i].expected = expected[i];
  if (expected.empty()) return out;
  const std::vector<Part> parts = SplitIntoParts(frames, expected.size());

  // Without calibration the range comes from the recording: its spread when
  // it holds several syllables, else a typical octave-wide range around it.
  const bool calibrated = range && range->Valid();
  double lowSt = 0, highSt = 0;
  if (calibrated) {
    lowSt = Semitones(range->lowHz), highSt = Semitones(range->highHz);
  } else {
    std::vector<double> all;
    for (const auto& p : parts)
      for (const auto& [f, v] : PartPitch(frames, p)) all.push_back(v);
    const double lo = Quantile(all, 0.05), hi = Quantile(all, 0.95), mid = (lo + hi) / 2;
    const double span = std::max(hi - lo, 9.0);
    lowSt = mid - span / 2, highSt = mid + span / 2;
  }
  const double shiftWeight = calibrated ? 0.6 : 0.05;

  // Parts are matched to syllables in order; when fewer parts were found,
  // the last syllables stay unheard.
  std::vector<std::array<double, kSamples>> contours(expected.size());
  std::vector<double> durations;
  for (std::size_t i = 0; i < expected.size() && i < parts.size(); ++i) {
    HeardSyllable& h = out[i];
    const auto pts = PartPitch(frames, parts[i]);
    h.startS = parts[i].begin * kPitchStepS;
    h.endS = parts[i].end * kPitchStepS;
    if (pts.size() < 3) continue;
    h.voiced = true;
    for (const auto& [f, v] : pts) h.contour.push_back({frames[f].timeS, ToLevel(v, lowSt, highSt)});
    auto c = Resample(pts);
    for (double& v : c) v = ToLevel(v, lowSt, highSt);
    contours[i] = c;
    if (expected[i] != 0) durations.push_back(h.endS - h.startS);
  }
  const double typical = Median(durations);

  for (std::size_t i = 0; i < expected.size(); ++i) {
    HeardSyllable& h = out[i];
    if (!h.voiced) {
      h.heard = 0;
      h.right = false;
      h.verdict = "no voice heard";
      continue;
    }
    const auto& c = contours[i];
    const Guess g = Classify(c, shiftWeight, h.expected);
    if (h.expected == 0) {
      // A neutral tone is short and takes its height from the tone before:
      // high after tone 3, lower than the end of the others.
      const double mean = std::accumulate(c.begin(), c.end(), 0.0) / kSamples;
      const bool shortEnough = typical <= 0 || (h.endS - h.startS) < 0.8 * typical;
      bool placed = true;
      std::string how;
      if (i > 0 && out[i - 1].voiced) {
        const auto& prev = contours[i - 1];
        const double prevEnd = (prev[kSamples - 2] + prev[kSamples - 1]) / 2;
        const double prevLow = *std::min_element(prev.begin(), prev.end());
        if (out[i - 1].heard == 3 || out[i - 1].expected == 3) {
          placed = mean > prevLow + 0.5;
          if (!placed) how = "too low after tone 3";
        } else {
          placed = mean < prevEnd + 0.5;
          if (!placed) how = "too high";
        }
      }
      if (!shortEnough) how = how.empty() ? "too long" : "too long and " + how;
      h.right = shortEnough && placed;
      h.heard = h.right ? 0 : g.tone;
      h.verdict = h.right ? "neutral tone" : "heard tone " + std::to_string(g.tone) + ": " + how;
      continue;
    }
    h.heard = g.tone;
    h.right = h.heard == h.expected;
    // A right tone may still be said weakly: "tone 2: rises too little".
    const std::string how = Difference(c, g.shape, h.expected);
    h.verdict = (h.right ? "tone " : "heard tone ") + std::to_string(h.heard) + (how.empty() ? "" : ": " + how);
  }
  return out;
}

std::string VoiceRangeToJson(const VoiceRange& range) {
  nlohmann::json j{{"low_hz", std::round(range.lowHz * 10) / 10}, {"high_hz", std::round(range.highHz * 10) / 10}};
  return j.dump(2) + "\n";
}

VoiceRange VoiceRangeFromJson(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw std::runtime_error("not a JSON object");
  if (!j.contains("low_hz") || !j["low_hz"].is_number() || !j.contains("high_hz") || !j["high_hz"].is_number())
    throw std::runtime_error("needs numbers low_hz and high_hz");
  VoiceRange r{j["low_hz"].get<double>(), j["high_hz"].get<double>()};
  if (!r.Valid() || r.highHz > 2000) throw std::runtime_error("low_hz and high_hz do not make a voice range");
  return r;
}

}  // namespace tonestaff
