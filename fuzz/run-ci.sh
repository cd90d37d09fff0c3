#!/usr/bin/env bash
# CI step: builds the fuzz targets and runs each for a short fixed time, all
# at once, starting from the committed corpus, the seeds and the regression
# cases (each of which is run first). Any fault fails the step.
#   fuzz/run-ci.sh [seconds per target, default 60]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-60}

build_fuzz_targets
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pids=()
for t in "${fuzz_targets[@]}"; do
  mkdir -p "$work/$t/corpus"
  cp -r "$fuzz_dir/corpus/$t/." "$fuzz_dir/regressions/$t/." "$work/$t/corpus/" 2>/dev/null || true
  make_seeds "$t" "$work/$t/corpus"
  # shellcheck disable=SC2046
  "$fuzz_build/fuzz/fuzz_$t" $(fuzz_options "$t") -max_total_time="$seconds" \
    -artifact_prefix="$work/$t/" "$work/$t/corpus" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!fuzz_targets[@]}"; do
  t=${fuzz_targets[$i]}
  if wait "${pids[$i]}"; then
    read -r execs edges < <(log_figures "$work/$t.log")
    echo "fuzz_$t: ok, $execs executions, $edges edges in ${seconds} s"
  else
    failed=1
    echo "fuzz_$t: FAULT"
    grep -aE -A30 'ERROR|fuzz: |SUMMARY|Test unit written' "$work/$t.log" | head -n 60
  fi
done
exit "$failed"
