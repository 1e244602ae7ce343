#!/usr/bin/env bash
# Runs every benchmark program of a build (the bench_* programs of the given
# folder) one after another; each program's results are kept in
# <folder>/results/<program>.json. The run fails, once every program has run,
# when a program failed or one of its benchmarks reported an error (a
# benchmark that finds no GL device or sound device skips with an error).
#
# usage: tools/run_benches.sh <folder> [--smoke] [benchmark options...]
#   --smoke   every benchmark runs once, not timed (QM_BENCH_SMOKE, see
#             bench/bench_runs.h), to show that it still works; a program's
#             output is shown only when it fails.
# Without --smoke each benchmark repeats five times and reports its mean,
# median and spread. Further options go to every program.
set -uo pipefail

dir=${1:?usage: tools/run_benches.sh <folder> [--smoke] [benchmark options...]}
shift
smoke=0
if [ "${1:-}" = --smoke ]; then
  smoke=1
  shift
fi
results=$dir/results
mkdir -p "$results"

programs=()
for b in "$dir"/bench_*; do
  [ -f "$b" ] && [ -x "$b" ] && programs+=("$b")
done
if [ ${#programs[@]} = 0 ]; then
  echo "run_benches: no benchmark programs in $dir" >&2
  exit 1
fi

# The benchmarks of a results file that reported an error, one a line.
errors_of() {
  python3 - "$1" <<'EOF'
import json, sys
try:
    runs = json.load(open(sys.argv[1]))["benchmarks"]
except (OSError, ValueError, KeyError):
    print("(no readable results)")
    sys.exit()
if not runs:
    print("(no benchmark ran)")
for b in runs:
    if b.get("error_occurred"):
        print(f"{b['name']}: {b.get('error_message', 'error')}")
EOF
}

failed=()
for b in "${programs[@]}"; do
  name=$(basename "$b")
  json=$results/$name.json
  log=$results/$name.log
  rm -f "$json"
  start=$SECONDS
  status=0
  if [ $smoke = 1 ]; then
    QM_BENCH_SMOKE=1 "$b" --benchmark_min_time=0 --benchmark_out="$json" --benchmark_out_format=json "$@" \
      >"$log" 2>&1 || status=$?
  else
    "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_out="$json" --benchmark_out_format=json "$@" 2>&1 | tee "$log" || status=$?
  fi
  errors=$(errors_of "$json")
  if [ "$status" != 0 ] || [ -n "$errors" ]; then
    failed+=("$name")
    [ $smoke = 1 ] && tail -n 40 "$log"
    echo "run_benches: $name FAILED (status $status, $((SECONDS - start)) s)"
    [ -z "$errors" ] || sed 's/^/  /' <<<"$errors"
  elif [ $smoke = 1 ]; then
    echo "run_benches: $name ran $(grep -c '"run_type": "iteration"' "$json") benchmarks in $((SECONDS - start)) s"
  fi
done

if [ ${#failed[@]} != 0 ]; then
  echo "run_benches: ${#failed[@]} of ${#programs[@]} benchmark programs failed: ${failed[*]} (output in $results)" >&2
  exit 1
fi
echo "run_benches: all ${#programs[@]} benchmark programs ran (results in $results)"
