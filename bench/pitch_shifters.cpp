// SPDX-License-Identifier: GPL-3.0-or-later
// Our PSOLA beside Rubber Band and SoundTouch, each putting the same
// textbook contours on the same espeak-ng syllables in both voices.
//
// For every shifter it prints: how closely the pitch follows the contour,
// tracked by Praat (median and 90th percentile of the error in cents, the
// share of gross errors over 20 %, and the share of voiced frames whose
// voice was lost); how well the spectral envelope is kept (LPC cepstral
// distance between input and output frames, in dB); the length kept; and
// its speed in seconds of sound per second of work (min/median/max).
//
//   pitch_shifters PITCH_SCRIPT OUTDIR [REPEATS [--no-align]]
//
// Each output is lined up with its input by the best lag of their amplitude
// envelopes (within 300 ms), unless --no-align trusts the delays the
// libraries report.
//
// OUTDIR gets every input and output as WAV, to listen to.
#include <rubberband/RubberBandStretcher.h>
#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reading/spoken.h"
#include "sound/psola.h"
#include "sound/sound.h"
#include "sound/sound_p.h"

namespace {

using namespace tonestaff;
using namespace tonestaff::sound;
using detail::SpeechInput;

struct Item {
  std::string name;  // "ma3", "ni2hao3"
  std::vector<Syllable> syllables;
};

// Syllables alone in all four tones, and two words where a third tone is
// followed by another syllable (its low 21).
std::vector<Item> Items() {
  std::vector<Item> items;
  auto add = [&](std::vector<std::pair<std::string, int>> said) {
    std::vector<int> tones;
    for (const auto& s : said) tones.push_back(s.second);
    Item item;
    for (std::size_t i = 0; i < said.size(); ++i) {
      item.name += said[i].first + std::to_string(said[i].second);
      item.syllables.push_back({said[i].first, said[i].second, SpokenContour(tones, i)});
    }
    items.push_back(std::move(item));
  };
  for (const char* letters : {"ma", "yi", "shu", "lan", "hao", "wen"}) {
    for (int tone = 1; tone <= 4; ++tone) add({{letters, tone}});
  }
  add({{"ni", 2}, {"hao", 3}});
  add({{"lao", 3}, {"shi", 1}});
  add({{"wo", 3}, {"men", 2}});
  return items;
}

// Pitch scale (target over espeak-ng's own pitch) for every sample; where
// either is missing the nearest known scale holds, so a block-wise shifter
// sees no jumps at consonants.
std::vector<double> PitchScale(const SpeechInput& in) {
  const std::size_t n = in.samples.size();
  std::vector<double> scale(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = std::min(in.f0.size() - 1, (i + static_cast<std::size_t>(in.hop) / 2) / static_cast<std::size_t>(in.hop));
    if (in.targetHz[i] > 0 && in.f0[k] > 0) scale[i] = in.targetHz[i] / in.f0[k];
  }
  double last = 0;
  for (double& s : scale) s > 0 ? (last = s) : (s = last);
  last = 0;
  for (std::size_t i = n; i-- > 0;) scale[i] > 0 ? (last = scale[i]) : (scale[i] = last);
  for (double& s : scale) {
    if (s <= 0) s = 1.0;
  }
  return scale;
}

constexpr std::size_t kBlock = 128;  // samples per pitch change for the libraries

std::vector<float> PsolaShift(const SpeechInput& in, const std::vector<double>&) {
  const detail::PitchMarks marks = detail::FindPitchMarks(in.samples, in.sampleRate, in.f0, in.hop);
  return detail::Psola(in.samples, in.sampleRate, marks, in.targetHz);
}

std::vector<float> RubberBandShift(const SpeechInput& in, const std::vector<double>& scale,
                              RubberBand::RubberBandStretcher::Options options, bool compensate) {
  using Stretcher = RubberBand::RubberBandStretcher;
  Stretcher rb(static_cast<std::size_t>(in.sampleRate), 1, options | Stretcher::OptionProcessRealTime, 1.0, scale[0]);
  rb.setMaxProcessSize(kBlock);
  const std::size_t pad = rb.getPreferredStartPad();
  const std::size_t delay = rb.getStartDelay();
  std::vector<float> x(pad, 0.0f);
  x.insert(x.end(), in.samples.begin(), in.samples.end());
  x.resize(x.size() + delay + 4 * kBlock, 0.0f);
  std::vector<float> out, buf;
  for (std::size_t pos = 0; pos < x.size(); pos += kBlock) {
    const std::size_t n = std::min(kBlock, x.size() - pos);
    // A new scale reaches the samples the stretcher is working on, which lag
    // the input by its delay (when `compensate`; otherwise it is set as the
    // input arrives).
    const long at = static_cast<long>(pos + n / 2) - static_cast<long>(pad) -
                     (compensate ? static_cast<long>(delay) : 0L);
    rb.setPitchScale(scale[static_cast<std::size_t>(std::clamp(at, 0L, static_cast<long>(scale.size()) - 1))]);
    const float* p = x.data() + pos;
    rb.process(&p, n, pos + n >= x.size());
    for (int avail; (avail = rb.available()) > 0;) {
      buf.resize(static_cast<std::size_t>(avail));
      float* q = buf.data();
      const std::size_t got = rb.retrieve(&q, buf.size());
      out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(got));
    }
  }
  out.erase(out.begin(), out.begin() + static_cast<long>(std::min(delay, out.size())));
  out.resize(in.samples.size(), 0.0f);
  return out;
}

std::vector<float> SoundTouchShift(const SpeechInput& in, const std::vector<double>& scale, bool compensate) {
  soundtouch::SoundTouch st;
  st.setSampleRate(static_cast<unsigned>(in.sampleRate));
  st.setChannels(1);
  const std::size_t latency = compensate ? static_cast<std::size_t>(st.getSetting(SETTING_INITIAL_LATENCY)) : 0;
  std::vector<float> out;
  std::vector<float> buf(4096);
  auto drain = [&] {
    for (unsigned got; (got = st.receiveSamples(buf.data(), static_cast<unsigned>(buf.size()))) > 0;) {
      out.insert(out.end(), buf.begin(), buf.begin() + got);
    }
  };
  for (std::size_t pos = 0; pos < in.samples.size(); pos += kBlock) {
    const std::size_t n = std::min(kBlock, in.samples.size() - pos);
    const long at = static_cast<long>(pos + n / 2) - static_cast<long>(latency);
    st.setPitch(scale[static_cast<std::size_t>(std::clamp(at, 0L, static_cast<long>(scale.size()) - 1))]);
    st.putSamples(in.samples.data() + pos, static_cast<unsigned>(n));
    drain();
  }
  st.flush();
  drain();
  out.resize(in.samples.size(), 0.0f);
  return out;
}

// The lag (in samples, output behind input) that best lines up the 5 ms
// amplitude envelopes, within 300 ms.
long EnvelopeLag(const std::vector<float>& a, const std::vector<float>& b, int rate) {
  const std::size_t frame = static_cast<std::size_t>(rate / 200);
  auto envelope = [&](const std::vector<float>& x) {
    std::vector<double> e(x.size() / frame);
    for (std::size_t k = 0; k < e.size(); ++k) {
      for (std::size_t i = 0; i < frame; ++i) e[k] += std::abs(x[k * frame + i]);
    }
    return e;
  };
  const std::vector<double> ea = envelope(a), eb = envelope(b);
  double best = -1;
  long bestLag = 0;
  // Both envelopes whole in the norm: a small overlap at a long lag must not
  // look like a match.
  const double norm = std::sqrt(std::inner_product(ea.begin(), ea.end(), ea.begin(), 0.0) *
                                std::inner_product(eb.begin(), eb.end(), eb.begin(), 0.0));
  for (long lag = -60; lag <= 60; ++lag) {
    double xy = 0;
    for (long k = 0; k < static_cast<long>(ea.size()); ++k) {
      const long j = k + lag;
      if (j >= 0 && j < static_cast<long>(eb.size())) xy += ea[k] * eb[j];
    }
    const double r = norm > 0 ? xy / norm : 0;
    if (r > best) {
      best = r;
      bestLag = lag;
    }
  }
  return bestLag * static_cast<long>(frame);
}

std::vector<float> Shifted(const std::vector<float>& x, long lag) {
  std::vector<float> y(x.size(), 0.0f);
  for (long i = 0; i < static_cast<long>(x.size()); ++i) {
    const long j = i + lag;
    if (j >= 0 && j < static_cast<long>(x.size())) y[static_cast<std::size_t>(i)] = x[static_cast<std::size_t>(j)];
  }
  return y;
}

void Write(const std::string& path, const std::vector<float>& x, int rate) {
  Sound s;
  s.sampleRate = rate;
  s.samples = detail::ToPcm16(x);
  WriteWav(path, s);
}

// Praat's pitch, one value per 10 ms frame (0: no voice).
std::vector<std::pair<double, double>> Praat(const std::string& script, const std::string& wav) {
  std::vector<std::pair<double, double>> frames;
  FILE* p = popen(("praat --run '" + script + "' '" + wav + "' 60 450").c_str(), "r");
  if (!p) return frames;
  std::string text;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  pclose(p);
  std::istringstream in(text);
  for (double t, f; in >> t >> f;) frames.emplace_back(t, f);
  return frames;
}

// Cepstrum of the order-18 LPC envelope of 25 ms around `centre`
// (pre-emphasised, Hamming window); empty for silence.
std::vector<double> LpcCepstrum(const std::vector<float>& x, long centre, int rate) {
  constexpr int order = 18, ceps = 16;
  const long half = rate / 80;
  std::vector<double> w;
  for (long i = centre - half; i < centre + half; ++i) {
    if (i < 1 || i >= static_cast<long>(x.size())) return {};
    const double hamming = 0.54 - 0.46 * std::cos(2 * M_PI * static_cast<double>(w.size()) / (2 * half - 1));
    w.push_back(hamming * (x[static_cast<std::size_t>(i)] - 0.97 * x[static_cast<std::size_t>(i - 1)]));
  }
  std::vector<double> r(order + 1, 0.0);
  for (int k = 0; k <= order; ++k) {
    for (std::size_t i = static_cast<std::size_t>(k); i < w.size(); ++i) r[k] += w[i] * w[i - static_cast<std::size_t>(k)];
  }
  if (r[0] <= 1e-9) return {};
  r[0] *= 1.0 + 1e-9;
  // Levinson-Durbin: a[1..order] with the predictor x[n] ~ sum a[k] x[n-k].
  std::vector<double> a(order + 1, 0.0), prev;
  double e = r[0];
  for (int i = 1; i <= order; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc -= a[j] * r[i - j];
    const double k = acc / e;
    prev = a;
    a[i] = k;
    for (int j = 1; j < i; ++j) a[j] = prev[j] - k * prev[i - j];
    e *= 1 - k * k;
  }
  std::vector<double> c(ceps + 1, 0.0);
  for (int n = 1; n <= ceps; ++n) {
    double v = n <= order ? a[n] : 0;
    for (int k = 1; k < n; ++k) v += (static_cast<double>(k) / n) * c[k] * (n - k <= order ? a[n - k] : 0);
    c[n] = v;
  }
  return c;
}

double CepstralDistanceDb(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t n = 1; n < a.size(); ++n) sum += (a[n] - b[n]) * (a[n] - b[n]);
  return 10.0 / std::log(10.0) * std::sqrt(2 * sum);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const double pos = p * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(pos);
  return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * (pos - static_cast<double>(i)) : v[i];
}

struct Method {
  std::string name;
  std::function<std::vector<float>(const SpeechInput&, const std::vector<double>&)> shift;
};

struct Score {
  std::vector<double> cents;  // |error| of every tracked frame
  int voicedFrames = 0, lostFrames = 0;
  std::vector<double> envelopeDb;
  std::vector<double> lags;        // ms
  std::vector<double> voicedKept;  // output voiced frames / input voiced frames, per item
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PITCH_SCRIPT OUTDIR [REPEATS [--no-align]]\n", argv[0]);
    return 2;
  }
  const std::string script = argv[1];
  const std::filesystem::path dir = argv[2];
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const bool align = !(argc > 4 && std::string(argv[4]) == "--no-align");
  std::filesystem::create_directories(dir);

  using Stretcher = RubberBand::RubberBandStretcher;
  using Options = Stretcher::Options;
  auto rubberband = [](Options options, bool compensate) {
    return [=](const SpeechInput& in, const std::vector<double>& s) { return RubberBandShift(in, s, options, compensate); };
  };
  auto soundtouch = [](bool compensate) {
    return [=](const SpeechInput& in, const std::vector<double>& s) { return SoundTouchShift(in, s, compensate); };
  };
  // "-late": the scale is set for the samples the library is working on
  // (its reported delay); "-now": for the samples just handed in.
  const std::vector<Method> methods = {
      {"psola", PsolaShift},
      {"rubberband-r2-late", rubberband(Stretcher::OptionPitchHighConsistency, true)},
      {"rubberband-r2-now", rubberband(Stretcher::OptionPitchHighConsistency, false)},
      {"rb-r2-formant-late", rubberband(Stretcher::OptionPitchHighConsistency | Stretcher::OptionFormantPreserved, true)},
      {"rb-r3-formant-late", rubberband(Stretcher::OptionEngineFiner | Stretcher::OptionFormantPreserved, true)},
      {"rb-r3-formant-now", rubberband(Stretcher::OptionEngineFiner | Stretcher::OptionFormantPreserved, false)},
      {"soundtouch-late", soundtouch(true)},
      {"soundtouch-now", soundtouch(false)},
  };
  const std::vector<std::pair<std::string, VoiceRange>> voices = {{"low", kLowVoice}, {"high", kHighVoice}};
  const std::vector<Item> items = Items();

  std::map<std::pair<std::string, std::string>, Score> scores;  // (method, voice)
  std::map<std::string, std::vector<double>> speed;              // method: x real time per repeat
  std::vector<std::pair<std::string, std::vector<SpeechInput>>> inputs;
  double audioSeconds = 0;
  for (const auto& [voice, range] : voices) {
    std::vector<SpeechInput> v;
    for (const Item& item : items) {
      v.push_back(detail::PrepareSpeech(item.syllables, range));
      audioSeconds += static_cast<double>(v.back().samples.size()) / v.back().sampleRate;
    }
    inputs.emplace_back(voice, std::move(v));
  }

  for (const Method& m : methods) {
    for (int r = 0; r < repeats; ++r) {
      double seconds = 0;
      for (const auto& [voice, v] : inputs) {
        for (const SpeechInput& in : v) {
          const std::vector<double> scale = PitchScale(in);
          const auto t0 = std::chrono::steady_clock::now();
          const std::vector<float> y = m.shift(in, scale);
          seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          if (y.empty()) std::abort();
        }
      }
      speed[m.name].push_back(audioSeconds / seconds);
    }
  }

  for (std::size_t vi = 0; vi < voices.size(); ++vi) {
    const std::string& voice = voices[vi].first;
    for (std::size_t ii = 0; ii < items.size(); ++ii) {
      const SpeechInput& in = inputs[vi].second[ii];
      const int rate = in.sampleRate;
      const std::string stem = (dir / (voice + "-" + items[ii].name)).string();
      Write(stem + "-input.wav", in.samples, rate);
      const auto inPitch = Praat(script, stem + "-input.wav");
      const std::vector<double> scale = PitchScale(in);
      for (const Method& m : methods) {
        std::vector<float> y = m.shift(in, scale);
        const long lag = align ? EnvelopeLag(in.samples, y, rate) : 0;
        y = Shifted(y, lag);
        Write(stem + "-" + m.name + ".wav", y, rate);
        const auto outPitch = Praat(script, stem + "-" + m.name + ".wav");
        Score& s = scores[{m.name, voice}];
        s.lags.push_back(1000.0 * static_cast<double>(lag) / rate);
        int inVoiced = 0, outVoiced = 0;
        for (std::size_t k = 0; k < std::min(inPitch.size(), outPitch.size()); ++k) {
          const double t = inPitch[k].first;
          const std::size_t n = static_cast<std::size_t>(std::lround(t * rate));
          if (inPitch[k].second <= 0 || n >= in.targetHz.size()) continue;
          ++inVoiced;
          if (outPitch[k].second > 0) ++outVoiced;
          const auto a = LpcCepstrum(in.samples, static_cast<long>(n), rate);
          const auto b = LpcCepstrum(y, static_cast<long>(n), rate);
          if (!a.empty() && !b.empty()) s.envelopeDb.push_back(CepstralDistanceDb(a, b));
          const double target = in.targetHz[n];
          if (target <= 0) continue;
          ++s.voicedFrames;
          if (outPitch[k].second <= 0) {
            ++s.lostFrames;
            continue;
          }
          s.cents.push_back(std::abs(1200 * std::log2(outPitch[k].second / target)));
        }
        s.voicedKept.push_back(inVoiced > 0 ? static_cast<double>(outVoiced) / inVoiced : NAN);
      }
    }
  }

  std::printf("%zu items x %zu voices, %.1f s of speech; Praat tracks 60-450 Hz every 10 ms\n\n", items.size(),
              voices.size(), audioSeconds);
  std::printf("%-22s %-5s %9s %9s %8s %8s %10s %10s %11s\n", "shifter", "voice", "med ct", "p90 ct", "gross %",
              "lost %", "env dB", "voiced %", "lag ms");
  for (const Method& m : methods) {
    for (const auto& [voice, range] : voices) {
      const Score& s = scores[{m.name, voice}];
      const double gross = 100.0 * static_cast<double>(std::count_if(s.cents.begin(), s.cents.end(),
                                                                     [](double c) { return c > 1200 * std::log2(1.2); })) /
                           std::max<std::size_t>(1, s.cents.size());
      std::printf("%-22s %-5s %9.1f %9.1f %8.1f %8.1f %10.2f %10.1f %5.0f..%-5.0f\n", m.name.c_str(), voice.c_str(),
                  Percentile(s.cents, 0.5), Percentile(s.cents, 0.9), gross,
                  100.0 * s.lostFrames / std::max(1, s.voicedFrames), Percentile(s.envelopeDb, 0.5),
                  100.0 * Percentile(s.voicedKept, 0.5), *std::min_element(s.lags.begin(), s.lags.end()),
                  *std::max_element(s.lags.begin(), s.lags.end()));
    }
  }
  std::printf("\n%-22s %10s %10s %10s   (x real time over %d runs)\n", "shifter", "min", "median", "max", repeats);
  for (const Method& m : methods) {
    const auto& v = speed[m.name];
    std::printf("%-22s %10.1f %10.1f %10.1f\n", m.name.c_str(), *std::min_element(v.begin(), v.end()),
                Percentile(v, 0.5), *std::max_element(v.begin(), v.end()));
  }
  return 0;
}
