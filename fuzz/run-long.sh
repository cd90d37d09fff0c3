#!/usr/bin/env bash
# Long fuzz runs, one process per target, in the background of the caller.
#   fuzz/run-long.sh run [seconds per target, default 3600] [targets...]
#       fuzzes each target until it has run that long, restarting it after
#       each fault it finds (the input is kept as WORK/NAME/crash-*,
#       timeout-*, ...); the corpus grows in WORK/NAME/corpus.
#   fuzz/run-long.sh report
#       executions, edges, time run and faults kept, per target, summed
#       over every run in WORK.
#   fuzz/run-long.sh merge [targets...]
#       minimizes WORK/NAME/corpus together with the committed corpus into
#       fuzz/corpus/NAME (libFuzzer -merge=1).
# WORK is $DELVER_FUZZ_WORK, by default build-fuzz/long. The binaries are
# built once at the start of "run" and picked up again at every restart.
set -euo pipefail
source "$(dirname "$0")/common.sh"
work=${DELVER_FUZZ_WORK:-$fuzz_build/long}
command=${1:-run}
shift || true

fuzz_one() {
  local t=$1 seconds=$2 dir=$work/$1 start now left n
  mkdir -p "$dir/corpus"
  make_seeds "$t" "$dir/seeds"
  cp -r "$fuzz_dir/regressions/$t/." "$dir/seeds/" 2>/dev/null || true
  cp -rn "$fuzz_dir/corpus/$t/." "$dir/corpus/" 2>/dev/null || true
  left=$((seconds - $(spent "$t")))
  while [ "$left" -gt 0 ]; do
    n=$(ls "$dir" | grep -c '^log-' || true)
    start=$(date +%s)
    # shellcheck disable=SC2046
    "$fuzz_build/fuzz/fuzz_$t" $(fuzz_options "$t") -max_total_time="$left" \
      -artifact_prefix="$dir/" "$dir/corpus" "$dir/seeds" >"$dir/log-$n" 2>&1 || true
    now=$(date +%s)
    read -r execs edges < <(log_figures "$dir/log-$n" || echo "0 0")
    printf '%s\t%s\t%s\t%s\n' "$start" "$now" "${execs:-0}" "${edges:-0}" >>"$dir/runs.tsv"
    left=$((left - (now - start)))
    # A run that stopped at once (a fault in the first inputs) waits a
    # little, so a fault that stays is not retried in a tight loop.
    [ $((now - start)) -lt 5 ] && sleep 30 && left=$((left - 30))
  done
}

# Seconds a target has run, from its ledger.
spent() {
  local f=$work/$1/runs.tsv
  [ -f "$f" ] || { echo 0; return; }
  awk '{s += $2 - $1} END {print s + 0}' "$f"
}

case "$command" in
  run)
    seconds=${1:-3600}
    shift || true
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${fuzz_targets[@]}")
    build_fuzz_targets >/dev/null
    for t in "${targets[@]}"; do
      fuzz_one "$t" "$seconds" &
      echo "fuzz_$t: pid $!, log in $work/$t"
    done
    wait
    ;;
  report)
    printf '%-10s %12s %7s %8s %s\n' target executions edges seconds faults
    for t in "${fuzz_targets[@]}"; do
      f=$work/$t/runs.tsv
      [ -f "$f" ] || continue
      faults=$(ls "$work/$t" | grep -cE '^(crash|timeout|oom|leak|slow-unit)-' || true)
      awk -v t="$t" -v faults="$faults" \
        '{s += $2 - $1; e += $3; if ($4 > c) c = $4}
         END {printf "%-10s %12d %7d %8d %d\n", t, e, c, s, faults}' "$f"
    done
    ;;
  merge)
    targets=("$@")
    [ ${#targets[@]} -gt 0 ] || targets=("${fuzz_targets[@]}")
    for t in "${targets[@]}"; do
      # A copy of the corpus, which a run still going changes under it.
      merged=$(mktemp -d)
      mkdir "$merged/in" "$merged/out"
      cp -r "$fuzz_dir/corpus/$t/." "$work/$t/corpus/." "$work/$t/seeds/." "$merged/in/" 2>/dev/null || true
      "$fuzz_build/fuzz/fuzz_$t" -merge=1 -timeout=5 -max_len="$(max_len "$t")" "$merged/out" \
        "$merged/in" >"$work/$t/merge.log" 2>&1
      rm -rf "$fuzz_dir/corpus/$t"
      mkdir -p "$fuzz_dir/corpus/$t"
      cp "$merged"/out/* "$fuzz_dir/corpus/$t/"
      rm -rf "$merged"
      echo "fuzz_$t: $(ls "$fuzz_dir/corpus/$t" | wc -l) inputs in fuzz/corpus/$t"
    done
    ;;
  *)
    echo "usage: $0 run [seconds] [targets...] | report | merge [targets...]" >&2
    exit 2
    ;;
esac
