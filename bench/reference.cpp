// The reference for the whole-run benchmark: only the file work that a run over
// a benchmark tree cannot avoid, done as plainly as POSIX allows. Started in the
// tree's root with the number of downlinks per area, and "bso" for flow files:
//   bench_reference <nodes> [bso|linked] [unlink-behind]
// For every in/*.TIC: read the TIC file, read its file once for the CRC-32,
// rename it to files/<AREA>/ (copy and delete across file systems), write one
// outbound TIC file per downlink and either two file-attach messages or the two
// lines of its flow file bso/out/NNNNnnnn.dlo (one append), one files.bbs line,
// delete the TIC file. No configuration, log, screen, report, sync, busy flag
// or checks beyond the CRC-32. With "linked" it is the least work of a run
// with messages: each is written as an unnamed file and then linked to its
// number, as a message must be so that the mailer never reads half of one
// (with BSO the reference is the least work already). With "unlink-behind"
// a second thread deletes the TIC files, off the path of the rest.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "bench/tree.h"

namespace {

struct Tic {
  std::vector<std::string> lines;
  std::string area, file;
  unsigned long crc = 0;
};

int ReadTicFile(const std::string& path, Tic* tic) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    size_t n = std::strcspn(line, "\r\n");
    line[n] = '\0';
    tic->lines.emplace_back(line);
    if (!strncasecmp(line, "Area ", 5)) tic->area = line + 5;
    if (!strncasecmp(line, "File ", 5)) tic->file = line + 5;
    if (!strncasecmp(line, "Crc ", 4)) tic->crc = std::strtoul(line + 4, nullptr, 16);
  }
  std::fclose(f);
  return 1;
}

// One read of the file for its CRC-32.
int CrcMatches(const std::string& path, unsigned long want) {
  int in = open(path.c_str(), O_RDONLY);
  if (in < 0) return 0;
  static unsigned char buf[1 << 16];
  uLong crc = crc32(0L, Z_NULL, 0);
  ssize_t n = 0;
  while ((n = read(in, buf, sizeof buf)) > 0) crc = crc32(crc, buf, static_cast<uInt>(n));
  close(in);
  return n == 0 && crc == want;
}

// The file to its place: a rename, or a copy and delete across file systems.
int Place(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 1;
  if (errno != EXDEV) return 0;
  int in = open(from.c_str(), O_RDONLY);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static unsigned char buf[1 << 16];
  ssize_t n = 0;
  while (in >= 0 && out >= 0 && (n = read(in, buf, sizeof buf)) > 0) {
    if (write(out, buf, static_cast<size_t>(n)) != n) n = -1;
  }
  int ok = in >= 0 && out >= 0 && n == 0;
  if (in >= 0) close(in);
  if (out >= 0 && close(out) != 0) ok = 0;
  return ok && unlink(from.c_str()) == 0;
}

int WriteWhole(const std::string& path, const std::string& bytes) {
  int h = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (h < 0) return 0;
  int ok = write(h, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(h) == 0 && ok;
}

std::mt19937 gen(static_cast<unsigned>(time(nullptr)));

std::string OutboundTic(const Tic& tic, int node, int nodes) {
  std::string text;
  char buf[160];
  bool afterPath = false, afterSeenby = false;
  for (const auto& line : tic.lines) {
    if (!strncasecmp(line.c_str(), "Path", 4)) {
      afterPath = true;
    } else if (afterPath) {
      afterPath = false;
      std::snprintf(buf, sizeof buf, "Path 2:240/1.0 %ld 01 Jan 25  00:00:00 Reference\r\n",
                    static_cast<long>(time(nullptr)));
      text += buf;
    }
    if (!strncasecmp(line.c_str(), "Seenby", 6)) {
      afterSeenby = true;
    } else if (afterSeenby) {
      afterSeenby = false;
      text += std::string("Seenby ") + kSenderAddress + ".0\r\n";
      for (int i = 0; i < nodes; i++) {
        std::snprintf(buf, sizeof buf, "Seenby 2:240/%d.0\r\n", kFirstDownlink + i);
        text += buf;
      }
    }
    if (!strncasecmp(line.c_str(), "From", 4)) {
      text += "From 2:240/1.0\r\n";
    } else if (!strncasecmp(line.c_str(), "To", 2)) {
      std::snprintf(buf, sizeof buf, "To 2:240/%d.0\r\n", kFirstDownlink + node);
      text += buf;
    } else if (!strncasecmp(line.c_str(), "Pw", 2)) {
      std::snprintf(buf, sizeof buf, "Pw PW%d\r\n", node);
      text += buf;
    } else {
      text += line + "\r\n";
    }
  }
  return text;
}

// A 190-byte header and the control lines of a file attach.
std::string AttachMessage(const std::string& subject, int node, const char* flags) {
  unsigned char header[190] = {};
  std::memcpy(header, "Reference", 9);
  std::memcpy(header + 36, "Sysop", 5);
  std::memcpy(header + 72, subject.data(), subject.size() < 71 ? subject.size() : 71);
  std::memcpy(header + 144, "01 Jan 25  00:00:00", 19);
  header[166] = static_cast<unsigned char>(kFirstDownlink + node);
  header[186] = 0x91;
  header[187] = 0x01;
  char control[200];
  std::snprintf(control, sizeof control,
                "\x01INTL 2:240/%d 2:240/1\r\x01MSGID: 2:240/1.0 %08lx\r\x01PID: Reference\r"
                "\x01" "FLAGS %s\r",
                kFirstDownlink + node, static_cast<unsigned long>(time(nullptr)), flags);
  return std::string(reinterpret_cast<char*>(header), sizeof header) + control;
}

long HighestMessage() {
  long highest = 1;
  if (DIR* d = opendir("mail")) {
    while (dirent* e = readdir(d)) highest = std::max(highest, std::strtol(e->d_name, nullptr, 10));
    closedir(d);
  }
  return highest;
}

long nextMessage;

// The two lines of a forward in one append to the node's flow file.
int AppendFlow(int node, const std::string& file, const std::string& tic) {
  char path[64];
  std::snprintf(path, sizeof path, "bso/out/%04x%04x.dlo", 240, kFirstDownlink + node);
  int h = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (h < 0) return 0;
  std::string lines = file + "\n^" + tic + "\n";
  int ok = write(h, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
  return close(h) == 0 && ok;
}

bool linkedMessages = false;

// An unnamed file in mail holding bytes, -1 when it cannot be made.
int UnnamedMessage(const std::string& bytes) {
  int h = open("mail", O_WRONLY | O_TMPFILE, 0644);
  if (h < 0) return -1;
  if (write(h, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) return h;
  close(h);
  return -1;
}

// The unnamed file h under path; without the right to link by the handle
// itself, through its /proc name.
int LinkUnnamed(int h, const std::string& path) {
  if (linkat(h, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 1;
  if (errno != ENOENT && errno != EPERM) return 0;
  std::string self = "/proc/self/fd/" + std::to_string(h);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int StoreMessage(const std::string& bytes) {
  int h = linkedMessages ? UnnamedMessage(bytes) : -1;
  if (linkedMessages && h < 0) return 0;
  for (;;) {
    std::string path = "mail/" + std::to_string(nextMessage++) + ".msg";
    int stored = linkedMessages ? LinkUnnamed(h, path) : WriteWhole(path, bytes);
    if (stored || errno != EEXIST) {
      if (h >= 0 && close(h) != 0) stored = 0;
      return stored;
    }
  }
}

int StoreOutboundTic(const std::string& text, std::string* path) {
  for (;;) {
    char name[32];
    std::snprintf(name, sizeof name, "out/ZV%06X.TIC", static_cast<unsigned>(gen() % 0xFFFFF));
    *path = name;
    if (WriteWhole(*path, text)) return 1;
    if (errno != EEXIST) return 0;
  }
}

// TIC files handed to a thread that deletes them while the run goes on.
struct UnlinkBehind {
  std::mutex lock;
  std::condition_variable ready;
  std::vector<std::string> paths;
  bool done = false;
  int failed = 0;
};

void DeleteHanded(UnlinkBehind* behind) {
  std::unique_lock<std::mutex> held(behind->lock);
  for (;;) {
    behind->ready.wait(held, [behind] { return behind->done || !behind->paths.empty(); });
    std::vector<std::string> taken;
    taken.swap(behind->paths);
    bool last = behind->done;
    held.unlock();
    int failed = 0;
    for (const auto& path : taken) failed += unlink(path.c_str()) != 0;
    held.lock();
    behind->failed += failed;
    if (last && behind->paths.empty()) return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int nodes = argc > 1 ? std::atoi(argv[1]) : 0;
  bool bso = argc > 2 && !std::strcmp(argv[2], "bso");
  linkedMessages = argc > 2 && !std::strcmp(argv[2], "linked");
  bool behindMain = argc > 3 && !std::strcmp(argv[3], "unlink-behind");
  UnlinkBehind behind;
  std::thread deleter;
  if (behindMain) deleter = std::thread(DeleteHanded, &behind);
  char root[4096];
  if (!getcwd(root, sizeof root)) return 1;
  nextMessage = HighestMessage() + 1;
  if (bso && mkdir("bso/out", 0755) != 0 && errno != EEXIST) return 1;
  std::vector<std::string> names;
  if (DIR* d = opendir("in")) {
    while (dirent* e = readdir(d)) {
      size_t n = std::strlen(e->d_name);
      if (n > 4 && !strcasecmp(e->d_name + n - 4, ".TIC")) names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  FILE* filesBbs = std::fopen("wildcat/files.bbs", "wb");
  if (!filesBbs) return 1;
  int failed = 0;
  for (const auto& name : names) {
    Tic tic;
    std::string ticPath = "in/" + name;
    if (!ReadTicFile(ticPath, &tic)) {
      failed++;
      continue;
    }
    std::string source = "in/" + tic.file;
    std::string final = "files/" + tic.area + "/" + tic.file;
    if (!CrcMatches(source, tic.crc) || !Place(source, final)) {
      failed++;
      continue;
    }
    std::string finalHost = std::string(root) + "/" + final;
    for (int node = 0; node < nodes; node++) {
      std::string outPath;
      if (!StoreOutboundTic(OutboundTic(tic, node, nodes), &outPath)) {
        failed++;
      } else if (bso ? !AppendFlow(node, finalHost, std::string(root) + "/" + outPath)
                     : !StoreMessage(AttachMessage(finalHost, node, "DIR")) ||
                           !StoreMessage(AttachMessage(std::string(root) + "/" + outPath, node,
                                                       "DIR KFS"))) {
        failed++;
      }
    }
    std::string desc;
    for (const auto& line : tic.lines)
      if (!strncasecmp(line.c_str(), "Desc ", 5)) desc = line.substr(5);
    std::fprintf(filesBbs, "%-12s %s\r\n", tic.file.c_str(), desc.c_str());
    if (behindMain) {
      std::lock_guard<std::mutex> held(behind.lock);
      behind.paths.push_back(ticPath);
      behind.ready.notify_one();
    } else if (unlink(ticPath.c_str()) != 0) {
      failed++;
    }
  }
  if (behindMain) {
    {
      std::lock_guard<std::mutex> held(behind.lock);
      behind.done = true;
      behind.ready.notify_one();
    }
    deleter.join();
    failed += behind.failed;
  }
  if (std::fclose(filesBbs) != 0) failed++;
  return failed ? 1 : 0;
}
