// Child processes, started without a shell, and the signals a run ignores
// or takes as a request to stop.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------- what a program leaves

// While one lives, this process is the child subreaper of its descendants:
// a process whose parent ends, however it detached (a session of its own, a
// double fork), becomes our child instead of init's, so that it can be
// found and ended. Where the kernel has no subreapers nothing changes.
struct Subreaper {
  int before = 0;
  Subreaper() {
    prctl(PR_GET_CHILD_SUBREAPER, &before);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, before); }
  Subreaper(const Subreaper&) = delete;
  Subreaper& operator=(const Subreaper&) = delete;
};

// 1 when this process has a child, living or ended: asked without reaping.
bool HasChildren() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// The children of this process, as /proc tells them (none without /proc).
// Looking at /proc is no file operation of the run: it goes past the seam.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  if (!HasChildren()) return children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  long self = static_cast<long>(getpid());
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end) continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char stat[256];
    ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0) continue;
    stat[n] = '\0';
    // The command name in parentheses may hold any byte: the fields are
    // read after its last ')': state, then the parent's id.
    const char* name = std::strrchr(stat, ')');
    char state = 0;
    long parent = 0;
    if (name && std::sscanf(name + 1, " %c %ld", &state, &parent) == 2 && parent == self) {
      children.push_back(static_cast<pid_t>(pid));
    }
  }
  closedir(proc);
  return children;
}

// The children not in before that still run; those that ended are reaped.
std::vector<pid_t> LivingLeftovers(const std::vector<pid_t>& before) {
  std::vector<pid_t> living;
  for (pid_t child : Children()) {
    bool known = false;
    for (pid_t old : before) known |= old == child;
    if (known) continue;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) living.push_back(child);
  }
  return living;
}

// A process that forks as fast as it is killed is given up after this many
// rounds of kills, rather than holding the run for ever.
constexpr int kKillRounds = 1000;

// Waits until every process the program left (not in before) has ended, or
// until deadline, then kills what still runs, and the processes that come to
// us as they die. 1 when it had to kill one.
int EndLeftovers(const std::vector<pid_t>& before, int64_t deadline) {
  int pause = 1;
  std::vector<pid_t> living;
  while (!(living = LivingLeftovers(before)).empty() && MonotonicMillis() < deadline) {
    SleepMillis(pause);
    if (pause < 50) pause *= 2;
  }
  int killed = 0;
  for (int round = 0; round < kKillRounds && !living.empty(); round++) {
    for (pid_t child : living) kill(child, SIGKILL);
    for (pid_t child : living) WaitFor(child);
    killed = 1;
    living = LivingLeftovers(before);
  }
  return killed;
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
  Subreaper reaper;
  // Children this process had before (none in zovek) are none of the program's.
  std::vector<pid_t> before = Children();
  pid_t pid;
  if (!StartIn(&pid, argv, dir, true)) return -1;
  int64_t deadline = MonotonicMillis() + static_cast<int64_t>(seconds) * 1000;
  // Asked often at first, so that a quick program costs little, then every
  // 50 ms: a wait without a time limit has no portable form.
  int pause = 1;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // What it started may run on: it gets the rest of the time.
      *killed = EndLeftovers(before, deadline);
      return ExitStatusOf(status);
    }
    if (done < 0 && errno != EINTR) return FailNone(errno);
    if (MonotonicMillis() >= deadline) break;
    SleepMillis(pause);
    if (pause < 50) pause *= 2;
  }
  // The whole group: a script's own children would hold on to the file. Then
  // whatever left the group, which comes to us once its parent is gone.
  kill(-pid, SIGKILL);
  *killed = 1;
  int status = WaitFor(pid);
  EndLeftovers(before, MonotonicMillis());
  return status;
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
