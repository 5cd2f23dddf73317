#!/usr/bin/env bash
# The fuzz campaign: builds the clang configuration (build/fuzz, -DZ32_FUZZ=ON:
# libFuzzer coverage, AddressSanitizer and UndefinedBehaviorSanitizer on every
# library) and runs the fuzz targets, all at once or taking turns (-p), each
# from a working copy of its committed corpus (fuzz/corpus/<target>), with
# libFuzzer's default limits and -malloc_limit_mb=1024.
#
#   scripts/fuzz.sh [-t SECONDS | -n RUNS] [-p PROCESSES] [-w TARGET=WORKERS ...] [TARGET ...]
#
#   -t SECONDS   each process runs for that long (default 60)
#   -n RUNS      each target runs that many executions in all, shared out
#                among its workers (e.g. -n 10000000)
#   -p N         at most N processes at a time: the targets take turns, each
#                with N workers (or fewer by -w); without it every target
#                runs at once
#   -w T=N       N processes for target T (default 1 each, N with -p); they
#                share the target's working corpus and pick up each other's
#                finds
#   TARGET       probe read scale props write (default: all)
#
# On a machine shared with others, -p keeps the campaign to its share: with
# -p 5, 10 million executions of every target take about a quarter of an hour
# (scripts/fuzz.sh -n 10000000 -p 5).
#
# Logs, working corpora and crash inputs land in build/fuzz/campaign/ (or in
# $Z32_FUZZ_OUT). At the end it prints, per target, the executions (summed
# over its workers), the seconds it ran and the executions per second, the
# coverage of the last stats line (cov: edges, ft: features) and every crash
# input; the exit status is 1 when any target found something. A crash input
# that shows a fault belongs in fuzz/corpus/<target>/ under the fault's name,
# with a test named after it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
build="$root/build/fuzz"
out="${Z32_FUZZ_OUT:-$build/campaign}"
seconds=60
runs=""
processes=""
declare -A workers=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -n) runs="$2"; shift 2 ;;
    -p) processes="$2"; shift 2 ;;
    -w) workers["${2%%=*}"]="${2#*=}"; shift 2 ;;
    -h|--help) z32_print_help "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(probe read scale props write)

z32_install_missing "${Z32_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DZ32_FUZZ=ON -DZ32_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j "${JOBS:-8}" "${targets[@]/#/fuzz_}"

# The modules take the sanitizer runtime from its shared copy, which the
# loader then does not list first; the check of that order is not needed.
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

declare -A took=()
pids=()
# start TARGET: its workers, in the background.
start() {
  local t="$1" n
  n="${workers[$t]:-${processes:-1}}"
  [ -z "$processes" ] || [ "$n" -le "$processes" ] || n="$processes"
  mkdir -p "$out/$t/corpus" "$out/$t/crashes"
  rm -f "$out/$t"/worker*.log
  cp -n "$root/fuzz/corpus/$t/"* "$out/$t/corpus/" 2>/dev/null || true
  limit=(-max_total_time="$seconds")
  [ -z "$runs" ] || limit=(-runs=$(( (runs + n - 1) / n )))
  for i in $(seq 1 "$n"); do
    # Run from the program's folder: the target loads Z32BMP.fio from there.
    (cd "$build/bin" && exec "./fuzz_$t" -malloc_limit_mb=1024 -print_final_stats=1 -reload=1 \
       -artifact_prefix="$out/$t/crashes/" "${limit[@]}" "$out/$t/corpus" \
       >"$out/$t/worker$i.log" 2>&1) &
    pids+=($!)
  done
  echo "fuzz.sh: $t: $n processes; logs in $out/$t/worker*.log"
}
finish() {
  for p in "${pids[@]}"; do wait "$p" || true; done
  pids=()
}
if [ -n "$processes" ]; then
  for t in "${targets[@]}"; do
    began=$(date +%s)
    start "$t"
    finish
    took[$t]=$(( $(date +%s) - began ))
  done
else
  began=$(date +%s)
  for t in "${targets[@]}"; do start "$t"; done
  finish
  for t in "${targets[@]}"; do took[$t]=$(( $(date +%s) - began )); done
fi

found=0
printf '%-6s %12s %7s %9s %7s %7s  %s\n' target executions seconds execs/s cov ft crashes
for t in "${targets[@]}"; do
  execs=0 cov=0 ft=0
  for log in "$out/$t"/worker*.log; do
    e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    execs=$(( execs + ${e:-0} ))
    line=$(grep -E '^#[0-9]+.*cov: [0-9]+ ft: [0-9]+' "$log" | tail -1 || true)
    c=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$line")
    f=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$line")
    [ "${c:-0}" -gt "$cov" ] && cov=$c
    [ "${f:-0}" -gt "$ft" ] && ft=$f
  done
  crashes=$(find "$out/$t/crashes" -type f | wc -l)
  [ "$crashes" -eq 0 ] || found=1
  secs="${took[$t]:-0}"
  printf '%-6s %12s %7s %9s %7s %7s  %s\n' "$t" "$execs" "$secs" "$(( execs / (secs > 0 ? secs : 1) ))" "$cov" "$ft" \
    "$crashes"
  find "$out/$t/crashes" -type f -printf '         %p\n'
done
exit "$found"
