// Temporary trees, whole-file reads and writes, and programs run in a directory.
#include "tests/support/testsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

TempDir::TempDir() {
  // The system's temporary directory: TMPDIR when it is set.
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) abort();
  std::string tmpl = (base / "zovek-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with a zero at its
  // end.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) abort();
  path = buf.data();
}

TempDir::~TempDir() {
  // Any value keeps the tree, even an empty one, as only the presence of the variable counts.
  if (getenv("ZOVEK_KEEP_TMP")) return;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string TempDir::operator/(const std::string& name) const { return path + "/" + name; }

// The current directory belongs to the whole process, so relative paths in every thread change
// with it; nested objects must end in reverse order to get back to the first directory.
InDirectory::InDirectory(const std::string& dir) {
  std::error_code ec;
  before = std::filesystem::current_path(ec).string();
  if (ec || chdir(dir.c_str()) != 0) abort();
}

InDirectory::~InDirectory() {
  if (chdir(before.c_str()) != 0) abort();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return "";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& path) { std::filesystem::create_directories(path); }

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened gives the same empty list as one without entries.
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // Steps over the '\n'. For "a\r\nb\n" the lines are "a" and "b", and start then equals the
    // size, so no empty last line is added.
    start = end + 1;
  }
  return lines;
}

std::string Gzipped(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  // deflateBound gives the largest size the result can have, so a single deflate call with
  // Z_FINISH is enough; the string is cut to total_out afterwards.
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return done == Z_STREAM_END ? out : "";
}

// Only the pair ends a line: "a\r\n\r\nb" gives "a", "" and "b", while a lone '\n' stays inside
// its line.
std::vector<std::string> DosLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // Empty entries are passed over, not taken as the current directory as a shell would. An unset
    // PATH leaves such an entry in front, so the search begins at /usr/sbin.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string BinPath(const std::string& program) { return std::string(ZOVEK_BIN_DIR) + "/" + program; }

// Makes three pipes, forks, and lets the child set up its descriptors, directory, environment and
// user before execv. The parent sends the input, reads both outputs to their end and only then
// collects the status. The status stays -1 when the pipes cannot be made; 125, 126 and 127 come
// from the child when it cannot change user, enter cwd or start the program.
RunResult Run(const RunSpec& spec) {
  RunResult result;
  std::string program = spec.program.find('/') == std::string::npos ? BinPath(spec.program) : spec.program;
  // The other user may not reach the build: it runs a copy in a folder of its own.
  std::unique_ptr<TempDir> copy;
  if (spec.asNobody && geteuid() == 0) {
    copy = std::make_unique<TempDir>();
    // mkdtemp makes the directory for its owner alone, so the other user could not enter it
    // without this.
    chmod(copy->path.c_str(), 0755);
    std::string copied = *copy / std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copied);
    chmod(copied.c_str(), 0755);
    program = copied;
  }
  // Close-on-exec, so that a child another thread starts at the same moment
  // does not hold this child's pipes open after it ended.
  int out[2], err[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    // Copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 stay open in the program while
    // the pipe ends themselves go.
    dup2(in[0], 0);
    if (spec.stdoutNull) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      close(null);
    } else {
      dup2(out[1], 1);
    }
    // Without stderrApart this is the out pipe even under stdoutNull, so result.out then holds
    // standard error alone.
    dup2(spec.stderrApart ? err[1] : out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
    // Cleared before the loop, so that the entries of spec.env are what remains.
    if (spec.emptyEnv) clearenv();
    for (const auto& [k, v] : spec.env) {
      if (v == "\x01unset") unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    if (spec.asNobody && geteuid() == 0) {
      // The order matters: after setuid the process has lost the right to change its groups. It
      // comes after chdir, which is thus still done as root.
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent must give up the child's ends: with a write end still open here, the reads below
  // would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A child that ends without reading its input then makes write fail instead of killing the test
  // process. The setting stays in force after Run returns.
  signal(SIGPIPE, SIG_IGN);
  if (!spec.input.empty()) {
    ssize_t w = write(in[1], spec.input.data(), spec.input.size());
    (void)w;
  }
  // Gives the child end of file on its standard input, also when there was no input.
  close(in[1]);
  // Both outputs read as they come, so that neither pipe fills up and stops the child.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  // Ends when both pipes are at end of file, which needs every holder of a write end to close it:
  // a process the program leaves behind with its output open keeps Run waiting.
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too, since a pipe closed with nothing left to read may report only that;
      // the read then returns 0 and closes it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

void OpenToEveryone(const std::string& dir) {
  namespace fs = std::filesystem;
  // The iterator below does not yield dir itself.
  chmod(dir.c_str(), 0777);
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    // Links are passed over because chmod follows them and would change the target, perhaps
    // outside the tree.
    if (lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    // The owner's execute bit decides for files: 0644 becomes 0666 and 0755 becomes 0777.
    bool open = S_ISDIR(st.st_mode) || (st.st_mode & S_IXUSR);
    chmod(entry.path().c_str(), open ? 0777 : 0666);
  }
}
