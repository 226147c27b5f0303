// Finding and running outside programs for the tests, with time limits.
#include "tests/support/outside_programs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// The program becomes an argument of timeout, where Run no longer looks up bare names, so its path
// is worked out here first. With 10 seconds the command is "timeout -k 5 10 program args...":
// SIGTERM after 10, SIGKILL 5 seconds later if it still runs.
RunResult RunBounded(RunSpec spec, int seconds) {
  std::string program = spec.program.find('/') == std::string::npos ? BinPath(spec.program)
                                                                     : spec.program;
  spec.args.insert(spec.args.begin(), {"-k", "5", std::to_string(seconds), program});
  spec.program = FindOnPath("timeout");
  return Run(spec);
}

// Binds with port 0, for which the kernel picks a free port, and reads the choice back with
// getsockname. The socket is closed before the return, so that the program under test can bind the
// port itself.
int FreeLoopbackPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(s);
  return port;
}

int WaitForListener(int port, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // A new socket for each try, as one whose connect failed cannot be relied on for another. The
    // server sees the successful try as a connection that closes at once.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (s >= 0) close(s);
    if (connected) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

BackgroundProgram::BackgroundProgram(const std::string& program,
                                     const std::vector<std::string>& args, const std::string& cwd,
                                     const std::string& outputFile) {
  pid = fork();
  if (pid > 0) setpgid(pid, pid);  // both sides, so that Stop never misses the group
  // The parent leaves here, also after a failed fork, where pid is -1 and Stop has nothing to do;
  // all below runs in the child.
  if (pid != 0) return;
  setpgid(0, 0);
  int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int null = open("/dev/null", O_RDONLY);
  // The output file is opened before chdir, so a relative name counts from the tests' directory,
  // while a relative program is looked for in cwd. _exit keeps the child from running the test
  // process's exit handlers and flushing its buffers a second time.
  if (out < 0 || null < 0 || chdir(cwd.c_str()) != 0) _exit(126);
  dup2(null, 0);
  dup2(out, 1);
  dup2(out, 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

void BackgroundProgram::Stop() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int status;
  // waitpid gives 0 only while the child still runs; its pid or an error ends the loop.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Session children that the server forked share its process group.
  kill(-pid, SIGKILL);
  // A second call, as from the destructor after an explicit Stop, then returns at once and cannot
  // signal a pid that the system has given to another process.
  pid = -1;
}

BackgroundProgram::~BackgroundProgram() { Stop(); }

std::string CrashmailPrefs(const std::string& dir, const std::string& aka,
                           const std::string& inbound, const std::string& outbound,
                           const std::string& netmail, const std::string& more) {
  // Only the directories below dir are made; inbound, outbound and netmail are the caller's to
  // make.
  for (const char* sub : {"tmp", "create", "pkt", "bad"}) MakeDirs(dir + "/" + sub);
  std::string prefs = dir + "/cm.prefs";
  WriteFile(prefs,
            "SYSOP \"Sysop\"\nLOGFILE \"" + dir + "/cm.log\"\nINBOUND \"" + inbound + "\"\n"
            "OUTBOUND \"" + outbound + "\"\nTEMPDIR \"" + dir + "/tmp\"\n"
            "CREATEPKTDIR \"" + dir + "/create\"\nPACKETDIR \"" + dir + "/pkt\"\n"
            "STATSFILE \"" + dir + "/cm.stats\"\nDUPEFILE \"" + dir + "/cm.dupes\" 200\n"
            "DUPEMODE BAD\nDEFAULTZONE 2\nNODIRECTATTACH\nALLOWKILLSENT\n"
            "AKA " + aka + "\nDOMAIN \"fidonet\"\n"
            "ROUTE \"*:*/*.*\" \"*:*/*.*\" " + aka + "\n"
            "NETMAIL \"NETMAIL\" " + aka + " MSG \"" + netmail + "\"\n"
            "AREA \"BAD\" " + aka + " MSG \"" + dir + "/bad\"\n" + more);
  return prefs;
}

