// Known directories. A name that has letters in one case only can match just
// two spellings, its all-upper and its all-lower form, and those are probed on
// disk as they stand. Only names with letters in both cases need knowledge:
// they are collected once from a read of the directory and kept up to date by
// inotify events, which the kernel queues before the changing call returns.
// A filter of fixed size over the lower-cased names of every entry spares the
// probes of names that surely are not there (an entry that went away may leave
// a false "maybe", which costs only the probes).
// Whenever the knowledge may be incomplete (events while it was collected, a
// lost event queue, the directory moved or replaced) the directory is read.
// The same events serve the watches of DirWatchOpen, for callers that keep
// what they know of a directory themselves.
#include "platform/dirnames.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sysio.h"

namespace {

// Below this many entries a read of the directory costs less than a watch,
// unless the directory is looked into again and again (a file area that gets
// many files in one run): such a one is watched from its second read on, in
// a slot that no large directory needs.
constexpr long kLargeDirectory = 256;
// Enough for the inbound, outbound and netmail directories and the large file
// areas that one run of a hub places files into, without evicting each other.
constexpr int kKnownDirectories = 64;
// How long a look at a known directory's path stays good.
constexpr int64_t kConfirmMillis = 1000;
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// 16 bits per name; at most 256 KiB for a directory, however large it grows.
constexpr size_t kFilterBitsPerName = 16;
constexpr size_t kFilterBitsMax = size_t{1} << 21;
constexpr int kFilterHashes = 4;

// Bloom filter of lower-cased names: no false "absent", ever.
struct NameFilter {
  size_t mask;  // number of bits - 1
  long room;    // names it takes before it is read anew in a larger size
  std::vector<uint64_t> bits;
  explicit NameFilter(long names) {
    size_t size = 4096;
    while (size < kFilterBitsMax && size < static_cast<size_t>(names) * 2 * kFilterBitsPerName) size *= 2;
    mask = size - 1;
    room = size < kFilterBitsMax ? static_cast<long>(size / kFilterBitsPerName) : -1;
    bits.assign(size / 64, 0);
  }
};

uint64_t NameHash(const std::string& lower) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : lower) h = (h ^ c) * 1099511628211ull;
  return h;
}

// false once the filter holds more names than it was made for.
bool FilterAdd(NameFilter* f, const std::string& lower) {
  uint64_t h = NameHash(lower);
  uint64_t step = (h >> 32) | 1;
  for (int i = 0; i < kFilterHashes; i++, h += step) {
    size_t bit = h & f->mask;
    f->bits[bit / 64] |= uint64_t{1} << (bit % 64);
  }
  return f->room < 0 || --f->room >= 0;
}

bool FilterMayHold(const NameFilter* f, const std::string& lower) {
  uint64_t h = NameHash(lower);
  uint64_t step = (h >> 32) | 1;
  for (int i = 0; i < kFilterHashes; i++, h += step) {
    size_t bit = h & f->mask;
    if (!(f->bits[bit / 64] & (uint64_t{1} << (bit % 64)))) return false;
  }
  return true;
}

struct KnownDir {
  std::string dir;  // host path as the lookups give it
  int wd = -1;      // inotify watch, -1 when the slot is free
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t confirmedAt = 0;    // MonotonicMillis when dir was last seen to name it
  bool small = false;         // fewer than kLargeDirectory entries when it was read
  bool settled = false;       // mixed holds every such name of the directory
  bool collecting = false;    // the directory is being read for mixed
  long changesWhileCollecting = 0;
  // Lower-cased names that have letters in both cases, with how many entries have them.
  std::unordered_map<std::string, int> mixed;
  std::unique_ptr<NameFilter> names;  // every entry's lower-cased name
  unsigned long lastUse = 0;
};

int notifyFd = -2;  // -2 not opened yet, -1 not available
KnownDir known[kKnownDirectories];
unsigned long useCounter = 0;
// Small directories read once so far, the latest last.
std::vector<std::string> readOnce;
// New names probed rather than looked up by a read: a hatch makes a few
// files in directories it does not otherwise read.
constexpr int kProbedNames = 8;
// Directories with their new names probed so far, the latest last.
std::vector<std::pair<std::string, int>> probed;

bool HasMixedCase(const char* name) {
  bool upper = false, lower = false;
  for (const char* p = name; *p; ++p) {
    upper = upper || (*p >= 'A' && *p <= 'Z');
    lower = lower || (*p >= 'a' && *p <= 'z');
  }
  return upper && lower;
}

std::string LowerName(const char* name) {
  std::string text(name);
  for (char& c : text) c = LowerAscii(c);
  return text;
}

KnownDir* ByWatch(int wd) {
  for (auto& d : known) {
    if (d.wd >= 0 && d.wd == wd) return &d;
  }
  return nullptr;
}

KnownDir* ByDir(const char* dir) {
  for (auto& d : known) {
    if (d.wd >= 0 && d.dir == dir) return &d;
  }
  return nullptr;
}

void Forget(KnownDir* d, bool removeWatch) {
  if (removeWatch && d->wd >= 0) inotify_rm_watch(notifyFd, d->wd);
  *d = KnownDir{};
}

void Apply(const inotify_event* e) {
  if (e->mask & IN_Q_OVERFLOW) {
    for (auto& d : known) d.settled = false;
    return;
  }
  KnownDir* d = ByWatch(e->wd);
  if (!d) return;
  if (e->mask & IN_IGNORED) {
    Forget(d, false);
    return;
  }
  if (d->collecting) {
    d->changesWhileCollecting++;
    return;
  }
  if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) d->settled = false;
  if (!d->settled || e->len == 0) return;
  std::string lower = LowerName(e->name);
  if ((e->mask & (IN_CREATE | IN_MOVED_TO)) && !FilterAdd(d->names.get(), lower)) d->settled = false;
  if (!HasMixedCase(e->name)) return;
  if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
    d->mixed[lower]++;
  } else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
    auto it = d->mixed.find(lower);
    if (it == d->mixed.end()) {
      d->settled = false;
    } else if (--it->second == 0) {
      d->mixed.erase(it);
    }
  }
}

// Hands every event queued so far on fd to apply. A read returns as many
// whole events as fit, so one that leaves room for the largest event left
// none behind.
template <typename Apply>
void ReadEvents(int fd, Apply apply) {
  constexpr ssize_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
  alignas(inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      apply(e);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    if (n <= static_cast<ssize_t>(sizeof buf) - kLargestEvent) return;
  }
}

// Takes in every event queued so far.
void DrainEvents() { ReadEvents(notifyFd, Apply); }

bool SameDirectory(const KnownDir* d, const char* dir) {
  struct stat st;
  return stat(dir, &st) == 0 && st.st_dev == d->dev && st.st_ino == d->ino;
}

bool Exists(const char* dir, const std::string& name) {
  std::string path = std::string(dir) + "/" + name;
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Reads dir (about `entries` entries) into d; settled only when nothing
// changed meanwhile.
void Collect(KnownDir* d, const char* dir, long entries) {
  DrainEvents();  // what came before the read is in the read
  d->mixed.clear();
  d->names = std::make_unique<NameFilter>(entries);
  d->collecting = true;
  d->changesWhileCollecting = 0;
  DIR* listing = opendir(dir);
  bool read = listing != nullptr;
  while (listing) {
    dirent* e = readdir(listing);
    if (!e) break;
    std::string lower = LowerName(e->d_name);
    if (!FilterAdd(d->names.get(), lower)) read = false;  // grew past its size meanwhile
    if (HasMixedCase(e->d_name)) d->mixed[lower]++;
  }
  if (listing) closedir(listing);
  DrainEvents();
  d->collecting = false;
  d->settled = read && d->changesWhileCollecting == 0;
}

// A new inotify instance, or -1 (a system without change notices, or
// without room for another instance).
int NotifyInstance() {
  return FaultCallFails(FAULT_WATCH) ? -1 : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

// A free slot, else the least recently used one; for a small directory only
// that of another small one, or none.
KnownDir* LeastRecentlyUsed(bool small) {
  KnownDir* oldest = nullptr;
  for (auto& d : known) {
    if (d.wd < 0) return &d;
    if (small && !d.small) continue;
    if (!oldest || d.lastUse < oldest->lastUse) oldest = &d;
  }
  return oldest;
}

// 1 when the small directory dir was read before; else it is noted as read once.
bool ReadBefore(const char* dir) {
  for (auto it = readOnce.begin(); it != readOnce.end(); ++it) {
    if (*it == dir) {
      readOnce.erase(it);
      return true;
    }
  }
  if (readOnce.size() == kKnownDirectories) readOnce.erase(readOnce.begin());
  readOnce.emplace_back(dir);
  return false;
}

// The known directory dir with every change taken in, or none.
KnownDir* CurrentKnowledge(const char* dir) {
  if (notifyFd < 0) return nullptr;
  KnownDir* d = ByDir(dir);
  if (!d) return nullptr;
  DrainEvents();
  if (d->wd < 0 || !d->settled) return nullptr;  // forgotten or incomplete meanwhile
  // The directory moved or deleted itself tells by its events; its path
  // naming another one (a parent renamed, a symbolic link changed) only by
  // a look, taken again once the last one is kConfirmMillis old.
  int64_t now = MonotonicMillis();
  if (now - d->confirmedAt > kConfirmMillis) {
    if (!SameDirectory(d, dir)) {
      Forget(d, true);
      return nullptr;
    }
    d->confirmedAt = now;
  }
  d->lastUse = ++useCounter;
  return d;
}

}  // namespace

int ProbeNewNameIn(const char* dir) {
  for (auto& [name, count] : probed) {
    if (name == dir) return ++count <= kProbedNames;
  }
  if (probed.size() == kKnownDirectories) probed.erase(probed.begin());
  probed.emplace_back(dir, 1);
  return 1;
}

int KnownDirSurelyAbsent(const char* dir, const char* name) {
  KnownDir* d = CurrentKnowledge(dir);
  return d && !FilterMayHold(d->names.get(), LowerName(name));
}

int KnownDirLookup(const char* dir, const char* name, char* found) {
  KnownDir* d = CurrentKnowledge(dir);
  if (!d) return kNameUnknown;
  std::string lower = LowerName(name);
  if (d->mixed.count(lower)) return kNameUnknown;
  if (!FilterMayHold(d->names.get(), lower)) return kNameAbsent;
  // In byte order the all-upper spelling comes before the all-lower one.
  for (const std::string& spelling : {UpperName(name), LowerName(name)}) {
    if (spelling != name && spelling.size() < kNameMax && Exists(dir, spelling)) {
      std::memcpy(found, spelling.c_str(), spelling.size() + 1);
      return kNameFound;
    }
  }
  return kNameAbsent;
}

void NoteDirEntries(const char* dir, long entries) {
  bool small = entries < kLargeDirectory;
  if (small && !ReadBefore(dir)) return;
  if (notifyFd == -2) notifyFd = NotifyInstance();
  if (notifyFd < 0) return;
  KnownDir* d = ByDir(dir);
  if (d && d->settled) return;
  KnownDir* slot = d ? d : LeastRecentlyUsed(small);
  if (!slot) return;
  struct stat st;
  if (stat(dir, &st) != 0) return;
  int wd = inotify_add_watch(notifyFd, dir, kWatchedChanges);
  if (wd < 0) return;
  // The same directory under another spelling shares the watch: one slot keeps it.
  if (KnownDir* other = ByWatch(wd); other && other != d) Forget(other, false);
  d = slot;
  if (d->wd >= 0 && d->wd != wd) Forget(d, true);  // another directory, or this one replaced
  d->small = small;
  d->dir = dir;
  d->wd = wd;
  d->dev = st.st_dev;
  d->ino = st.st_ino;
  d->confirmedAt = MonotonicMillis();
  d->lastUse = ++useCounter;
  Collect(d, dir, entries);
}

// A watch of DirWatchOpen is an inotify instance of its own, so that its
// events never mix with those of the known directories.
int DirWatchOpen(const char* dir) {
  char host[kPathMax];
  if (!ToHost(dir[0] ? dir : ".", host)) return -1;
  int fd = NotifyInstance();
  if (fd < 0) return -1;
  if (inotify_add_watch(fd, host, kWatchedChanges) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int DirWatchChanges(int watch, std::vector<DirChange>* changes) {
  changes->clear();
  int complete = 1;
  ReadEvents(watch, [&](const inotify_event* e) {
    if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) complete = 0;
    if (e->len > 0) changes->push_back({(e->mask & (IN_CREATE | IN_MOVED_TO)) != 0, e->name});
  });
  return complete;
}

void DirWatchClose(int watch) { close(watch); }
