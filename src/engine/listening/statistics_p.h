// SPDX-License-Identifier: GPL-3.0-or-later
// Order statistics of pitch and length values, shared by the tracker and the
// judge. Each takes its own copy, since it reorders it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tonestaff::listening_detail {

// The middle value (the upper one of an even count); 0 for no values.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// The q-quantile (0..1), interpolated between neighbouring values; 0 for no values.
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double pos = q * (v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(pos);
  if (i + 1 >= v.size()) return v.back();
  return v[i] + (pos - i) * (v[i + 1] - v[i]);
}

}  // namespace tonestaff::listening_detail
