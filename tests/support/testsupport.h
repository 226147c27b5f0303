// Helpers for the tests: temporary trees, whole-file reads and writes, and
// running the real programs in a directory of their own.
#pragma once

#include <map>
#include <string>
#include <vector>

// A new empty directory in the system's temporary directory ($TMPDIR when
// set), removed with its contents when the object goes away (unless
// ZOVEK_KEEP_TMP is set).
struct TempDir {
  std::string path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // path + "/" + name
  std::string operator/(const std::string& name) const;
};

// Makes dir the current directory of the test process for the life of the
// object; the one before comes back afterwards (aborts when either fails).
struct InDirectory {
  std::string before;
  explicit InDirectory(const std::string& dir);
  ~InDirectory();
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);
void MakeDirs(const std::string& path);
// Names in a directory (not . and ..), sorted.
std::vector<std::string> ListDir(const std::string& dir);
// bytes as one gzip member, as gzip and logrotate's compress write them.
std::string Gzipped(const std::string& bytes);
// Splits on "\r\n" (the last piece only when not empty).
std::vector<std::string> DosLines(const std::string& text);
// The lines, each ended by "\r\n".
std::string DosText(const std::vector<std::string>& lines);
// Splits on "\n", a CR before it dropped (the last piece only when not
// empty): lines with either end, as the log may hold both.
std::vector<std::string> TextLines(const std::string& text);

// Full path of an executable found on PATH (then /usr/sbin and /sbin, where
// Debian keeps the mailer), or "" when there is none.
std::string FindOnPath(const std::string& name);

// Full path of a program of build/bin (zovek, zovekhatch, ...).
std::string BinPath(const std::string& program);

struct RunResult {
  int status = -1;   // exit status, or 128 + signal
  std::string out;   // standard output and standard error together (or only
                     // standard output, with RunSpec::stderrApart)
  std::string err;   // standard error, with RunSpec::stderrApart
};
struct RunSpec {
  std::string program;                // a path, or a name of build/bin
  std::vector<std::string> args;
  std::string cwd;
  std::map<std::string, std::string> env;  // set (value) or removed (value "\x01unset")
  std::string input;                  // standard input
  bool stderrApart = false;  // standard error into RunResult::err
  bool stdoutNull = false;   // standard output to /dev/null (as in a cron line)
  bool emptyEnv = false;     // only env, as "env -i" starts it
  bool asNobody = false;     // when the tests run as root: as user and group 65534,
                             // the program copied where that user reaches it
};
RunResult Run(const RunSpec& spec);

// Lets every user into dir and all below it (directories 0777, files 0666,
// executables 0777), for a program run with RunSpec::asNobody.
void OpenToEveryone(const std::string& dir);
