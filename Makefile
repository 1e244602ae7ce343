# Quillmere: `make run` to play, `make test` to run every test headless.
BUILD     ?= build
ASAN      ?= build-asan
JOBS      ?= $(shell nproc)
CMAKE_GEN := -G Ninja

# A clean clone elsewhere reuses what an earlier build compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
# The test programs precompile GoogleTest's header: compiles that use it are
# cached only with these.
export CCACHE_SLOPPINESS := pch_defines,time_macros

.PHONY: all run test test-asan bench bench-build bench-smoke bench-compare fuzz bootstrap configure build clean

all: build

bootstrap:
	@bash tools/bootstrap.sh

$(BUILD)/CMakeCache.txt: | bootstrap
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: bootstrap $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/bin && ./game

# The unit and renderer tests keep every core busy; then the end-to-end
# tests, E2E_JOBS at once (three, on any machine): each mostly waits on its
# game's time and its player's steps, not on the processor, so three share
# two cores with little loss (tests/CMakeLists.txt says what they may not
# share, and which take two of the three places).
E2E_JOBS  ?= 3
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e
	cd $(BUILD) && ctest --output-on-failure -j $(E2E_JOBS) -L e2e

# Unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer, with
# assertions on; the libraries at -O1, whose tests run about a quarter faster
# than at -O0 (the tests' own code stays at -O0, tests/CMakeLists.txt). Each
# test program runs as a few processes, not one per case (QM_TEST_SHARDS).
# Debug information is line tables only (-g1), enough for the sanitizers'
# stack traces: full information took a fifth longer to compile.
test-asan: bootstrap
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_TEST_SHARDS=ON \
	  "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
	cmake --build $(ASAN) -j $(JOBS)
	# One run of both kinds, the longest first: the renderer tests set their
	# own ASAN_OPTIONS (no leak checks: the GL driver keeps allocations of
	# its own until exit), everything else is checked for leaks too. Each
	# process runs its cases shuffled by one seed, TEST_SEED (1 to 99999): a
	# new one each run unless given, printed before the run and after a
	# failure; `make test-asan TEST_SEED=<seed>` runs the same orders again.
	@seed=$(TEST_SEED); seed=$${seed:-$$(shuf -i 1-99999 -n 1)}; \
	echo "test-asan: each process's cases shuffled with seed $$seed"; \
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 GTEST_RANDOM_SEED=$$seed \
	  ctest --output-on-failure -j $(JOBS) -L '^(unit|gl)$$' || \
	{ echo "test-asan: failed with the cases shuffled by seed $$seed: make test-asan TEST_SEED=$$seed" \
	       "runs the same orders (one program: cd $(ASAN) && GTEST_RANDOM_SEED=$$seed ctest -R <name>)"; exit 1; }

# Every benchmark (bench/), built into $(BUILD) beside the game; each
# program's results are kept in $(BUILD)/bench/results (tools/run_benches.sh).
# bench-smoke runs every benchmark once, untimed, to show that each still
# builds and runs (CI).
bench-build: bootstrap
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DQM_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target bench_programs

bench: bench-build
	@bash tools/run_benches.sh $(BUILD)/bench

bench-smoke: bench-build
	@bash tools/run_benches.sh $(BUILD)/bench --smoke

# The script benchmarks of the revision before the interpreter's every-1,024-
# instructions check and of this tree, interleaved on cores 6 and 7, side by
# side (tools/bench_compare.sh; ROUNDS, BASE, CPUS as it describes).
bench-compare: bootstrap
	@bash tools/bench_compare.sh

# Every fuzz target (fuzz/) built with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, run FUZZ_TIME seconds each, FUZZ_PARALLEL at once,
# from the generated seeds; new inputs collect in $(FUZZ)/fuzz/work/<target>,
# crashes in $(FUZZ)/fuzz/findings/<target> (copy them into
# fuzz/regressions/<target>), each run's output in $(FUZZ)/fuzz/logs/<target>.log;
# it fails, naming the targets, when any of them found something.
FUZZ      ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_PARALLEL ?= 1
FUZZ_CC   ?= clang-14
FUZZ_CXX  ?= clang++-14
FUZZ_FLAGS := -fsanitize=address,undefined,float-cast-overflow,fuzzer-no-link -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer
fuzz: bootstrap
	@command -v $(FUZZ_CXX) >/dev/null || { echo "make fuzz needs $(FUZZ_CXX) (tools/bootstrap.sh installs it)"; exit 1; }
	CCACHE_DISABLE=1 cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_FUZZ=ON -DQM_TESTS=OFF \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  "-DCMAKE_C_FLAGS=$(FUZZ_FLAGS)" "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined,float-cast-overflow" \
	  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined,float-cast-overflow"
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_programs fuzz_corpus
	@QM_FUZZ_EXTRA_CORPUS=$(CURDIR)/$(BUILD)/fuzz/corpus bash fuzz/run_targets.sh $(FUZZ)/fuzz $(FUZZ_TIME) $(FUZZ_PARALLEL) \
	  $$(cd $(FUZZ)/fuzz && ls fuzz_* | sed 's/^fuzz_//' | grep -vx seeds)

clean:
	rm -rf $(BUILD) $(ASAN)
