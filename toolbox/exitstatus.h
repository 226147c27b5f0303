// The exit statuses of all four programs, for cron, systemd and the scripts
// that chain them ("zovek && zovek amgr && zovekclean").
#pragma once

// The run did its work; also "Nothing to do!" and a run that found another
// task holding the semaphore (an overlapping cron run is normal).
constexpr int kExitDone = 0;
// zovek only: the program file failed its integrity self-check.
constexpr int kExitDamaged = 1;
// The command line is wrong (the usage is shown on standard error).
constexpr int kExitUsage = 2;
// The program could not do its work: configuration unreadable or unusable,
// log or semaphore not created, directories refused, nothing converted or
// hatched because of an error; zovek check: problems found.
constexpr int kExitFailed = 3;
// zovek: the run went through, but part of its work failed (a forward not
// written, wcfile not started or failed).
constexpr int kExitPartly = 4;
