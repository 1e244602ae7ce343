// Waiting in a test for what another process or thread does: the condition
// is polled every couple of milliseconds until it holds or the limit passes.
// The limit is far above any real wait, for a loaded two-core machine or a
// sanitizer build: a test that works never reaches it, one that hangs still
// ends. Never wait a fixed time for something to have happened.
#pragma once

#include <chrono>
#include <thread>

const double k_wait_limit_seconds = 60.0;

// True as soon as cond() holds; false if it still does not at the limit.
template <class Cond>
bool wait_until(Cond cond, double limit_seconds = k_wait_limit_seconds)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
