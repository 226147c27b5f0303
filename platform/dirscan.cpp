// Directory search by DOS pattern over the ordinary, non-hidden files of one
// directory (or its subdirectories), and the stamp that tells when a directory changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/sysio.h"

struct DirScan {
  DIR* dir;
  char wildcard[kNameMax];
};

namespace {

// '*' and '?' of a name, ignoring ASCII case. Iterative with one point to go
// back to, so a pattern from outside cannot make it slow.
int MatchGlob(const char* pat, const char* name) {
  const char* starPat = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pat == '*') {
      starPat = ++pat;
      starName = name;
    } else if (*pat == '?' || (*pat && LowerAscii(*pat) == LowerAscii(*name))) {
      ++pat;
      ++name;
    } else if (starPat) {
      pat = starPat;
      name = ++starName;
    } else {
      return 0;
    }
  }
  while (*pat == '*') ++pat;
  return *pat == '\0';
}

// Size of an entry that is an ordinary file (a link to one counts), else -1;
// its modification time into *modified.
int64_t OrdinaryFileSize(DIR* dir, const dirent* e, int64_t* modified) {
  if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return -1;
  struct stat st;
  if (fstatat(dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return -1;
  *modified = static_cast<int64_t>(st.st_mtim.tv_sec);
  return static_cast<int64_t>(st.st_size);
}

// No scan, after keeping err as the cause.
DirScan* NoScan(int err) {
  NoteError(err);
  return nullptr;
}

}  // namespace

int MatchDosPattern(const char* pattern, const char* name) {
  if (MatchGlob(pattern, name)) return 1;
  size_t n = std::strlen(pattern);
  char stem[kNameMax];
  if (n < 2 || n - 2 >= sizeof stem || std::strcmp(pattern + n - 2, ".*") != 0 || std::strchr(name, '.')) {
    return 0;
  }
  std::memcpy(stem, pattern, n - 2);
  stem[n - 2] = '\0';
  return MatchGlob(stem, name);
}

DirScan* DirOpen(const char* pattern) {
  const char* cut = nullptr;
  for (const char* p = pattern; *p; ++p) {
    if (*p == '/' || *p == '\\') cut = p;
  }
  const char* wildcard = cut ? cut + 1 : pattern;
  if (std::strlen(wildcard) >= kNameMax) return NoScan(ENAMETOOLONG);

  char written[kPathMax];
  size_t dirLen = cut ? static_cast<size_t>(cut - pattern) : 0;
  if (cut == pattern) dirLen = 1;  // the root directory
  if (dirLen >= kPathMax) return NoScan(ENAMETOOLONG);
  std::memcpy(written, pattern, dirLen);
  written[dirLen] = '\0';
  char host[kPathMax];
  if (!ToHost(written, host)) return nullptr;

  DIR* dir = opendir(host[0] ? host : ".");
  if (!dir) return NoScan(errno);
  auto* scan = new (std::nothrow) DirScan;
  if (!scan) {
    closedir(dir);
    return NoScan(ENOMEM);
  }
  scan->dir = dir;
  std::strcpy(scan->wildcard, wildcard[0] ? wildcard : "*");
  return scan;
}

int DirNext(DirScan* scan, FoundFile* found) {
  if (!scan) return 0;
  while (dirent* e = readdir(scan->dir)) {
    if (e->d_name[0] == '.') continue;
    if (!MatchDosPattern(scan->wildcard, e->d_name)) continue;
    int64_t modified = 0;
    int64_t size = OrdinaryFileSize(scan->dir, e, &modified);
    if (size < 0) continue;
    std::strcpy(found->name, e->d_name);
    found->size = size;
    found->modified = modified;
    return 1;
  }
  return 0;
}

int DirNextName(DirScan* scan, char* name) {
  if (!scan) return 0;
  while (dirent* e = readdir(scan->dir)) {
    if (e->d_name[0] == '.' || !MatchDosPattern(scan->wildcard, e->d_name)) continue;
    std::strcpy(name, e->d_name);
    return 1;
  }
  return 0;
}

void DirClose(DirScan* scan) {
  if (!scan) return;
  closedir(scan->dir);
  delete scan;
}

std::vector<std::string> DirSubdirectories(const char* pattern) {
  std::vector<std::string> names;
  const char* slash = std::strrchr(pattern, '/');
  std::string dir = slash ? std::string(pattern, static_cast<size_t>(slash - pattern)) : ".";
  char host[kPathMax];
  if (!ToHost(dir.empty() ? "/" : dir.c_str(), host)) return names;
  DIR* d = opendir(host);
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' || !MatchDosPattern(slash ? slash + 1 : pattern, e->d_name)) continue;
    struct stat st;
    bool isDir = e->d_type == DT_DIR ||
                 (e->d_type == DT_UNKNOWN && fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                  S_ISDIR(st.st_mode));
    if (isDir) names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

int64_t DirStamp(const char* dir) {
  const char* path = dir[0] ? dir : ".";
  char host[kPathMax];
  struct stat st;
  // Asked before and after every message: a directory that exists as written
  // needs no translation (which would only find the same path).
  bool asWritten = !std::strchr(path, '\\') && stat(path, &st) == 0;
  if (!asWritten && !ToHost(path, host)) return 0;
  if (!asWritten && stat(host, &st) != 0) return Fail(errno);
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
