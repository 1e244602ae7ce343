// A global that a test sets for its own cases: the old value comes back when
// the scope ends, also when a failed assertion returns from the test early,
// so the next case in the same process starts from the program's own state.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>

template <class T>
class SetForScope
{
public:
  SetForScope(T& global, T value) : global(global), old(std::move(global)) { global = std::move(value); }
  // Only keeps the old value: the test changes the global as it goes.
  explicit SetForScope(T& global) : global(global), old(global) {}
  ~SetForScope() { global = std::move(old); }

  SetForScope(const SetForScope&) = delete;
  SetForScope& operator=(const SetForScope&) = delete;

private:
  T& global;
  T old;
};

// An environment variable set for a scope (unset with a null value), and
// put back as it was when the scope ends.
class EnvForScope
{
public:
  // Only keeps the old value: the test sets the variable as it goes.
  explicit EnvForScope(const char* name) : name(name)
  {
    const char* was = getenv(name);
    had = was != nullptr;
    if (had) old = was;
  }
  EnvForScope(const char* name, const char* value) : EnvForScope(name)
  {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvForScope()
  {
    if (had) setenv(name.c_str(), old.c_str(), 1);
    else unsetenv(name.c_str());
  }

  EnvForScope(const EnvForScope&) = delete;
  EnvForScope& operator=(const EnvForScope&) = delete;

private:
  std::string name, old;
  bool had = false;
};
