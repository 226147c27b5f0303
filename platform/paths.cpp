// Path translation: DOS separators to '/', and every component that does not
// exist as written looked up in its directory ignoring ASCII case.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dirnames.h"
#include "platform/sysio.h"

static_assert(sizeof(dirent::d_name) <= kNameMax, "a directory entry fits a file name field");

namespace {

int ExistsAsWritten(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Appends len bytes of text at *used of out; 0 when they do not fit.
int Append(char* out, size_t outSize, size_t* used, const char* text, size_t len) {
  if (*used + len >= outSize) return 0;
  std::memcpy(out + *used, text, len);
  *used += len;
  out[*used] = '\0';
  return 1;
}

}  // namespace

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperName(const char* name) {
  std::string text(name);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

int SameNameIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return 0;
  }
  return *a == *b;
}

int FindNameIgnoringCase(const char* dir, const char* name, char* found) {
  const char* host = dir[0] ? dir : ".";
  int known = KnownDirLookup(host, name, found);
  if (known != kNameUnknown) return known;
  DIR* d = opendir(host);
  if (!d) return 0;
  int have = 0;
  long entries = 0;
  while (dirent* e = readdir(d)) {
    entries++;
    if (!SameNameIgnoringCase(e->d_name, name)) continue;
    if (have && std::strcmp(e->d_name, found) >= 0) continue;
    std::strcpy(found, e->d_name);
    have = 1;
  }
  closedir(d);
  NoteDirEntries(host, entries);
  return have;
}

namespace {

// path with DOS separators turned into '/', into written (kPathMax bytes).
int TranslateSeparators(const char* path, size_t outSize, char* written, size_t* len) {
  *len = std::strlen(path);
  if (*len >= outSize || *len >= kPathMax) return 0;
  for (size_t i = 0; i <= *len; ++i) written[i] = path[i] == '\\' ? '/' : path[i];
  return 1;
}

// Names with at most this many letters are proven new by probing every
// spelling (2^letters stats), which costs less than a read of a directory of
// a few hundred entries and does not grow with it; only the first few new
// names of a directory are (ProbeNewNameIn).
constexpr int kProbedLetters = 5;

// 1 when name has at most kProbedLetters letters, dir exists as written and
// name is in no case an entry of it: every spelling probed.
int NoSpellingExists(const char* dir, const char* name) {
  char path[kPathMax];
  size_t dirLen = std::strlen(dir), nameLen = std::strlen(name);
  if (dirLen + 1 + nameLen >= sizeof path) return 0;
  std::memcpy(path, dir, dirLen);
  path[dirLen] = '/';
  char* spelt = path + dirLen + 1;
  int letters[kProbedLetters];
  int count = 0;
  for (size_t i = 0; i <= nameLen; i++) {
    char c = name[i];
    spelt[i] = LowerAscii(c);
    if (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z') {
      if (count == kProbedLetters) return 0;
      letters[count++] = static_cast<int>(i);
    }
  }
  if (!ExistsAsWritten(dir) || !ProbeNewNameIn(dir)) return 0;
  for (unsigned mask = 0; mask < (1u << count); mask++) {
    for (int k = 0; k < count; k++) {
      char lower = LowerAscii(name[letters[k]]);
      spelt[letters[k]] = (mask >> k) & 1 ? static_cast<char>(lower - 'a' + 'A') : lower;
    }
    struct stat st;
    if (lstat(path, &st) == 0 || errno != ENOENT) return 0;
  }
  return 1;
}

}  // namespace

int NewPathToHost(const char* path, char* out, size_t outSize, int* surelyAbsent) {
  if (surelyAbsent) *surelyAbsent = 0;
  size_t len;
  char written[kPathMax];
  if (!TranslateSeparators(path, outSize, written, &len)) return Fail(ENAMETOOLONG);
  // In a large directory the name of a new file is mostly known to be in no
  // case there, which spares the lookups of the name and of its directory.
  char* slash = std::strrchr(written, '/');
  if (slash && slash != written && slash[1] && std::strcmp(slash + 1, ".") != 0 &&
      std::strcmp(slash + 1, "..") != 0) {
    *slash = '\0';
    // A name of few letters in a directory not known yet (a program that
    // makes a file or two there, as a hatch) is told new by its spellings.
    int absent = KnownDirSurelyAbsent(written, slash + 1) || NoSpellingExists(written, slash + 1);
    *slash = '/';
    if (absent) {
      std::memcpy(out, written, len + 1);
      if (surelyAbsent) *surelyAbsent = 1;
      return 1;
    }
  }
  return PathToHost(path, out, outSize);
}

namespace {

// PathToHost but for its cause: the only way it fails is a path that does not fit.
int Resolve(const char* path, char* out, size_t outSize) {
  size_t len;
  char written[kPathMax];
  if (!TranslateSeparators(path, outSize, written, &len)) return 0;
  // The common case on a hub: the path exists exactly as written.
  if (len == 0 || ExistsAsWritten(written)) {
    std::memcpy(out, written, len + 1);
    return 1;
  }

  // Mostly the directory exists as written and only the name is looked up.
  size_t known = 0;
  char* slash = std::strrchr(written, '/');
  if (slash && slash != written) {
    *slash = '\0';
    if (ExistsAsWritten(written)) known = static_cast<size_t>(slash - written);
    *slash = '/';
  }
  size_t used = 0;
  out[0] = '\0';
  if (!Append(out, outSize, &used, written, known)) return 0;
  if (known == 0 && written[0] == '/' && !Append(out, outSize, &used, "/", 1)) return 0;
  // Once a component exists in no case, nothing below it can exist either.
  int lookingUp = 1;
  const char* p = written + known;
  while (*p) {
    while (*p == '/') ++p;
    if (!*p) break;
    const char* end = std::strchr(p, '/');
    size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n >= kNameMax) return 0;
    char name[kNameMax];
    std::memcpy(name, p, n);
    name[n] = '\0';
    p += n;

    int isDirRef = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    size_t dirLen = used;
    if (used > 0 && out[used - 1] != '/' && !Append(out, outSize, &used, "/", 1)) return 0;
    if (!Append(out, outSize, &used, name, n)) return 0;
    // The whole path was found missing as written above; no second look.
    int wholeAsWritten = !*p && std::strcmp(out, written) == 0;
    if (!lookingUp || isDirRef || (!wholeAsWritten && ExistsAsWritten(out))) continue;

    char dir[kPathMax];
    std::memcpy(dir, out, dirLen);
    dir[dirLen] = '\0';
    char found[kNameMax];
    if (!FindNameIgnoringCase(dir, name, found)) {
      lookingUp = 0;
      continue;
    }
    used -= n;
    out[used] = '\0';
    if (!Append(out, outSize, &used, found, std::strlen(found))) return 0;
  }
  // A trailing separator is kept: callers may join names onto a directory.
  if (len > 1 && written[len - 1] == '/' && used > 0 && out[used - 1] != '/' &&
      !Append(out, outSize, &used, "/", 1)) {
    return 0;
  }
  return 1;
}

}  // namespace

int PathToHost(const char* path, char* out, size_t outSize) {
  return Resolve(path, out, outSize) || Fail(ENAMETOOLONG);
}
