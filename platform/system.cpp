// The current directory, the clock and the environment.
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sysio.h"

// Returns 1 with the path in buf; a buffer too small for it fails with ERANGE kept as the cause.
int GetCurrentDir(char* buf, size_t size) { return getcwd(buf, size) != nullptr || Fail(errno); }

int SetCurrentDir(const char* path) {
  char host[kPathMax];
  return ToHost(path, host) && (chdir(host) == 0 || Fail(errno));
}

int64_t NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

// Setting the system's date does not move this clock, so the deadline RunProgramWithin computes
// from it holds.
int64_t MonotonicMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMillis(int milliseconds) {
  // nanosleep takes less than a whole second in its nanoseconds: 1500 ms becomes 1 s and 500000000
  // ns. A signal can end the wait early.
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&wait, nullptr);
}

void LocalTimeOf(int64_t seconds, LocalDate* out) {
  time_t t = static_cast<time_t>(seconds);
  tm parts{};
  localtime_r(&t, &parts);
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
}

const char* GetEnv(const char* name) { return getenv(name); }

long ProcessNumber() { return static_cast<long>(getpid()); }
