#!/usr/bin/env bash
# Compares the script benchmarks of an earlier revision with this tree's,
# both run on the same cores, interleaved (base, now; then now, base; ...), so
# both see the same machine load. Prints one table: each benchmark's CPU time
# in both builds (the least over the rounds: other work on the machine only
# ever adds time), and their ratio.
#
# The default base is the revision before the interpreter began calling the
# limit hook every 1,024 instructions (the commit that added
# tools/squirrel-patches/0017-allocations-stay-under-the-ceiling.patch, less
# one): the ratio is then what the script checks added since cost.
#
# usage: tools/bench_compare.sh [rounds]
# environment:
#   BASE=<revision>   the revision to compare with (default: see above)
#   BASE_TREE=<dir>   where the base's source is unpacked and built
#                     (default build-bench-base/src; an existing checkout of
#                     BASE, such as a git worktree, may be given)
#   CPUS=6,7          the cores the benchmarks run on (taskset)
#   JOBS=2            build jobs
#   FILTER_CALL, FILTER_WORLD   benchmark filters of bench_script_call and
#                     bench_world_script (empty: that program is not run)
# The builds are RelWithDebInfo (as `make bench`) in build-bench/ and
# $BASE_TREE/build-bench/; only the two benchmark programs are built. A base
# unpacked here builds this tree's call benchmarks (they use the glue's API
# alone), so benchmarks added since run on both sides. Benchmarks that time
# their calls themselves (one call, then a pause) compare their median call.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-${ROUNDS:-5}}
cpus=${CPUS:-6,7}
jobs=${JOBS:-2}
# Script to native calls and back, the main menu's world, a universe, every
# world entered from a universe and every kind of world, each generated on the
# calling thread alone (erosion's helper threads would measure the scheduler).
filter_call=${FILTER_CALL-.}
filter_world=${FILTER_WORLD-'BM_GenerateMainMenu/0/|BM_GenerateUniverse|BM_GenerateGameWorld/|BM_GenerateKind/[0-9]+/0/'}

cd "$root"
if [ -z "${BASE:-}" ]; then
  added=$(git log --diff-filter=A --format=%H -- tools/squirrel-patches/0017-allocations-stay-under-the-ceiling.patch | tail -n 1)
  [ -n "$added" ] || { echo "bench_compare: cannot find the commit that added patch 0017; give BASE=<revision>" >&2; exit 1; }
  BASE=$added^
fi
base_rev=$(git rev-parse --verify "$BASE^{commit}") || { echo "bench_compare: no revision $BASE" >&2; exit 1; }
base_tree=${BASE_TREE:-$root/build-bench-base/src}

export CCACHE_NOHASHDIR=true

# The base's source: unpacked from git unless the tree there already holds it.
if [ -d "$base_tree/.git" ] || [ -f "$base_tree/.git" ]; then
  have=$(git -C "$base_tree" rev-parse HEAD)
  if [ "$have" != "$base_rev" ]; then
    echo "bench_compare: $base_tree is at ${have:0:10}, not the base ${base_rev:0:10}" >&2
    exit 1
  fi
elif [ "$(cat "$base_tree/.bench-rev" 2>/dev/null)" != "$base_rev" ]; then
  echo "bench_compare: unpacking ${base_rev:0:10} into $base_tree"
  rm -rf "$base_tree"
  mkdir -p "$base_tree"
  git archive "$base_rev" | tar -x -C "$base_tree"
  echo "$base_rev" > "$base_tree/.bench-rev"
fi
if [ -f "$base_tree/.bench-rev" ]; then
  cmp -s "$root/bench/script_call_bench.cpp" "$base_tree/bench/script_call_bench.cpp" ||
    cp "$root/bench/script_call_bench.cpp" "$base_tree/bench/script_call_bench.cpp"
fi
# The Squirrel download is shared; each tree patches its own copy.
if [ -d "$root/.deps/squirrel3/dl" ] && [ ! -d "$base_tree/.deps/squirrel3/dl" ]; then
  mkdir -p "$base_tree/.deps/squirrel3"
  cp -a "$root/.deps/squirrel3/dl" "$base_tree/.deps/squirrel3/"
fi

build() {
  local tree=$1
  echo "bench_compare: building the benchmarks of $tree"
  (cd "$tree" && bash tools/bootstrap.sh)
  if [ ! -f "$tree/build-bench/CMakeCache.txt" ]; then
    cmake -S "$tree" -B "$tree/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BENCH=ON -DQM_TESTS=OFF >/dev/null
  fi
  CCACHE_BASEDIR=$tree cmake --build "$tree/build-bench" -j "$jobs" --target bench_script_call bench_world_script >/dev/null
}
build "$base_tree"
build "$root"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() {  # side program filter round
  local side=$1 prog=$2 filter=$3 r=$4 tree
  if [ "$side" = base ]; then tree=$base_tree; else tree=$root; fi
  # The world benchmarks read the data of their own tree (QM_SOURCE_DIR).
  local json="$out/$side-$prog-$r.json" status=0
  # Each call benchmark runs three times a round (the world benchmarks
  # repeat five times of their own), each a sample for the least.
  local reps=()
  [ "$prog" = bench_script_call ] && reps=(--benchmark_repetitions=3)
  taskset -c "$cpus" "$tree/build-bench/bench/$prog" --benchmark_filter="$filter" "${reps[@]}" \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>"$out/$side-$prog-$r.err" || status=$?
  # An older build may fail on its way out after writing every result: its
  # figures still count when the file is whole.
  if ! python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1]))["benchmarks"] else 1)' "$json" 2>/dev/null; then
    echo "bench_compare: $side $prog failed (status $status):" >&2
    tail -n 5 "$out/$side-$prog-$r.err" >&2
    exit 1
  fi
  if [ "$status" != 0 ]; then
    echo "bench_compare: note: $side $prog ended with status $status after writing its results" >&2
  fi
}
for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) = 1 ]; then order="base now"; else order="now base"; fi
  echo "bench_compare: round $r of $rounds ($order, cores $cpus)"
  for prog in bench_script_call bench_world_script; do
    if [ "$prog" = bench_script_call ]; then filter=$filter_call; else filter=$filter_world; fi
    [ -n "$filter" ] || continue
    for side in $order; do run "$side" "$prog" "$filter" "$r"; done
  done
done

echo
echo "base ${base_rev:0:10} ($(git log -1 --format=%ad --date=format:%Y-%m-%d "$base_rev"))" \
     "against now $(git rev-parse --short=10 HEAD)$(git diff --quiet HEAD -- 2>/dev/null || echo ' (with changes)')," \
     "least CPU time of $rounds interleaved rounds on cores $cpus"
python3 - "$out" <<'EOF'
import json, os, statistics, sys
out = sys.argv[1]
times = {}   # (side, name) -> [cpu_time, ...]
real = {}
units = {}
order = []
for f in sorted(os.listdir(out)):
    if not f.endswith(".json"):
        continue
    side = f.split("-", 1)[0]
    for b in json.load(open(os.path.join(out, f)))["benchmarks"]:
        # Benchmarks repeated in the program report their median only; the
        # call benchmarks report each repetition (their aggregates are skipped).
        if b.get("run_type") == "aggregate":
            if "/repeats:" not in b["run_name"] or b.get("aggregate_name") != "median":
                continue
            name = b["run_name"]
        else:
            name = b["run_name"] if "run_name" in b else b["name"]
        manual = "/manual_time" in name
        name = name.replace("/repeats:5", "").replace("/real_time", "").replace("/manual_time", "")
        name = name.replace("/iterations:1000", "")
        if name not in units:
            units[name] = b["time_unit"]
            order.append(name)
        # A benchmark that times its own calls leaves its pauses out of its
        # time only (its processor time counts them), and its median call
        # leaves out the calls that waited for the processor.
        if "median_ns" in b:
            units[name] = "ns"
            t = b["median_ns"]
        else:
            t = b["real_time"] if manual else b["cpu_time"]
        times.setdefault((side, name), []).append(t)
        real.setdefault((side, name), []).append(b["real_time"])
w = max(len(n) for n in order) if order else 10
print(f"{'benchmark':<{w}}  {'base':>12}  {'now':>12}  {'now/base':>8}  {'(wall)':>7}")
worst = None
ratios = []
for n in order:
    a, b = times.get(("base", n)), times.get(("now", n))
    if not a or not b:
        print(f"{n:<{w}}  {'-' if not a else '':>12}  {'-' if not b else '':>12}  (in one build only)")
        continue
    ma, mb = min(a), min(b)
    ratio = mb / ma
    wall = min(real[("now", n)]) / min(real[("base", n)])
    ratios.append(ratio)
    if worst is None or ratio > worst[0]:
        worst = (ratio, n)
    flag = "  over 5%" if ratio > 1.05 else ""
    u = units[n]
    print(f"{n:<{w}}  {ma:>9.4g} {u:<2}  {mb:>9.4g} {u:<2}  {ratio:>8.3f}  {wall:>7.3f}{flag}")
if ratios:
    gm = 1.0
    for r in ratios:
        gm *= r
    gm **= 1.0 / len(ratios)
    print(f"\ngeometric mean now/base {gm:.3f}; largest {worst[0]:.3f} ({worst[1]})")
EOF
