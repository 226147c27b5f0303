// The fault hook of platform/ turned on for one part of a test, in the test's
// own process: the hook reads its environment once, so it is made to read it
// again on the way in and on the way out.
#pragma once

#include <stdlib.h>

#include <string>

#include "platform/sysio.h"

// Sets the variable name to value and reloads the hook; the destructor removes
// the variable and reloads the hook again (off).
struct ScopedFault {
  std::string name;
  ScopedFault(const std::string& variable, const std::string& value) : name(variable) {
    setenv(name.c_str(), value.c_str(), 1);
    FaultHookReload();
  }
  ~ScopedFault() {
    unsetenv(name.c_str());
    FaultHookReload();
  }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;
};
