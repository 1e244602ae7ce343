#!/usr/bin/env bash
# Runs fuzz programs, at most <parallel> at once, each for <seconds>, from
# their work corpus (new inputs collect there) and the seed corpora.
# usage: run_targets.sh <fuzz program dir> <seconds> <parallel> <target>...
# Per target: work/<target>, findings/<target> (inputs that failed) and
# logs/<target>-<time>.log beside the programs; when a run ends its final stats
# and its last coverage line are printed. Exits 1, naming them, when any
# target crashed, timed out, ran out of memory or could not start.
set -uo pipefail
dir=$1 seconds=$2 parallel=$3
shift 3
src=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$dir" || exit 1
# Every input goes through a temporary file: keep those in memory unless told
# otherwise (a disk-backed /tmp makes the file readers several times slower).
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p logs
failed=$(mktemp)
trap 'rm -f "$failed"' EXIT
run_one() {
  local t=$1 log
  log="logs/$t-$(date +%Y%m%d-%H%M%S).log"
  mkdir -p "work/$t" "findings/$t"
  local seeds=()
  for c in corpus/$t ${QM_FUZZ_EXTRA_CORPUS:+$QM_FUZZ_EXTRA_CORPUS/$t}; do [ -d "$c" ] && seeds+=("$c"); done
  # A deep stack of their own spares the script targets a thread hand-off
  # for every input (fuzzSupport.h).
  ulimit -s unlimited 2>/dev/null || true
  # The script targets share a dictionary of the language's words and of the
  # shapes hostile scripts take.
  local dict=()
  case "$t" in script_*) dict=(-dict="$src/dicts/script.dict") ;; esac
  ASAN_OPTIONS=detect_leaks=1 nice -n 10 "./fuzz_$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 \
    "${dict[@]}" -artifact_prefix="findings/$t/" -print_final_stats=1 "work/$t" "${seeds[@]}" > "$log" 2>&1
  local rc=$?
  echo "== $t (exit $rc)"
  [ "$rc" -eq 0 ] || echo "$t" >> "$failed"
  grep -E "^#[0-9]+" "$log" | tail -n 1
  grep -E "^(stat::|==[0-9]+==ERROR|SUMMARY|Test unit written)" "$log"
}
running=0
for t in "$@"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait
if [ -s "$failed" ]; then
  echo "fuzz: failed: $(sort "$failed" | tr '\n' ' ')(inputs in $dir/findings/<target>, output in $dir/logs)"
  exit 1
fi
