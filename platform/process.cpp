// Child processes, started without a shell, and the signals a run ignores
// or takes as a request to stop.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sysio.h"

extern char** environ;

namespace {

constexpr int kChildSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGABRT, SIGXFSZ};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one thing a handler may touch: the first stop signal caught. It has to
// be a variable of the module, since a handler gets nothing handed to it.
volatile sig_atomic_t stopSignal = 0;

void OnStopSignal(int sig) {
  if (stopSignal == 0) stopSignal = sig;
}

void Ignore(int sig) {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// Starts argv[0], found on PATH, in the host directory dir (none: ours) into
// *pid, with ownGroup as the leader of a process group of its own; 0, or the
// error number of the start.
int Start(pid_t* pid, const char* const argv[], const char* dir, bool ownGroup) {
  posix_spawnattr_t attr;
  int err = posix_spawnattr_init(&attr);
  if (err != 0) return err;
  // Signals this run ignores are ignored by an exec'd program too; the child
  // gets the ordinary ones back so that a sysop can still stop it.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : kChildSignals) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGDEF;
  if (ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawn_file_actions_t actions;
  err = posix_spawn_file_actions_init(&actions);
  if (err == 0) {
    // Only the child changes its directory: ours keeps the relative names of the run.
    if (dir) err = posix_spawn_file_actions_addchdir_np(&actions, dir);
    if (err == 0) err = posix_spawnp(pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
  }
  posix_spawnattr_destroy(&attr);
  return err;
}

// The status RunProgram returns for a child's wait status.
int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

// Waits for pid until it ends: 1 with its wait status, or 0 with the cause kept.
int WaitEnd(pid_t pid, int* status) {
  while (waitpid(pid, status, 0) < 0) {
    if (errno != EINTR) return NoteError(errno), 0;
  }
  return 1;
}

// Waits for pid until it ends; its status, or -1.
int WaitFor(pid_t pid) {
  int status = 0;
  return WaitEnd(pid, &status) ? ExitStatusOf(status) : -1;
}

// Starts argv as RunProgram does; 1 with *pid, or 0 with the cause kept.
int StartIn(pid_t* pid, const char* const argv[], const char* dir, bool ownGroup) {
  char host[kPathMax];
  int err = EINVAL;
  if (argv && argv[0]) {
    if (dir && !ToHost(dir, host)) return 0;
    // What this program printed so far comes before what the child prints.
    std::fflush(nullptr);
    err = Start(pid, argv, dir ? host : nullptr, ownGroup);
  }
  if (err == 0) return 1;
  FailNone(err);
  return 0;
}

}  // namespace

int RunProgram(const char* const argv[], const char* dir) {
  pid_t pid;
  if (!StartIn(&pid, argv, dir, false)) return -1;
  return WaitFor(pid);
}

ProgramEnd RunProgramEnd(const char* const argv[], const char* dir) {
  ProgramEnd end{0, -1, 0};
  pid_t pid;
  if (!StartIn(&pid, argv, dir, false)) return end;
  end.started = 1;
  int status = 0;
  if (!WaitEnd(pid, &status)) return end;
  if (WIFEXITED(status)) {
    end.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

int RunProgramWithin(const char* const argv[], const char* dir, int seconds, int* killed) {
  *killed = 0;
  pid_t pid;
  if (!StartIn(&pid, argv, dir, true)) return -1;
  int64_t deadline = MonotonicMillis() + static_cast<int64_t>(seconds) * 1000;
  // Asked often at first, so that a quick program costs little, then every
  // 50 ms: a wait without a time limit has no portable form.
  int pause = 1;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return ExitStatusOf(status);
    if (done < 0 && errno != EINTR) return FailNone(errno);
    if (MonotonicMillis() >= deadline) break;
    SleepMillis(pause);
    if (pause < 50) pause *= 2;
  }
  // The whole group: a script's own children would hold on to the file.
  kill(-pid, SIGKILL);
  *killed = 1;
  return WaitFor(pid);
}

int ProgramOnPath(const char* name) {
  if (!name[0]) return Fail(ENOENT);
  auto executable = [](const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
  };
  if (std::strchr(name, '/')) return executable(name) ? 1 : Fail(ENOENT);
  // As posix_spawnp searches: an unset PATH is the system's default one.
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/bin:/usr/bin";
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (executable((dir.empty() ? std::string(".") : dir) + "/" + name)) return 1;
    if (end == std::string::npos) return Fail(ENOENT);
    start = end + 1;
  }
}

long ProcessId() { return static_cast<long>(getpid()); }

int ProcessExists(long pid) {
  if (pid <= 0) return 0;
  // EPERM: it exists, only it is another user's.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int SelfExecutablePath(char* buf, size_t size) {
  ssize_t n = size == 0 ? 0 : readlink("/proc/self/exe", buf, size);
  if (n < 0) return Fail(errno);
  if (static_cast<size_t>(n) >= size) return Fail(ENAMETOOLONG);
  buf[n] = '\0';
  return 1;
}

void IgnoreTerminateSignals() {
  Ignore(SIGTERM);
  Ignore(SIGABRT);
}

void IgnoreInterruptSignals() {
  Ignore(SIGINT);
  Ignore(SIGQUIT);
  Ignore(SIGHUP);
}

void CatchStopSignals() {
  for (int sig : kStopSignals) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    // A signal ignored from the start (nohup, a job in the background of a
    // script) stays ignored, as the shell meant.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction act{};
    act.sa_handler = OnStopSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    sigaction(sig, &act, nullptr);
  }
}

int StopRequested() { return stopSignal; }

const char* StopSignalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void EndBySignal(int sig) {
  std::fflush(nullptr);
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // only when the signal did not end it
}

void IgnoreFileSizeSignal() { Ignore(SIGXFSZ); }
