// Benchmark trees and measured runs. This is tooling beside the programs, so it
// uses the C library and POSIX directly.
#include "bench/tree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

// Replaces whatever stands at path. A short write or a failed close, which is where buffered data
// can still fail to reach the disk, ends the process with exit code 2, so callers go on only with
// a file written in full.
void WriteTreeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string Crc32Text(const std::string& bytes) {
  char text[16];
  // The running CRC starts at 0, and the length is cast to zlib's uInt, so bytes must fit that
  // type. Empty input gives 00000000.
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  // The zero padding keeps eight digits for small values: 0x1a2b becomes 00001a2b.
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

std::string GlobalSettings(const std::string& root, bool bso) {
  // The text closes with an empty line, and the optional BSO line goes before it, so HubConfig can
  // append its LINK lines directly.
  return "MAINADDRESS 2:240/1\nINFILES " + root + "/in\nOUTFILES " + root + "/out\nMAIL " +
         root + "/mail\nWILDCAT " + root + "/wildcat\nSYSOP Bench Sysop\n" +
         (bso ? "BSO " + root + "/bso/out\n" : "") + "\n";
}

namespace {

std::string Downlink(int i) { return "2:240/" + std::to_string(kFirstDownlink + i); }

// LINK lines for the sender and the downlinks, then `areas` areas of `nodes`
// downlinks after the sender.
std::string HubConfig(const std::string& root, int areas, int nodes, const char* tagPrefix,
                      bool bso = false) {
  std::string text = GlobalSettings(root, bso);
  text += std::string("LINK ") + kSenderAddress + " " + kSenderPassword + " A\n";
  for (int i = 0; i < nodes; i++) text += "LINK " + Downlink(i) + " PW" + std::to_string(i) + " A\n";
  text += "\n";
  for (int a = 1; a <= areas; a++) {
    // A given tagPrefix is the whole tag, with no number added, so more than one area would share
    // it; MakeHatchTree passes it with a single area. With nullptr each area gets its own numbered
    // tag.
    std::string tag = tagPrefix ? std::string(tagPrefix) : AreaTag(a);
    text += "AREA " + root + "/files/" + tag + " " + tag + " " + std::to_string(a) + " A\n";
    text += "DESC Benchmark area " + std::to_string(a) + "\n";
    text += std::string("\t") + kSenderAddress + " " + kSenderPassword + " *\n";
    for (int i = 0; i < nodes; i++) {
      // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "\t" + string.
      text += '\t';
      text += Downlink(i);
      // The password repeats the one in this downlink's LINK line: downlink 3 is 2:240/103 with
      // PW3 in both places.
      text += " PW" + std::to_string(i) + "\n";
    }
    text += "\n";
  }
  return text;
}

std::string Content(std::mt19937& gen, size_t size) {
  std::string bytes(size, '\0');
  // Keeps the low eight bits of each draw. The generator is passed by reference, so successive
  // calls continue one sequence and differ from each other.
  for (auto& b : bytes) b = static_cast<char>(gen());
  return bytes;
}

}  // namespace

void MakeTreeDirs(const std::string& root, std::initializer_list<const char*> dirs) {
  for (const char* d : dirs) fs::create_directories(root + "/" + d);
  // The link lives in bin, so dirs must include "bin". A link that already exists makes this call
  // throw, which is why root has to be a fresh tree.
  fs::create_symlink("/bin/true", root + "/bin/wcfile");
}

void WriteConfigFile(const std::string& root, const std::string& text) {
  std::string dos;
  dos.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Puts a CR before each LF, so text must come with bare LF ends; a CR LF passed in would come
    // out as CR CR LF.
    if (c == '\n') dos += '\r';
    dos += c;
  }
  WriteTreeFile(root + "/zovek.cfg", dos);
}

std::string AreaTag(int number) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "BENCH%05d", number);
  return tag;
}

void MakeHubTree(const std::string& root, const HubShape& shape) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin", "areas", "bso/out"});
  std::string config = HubConfig(root, shape.areas, shape.nodes, nullptr, shape.bso);
  if (shape.dupeEntries > 0) {
    // Put in front because the text from HubConfig ends inside the area list, while this is a
    // global setting.
    config = "DUPEDAYS 30\n" + config;
    std::string database = "; Zovek duplicate database: seconds crc size area file\n";
    long now = static_cast<long>(time(nullptr));
    // Entry times step back one second each and start over after a day, so entry 86400 is stamped
    // now again and none is older than the 30 days. The D names differ from the F names of the
    // inbound files.
    for (int i = 0; i < shape.dupeEntries; i++) {
      char line[96];
      std::snprintf(line, sizeof line, "%ld %08x %d %s D%07d.ZIP\n", now - i % 86400, 0x1000u + i,
                    1024 + i % 7168, AreaTag(1 + i % shape.activeAreas).c_str(), i);
      database += line;
    }
    WriteTreeFile(root + "/zovek.dup", database);
  }
  WriteConfigFile(root, config);
  for (int a = 1; a <= shape.activeAreas; a++) fs::create_directories(root + "/files/" + AreaTag(a));
  // A fixed seed gives the same file sizes and contents in every run, so measurements can be
  // compared.
  std::mt19937 gen(1234);
  for (int t = 0; t < shape.tics; t++) {
    char file[16], tic[16];
    std::snprintf(file, sizeof file, "F%07d.ZIP", t);
    std::snprintf(tic, sizeof tic, "B%07d.TIC", t);
    // The size is drawn before the contents and lies between 1024 and 8191 bytes.
    std::string content = Content(gen, 1024 + gen() % 7168);
    WriteTreeFile(root + "/in/" + file, content);
    // Areas are dealt out in turn: with 20 active areas, t = 19 goes to BENCH00020 and t = 20 to
    // BENCH00001 again. activeAreas must therefore be at least 1 whenever there are TIC files or
    // duplicate entries.
    WriteTreeFile(root + "/in/" + tic, DosText({
                                   "Area " + AreaTag(1 + t % shape.activeAreas),
                                   "Origin 2:240/99",
                                   std::string("From ") + kSenderAddress,
                                   "To Bench Sysop, 2:240/1",
                                   std::string("File ") + file,
                                   "Desc Benchmark file number " + std::to_string(t),
                                   "Crc " + Crc32Text(content),
                                   "Created by SomeTicker 2.0",
                                   "Path 2:240/99 800000000 Sat Jan 07 1995",
                                   std::string("Path ") + kSenderAddress + " 800000100 Sat Jan 07 1995",
                                   "Seenby 2:240/99",
                                   std::string("Seenby ") + kSenderAddress,
                                   std::string("Pw ") + kSenderPassword,
                               }));
  }
}

void MakeConfigTree(const std::string& root, int areas, int nodes) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin"});
  WriteConfigFile(root, HubConfig(root, areas, nodes, nullptr));
}

void MakeHatchTree(const std::string& root, int nodes) {
  // files/HATCH is the path HubConfig builds for the tag HATCH, so the area finds its file there.
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin", "files/HATCH"});
  WriteConfigFile(root, HubConfig(root, 1, nodes, "HATCH"));
  std::mt19937 gen(99);
  WriteTreeFile(root + "/files/HATCH/HATCH.ZIP", Content(gen, 64 * 1024));
}

void MakeOld(const std::string& path) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 7200;
  // Entry 0 is the access time and entry 1 the modification time; both get the same value.
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void MakeCleanTree(const std::string& root, int files, int tics) {
  MakeTreeDirs(root, {"in", "out", "mail", "wildcat", "bin"});
  WriteConfigFile(root, GlobalSettings(root));
  for (int i = 0; i < files; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06d.ZIP", i);
    WriteTreeFile(root + "/out/" + name, "x");
    // Without this the cleanup would keep the file as changed within the hour, named or not.
    MakeOld(root + "/out/" + name);
  }
  for (int i = 0; i < tics; i++) {
    char name[16], file[16];
    std::snprintf(name, sizeof name, "ZV%06X.TIC", i);
    // TIC 4 names F000004.ZIP, which exists if files is above 4; TIC 5 names G000005.ZIP, which is
    // never written, leaving F000005.ZIP unnamed.
    std::snprintf(file, sizeof file, "%c%06d.ZIP", i % 2 ? 'G' : 'F', i);
    WriteTreeFile(root + "/out/" + name, DosText({"Area BENCH00001", std::string("File ") + file,
                                      "Desc A file waiting for the mailer", "Pw PW0"}));
  }
}

long CountNames(const std::string& dir, const std::string& ext) {
  long n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // Guards the unsigned subtraction below, which would wrap for a name shorter than ext.
    if (name.size() < ext.size()) continue;
    std::string tail = name.substr(name.size() - ext.size());
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the name's tail was lowered, so ext must be given in lower case.
    if (tail == ext) n++;
  }
  return n;
}

long CountFlowLines(const std::string& dir) {
  long lines = 0;
  std::error_code error;
  // The error code form yields an empty range for a missing directory instead of throwing.
  for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.size() < 2 || name.compare(name.size() - 2, 2, "lo") != 0) {
      continue;
    }
    FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (!f) continue;
    // Counts LF characters, so a last line without one is not included.
    for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
    std::fclose(f);
  }
  return lines;
}

// Symbolic links are removed, not followed, so bin/wcfile goes and /bin/true stays.
void RemoveTree(const std::string& root) { fs::remove_all(root); }

Measured RunMeasured(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, double capSeconds,
                     const std::vector<std::string>& env) {
  Measured m;
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of words, which must not change from here until the child
  // has called execve. The same holds for variables and envp.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"PATH=" + dir + "/bin:/usr/bin:/bin"};
  variables.insert(variables.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    // The child leaves with _exit so that stdio buffers copied from the parent are not flushed a
    // second time. A failed setup or execve shows up as status 127.
    if (null < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // execve does not search PATH, and a relative program path is resolved from dir, because chdir
    // has already run.
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage{};
  if (pid < 0) return m;
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  pid_t ended = 0;
  if (capSeconds > 0) {
    // Looked at every millisecond: the times measured are of that order.
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && elapsed() < capSeconds) usleep(1000);
    // Still 0 means the loop ended at the cap with the child not yet reaped.
    if (ended == 0) {
      kill(pid, SIGKILL);
      m.cappedOff = true;
    }
  }
  // Blocks until the child ends: the ordinary wait without a cap, and the reaping after a kill,
  // which also fills in usage.
  if (ended == 0 && wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = elapsed();
  m.maxRssKb = usage.ru_maxrss;
  m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // A child ended by a signal has no exit status and is reported as -1.
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}
