#!/bin/sh
# Runs fuzz targets for FUZZ_SECONDS each (default 60) and reports, for each,
# the executions and any finding. A finding is kept in fuzz/findings/<target>/;
# replay it with the target's executable and the file's path, then pin it with
# a regression test in tests/robustness/ before fixing it.
# Usage: fuzz/run.sh BUILD_DIR [target...]   (run from the repository root)
set -u
build=${1:?usage: fuzz/run.sh BUILD_DIR [target...]}
shift
seconds=${FUZZ_SECONDS:-60}
targets=${*:-descriptor template_file profile prefab_map map_indenter map_geometry module_text}

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# The longest input a target is given, where the default (the longest seed,
# at least 4 KB) only slows it down: a settings file holds the longest seed
# (the default settings) whole, a prefab a few brushes and entities. 0 lets
# libFuzzer choose.
max_len() {
  case $1 in
    profile) echo 2560 ;;
    prefab_map) echo 2048 ;;
    *) echo 0 ;;
  esac
}

findings=0
for t in $targets; do
  exe=$build/fuzz/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "$t: no fuzz target $exe (build it with make fuzz)" >&2
    findings=$((findings + 1))
    continue
  fi
  # The committed seeds are read only; what the run learns stays in the build folder.
  work=$build/fuzz-corpus/$t
  log=$build/fuzz-$t.log
  mkdir -p "$work" "fuzz/findings/$t"
  "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -max_len="$(max_len "$t")" \
    -dict="fuzz/dict/$t.dict" -artifact_prefix="fuzz/findings/$t/" \
    "$work" "fuzz/corpus/$t" >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  inputs=$(find "$work" -type f | wc -l | tr -d ' ')
  kept=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log")
  if [ "$status" -eq 0 ] && [ -z "$kept" ]; then
    echo "$t: ${runs:-?} executions in ${took:-$seconds} s, $inputs inputs in the corpus, no finding"
  else
    findings=$((findings + 1))
    why=$(grep -a -m 1 -E 'ERROR: |runtime error: |property violated: ' "$log")
    echo "$t: FINDING after ${runs:-?} executions: ${kept:-no input kept} (status $status)"
    echo "  ${why:-see $log}"
    echo "  log: $log"
  fi
done
if [ "$findings" -ne 0 ]; then
  echo "fuzzing: $findings target(s) with a finding" >&2
  exit 1
fi
echo "fuzzing: no finding"
