// How many times a benchmark that fixes its own count runs: `n`, or once in a
// smoke run (QM_BENCH_SMOKE set: `make bench-smoke` runs every benchmark to
// see that it still works, not to time it).
#pragma once

#include <cstdlib>

inline int bench_runs(int n)
{
  const char* smoke = std::getenv("QM_BENCH_SMOKE");
  return smoke && *smoke ? 1 : n;
}
