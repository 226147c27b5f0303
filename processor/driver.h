// The run of the processor from its first step to its last: seal check,
// status screen, busy semaphore, log, configuration and run state (owned
// here), the working phase (TIC processing or the area manager) and the end
// of the run.
#pragma once

// The whole run for the command line; returns the exit status (the
// kExit... values of toolbox/exitstatus.h).
int RunZovek(int argc, const char* const* argv);
