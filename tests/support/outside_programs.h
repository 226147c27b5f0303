// Helpers of the tests that drive outside programs: finding them, running
// them with a time limit, and a background server ended by its pid.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/testsupport.h"

// Runs spec with its program ended after `seconds` (through timeout(1));
// status 124 when the limit was reached.
RunResult RunBounded(RunSpec spec, int seconds);

// A TCP port on 127.0.0.1 that was free a moment ago, or 0.
int FreeLoopbackPort();

// 1 once something accepts connections on 127.0.0.1:port, 0 when nothing
// does within `seconds`.
int WaitForListener(int port, int seconds);

// A program started in the background in its own process group, with its
// output into a file; ended by its pid (and group) when the object goes.
struct BackgroundProgram {
  pid_t pid = -1;
  BackgroundProgram(const std::string& program, const std::vector<std::string>& args,
                    const std::string& cwd, const std::string& outputFile);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;
  // SIGTERM, then SIGKILL when it has not ended within two seconds.
  void Stop();
};

// crashmail's settings for one system in dir (its tmp/, create/, pkt/ and
// bad/ made there): the netmail area, inbound, outbound, then the lines of
// more (further areas). NODIRECTATTACH: plain attaches go normal, not Direct
// (points need that); ALLOWKILLSENT: sent attaches with KillSent are
// deleted. The path of the settings file.
std::string CrashmailPrefs(const std::string& dir, const std::string& aka,
                           const std::string& inbound, const std::string& outbound,
                           const std::string& netmail, const std::string& more = "");
