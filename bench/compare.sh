#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process comparisons: installs what is missing, builds the bench
# preset, installs the peer annotator from npm, and runs compare.py.
#   bench/compare.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
command -v node >/dev/null && command -v npm >/dev/null || {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm
}
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)"
(cd bench/peer && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)

sentences=$(mktemp)
trap 'rm -f "$sentences"' EXIT
cut -f1 ../shared/eval/cpp_dev_trad.tsv >"$sentences"
python3 bench/compare.py --build build-bench --sentences "$sentences" --runs "${1:-7}"
echo
build-bench/bench/engine_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
