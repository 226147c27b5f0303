// Text operations over zero-ended byte strings. Every result that goes into a
// caller's buffer is bounded by the buffer size the caller gives.
#include "toolbox/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// The zero byte is not a blank, so loops that skip blanks forward stop at the end of the text
// without a length check.
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }
// The white space that a C decimal conversion skips.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// The zero byte is ruled out first because strchr also finds the terminator of extra; without that
// test the end of a text would count as a separator and the skipping loops would run past it.
bool IsSeparator(char c, const char* extra) {
  return c != '\0' && (IsBlank(c) || c == '\t' || (extra && std::strchr(extra, c)));
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The decimal value at text, wrapped modulo 2^width of T: never overflows.
template <typename Unsigned>
Unsigned DecimalWrapped(const char* text) {
  while (IsSpace(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  Unsigned value = 0;
  // The cast wraps the value after each digit: in 16 bits "65537" reaches 6553, then 65537, which
  // is kept as 1.
  for (; IsDigit(*text); ++text) value = static_cast<Unsigned>(value * 10u + (*text - '0'));
  return negative ? static_cast<Unsigned>(0u - value) : value;
}

int DigitCount(uint64_t value) {
  int digits = 1;
  while (value >= 10) value /= 10, ++digits;
  return digits;
}

}  // namespace

void TrimRight(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && IsBlank(text[n - 1])) --n;
  text[n] = '\0';
}

void MaskControlBytes(char* text) {
  // Read as unsigned, bytes from 0x80 up stay as they are; as signed chars they would be negative,
  // pass the test below 0x20 and turn into '?'.
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (*p < 0x20 && *p != '\t') *p = '?';
  }
}

char* Trim(char* text) {
  TrimRight(text);
  size_t n = std::strlen(text);
  if (n < 256) {
    size_t lead = 0;
    while (IsBlank(text[lead])) ++lead;
    // The ranges overlap, hence memmove; the extra 1 carries the zero byte along.
    if (lead > 0) std::memmove(text, text + lead, n - lead + 1);
  }
  return text;
}

long ReplaceChar(char* text, char from, char to) {
  long replaced = 0;
  for (; *text; ++text) {
    if (*text == from) *text = to, ++replaced;
  }
  return replaced;
}

void CopyBounded(char* dest, const char* src, size_t size) {
  // strnlen: a source field without a zero byte is read no further than needed.
  size_t n = strnlen(src, size - 1);
  std::memcpy(dest, src, n);
  std::memset(dest + n, 0, size - n);
}

int IsPlainFileName(const char* name) {
  if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return 0;
  return std::strpbrk(name, "/\\:") == nullptr;
}

std::string DirectoryOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* back = std::strrchr(path, '\\');
  // The later of the two separators ends the directory, so "a/b\c" gives "a/b".
  if (back && (!slash || back > slash)) slash = back;
  if (!slash) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

int JoinPath(char* dir, size_t dirSize, const char* name) {
  size_t dirLen = std::strlen(dir);
  size_t nameLen = std::strlen(name);
  // A directory without any separator counts as DOS: "in" and "a.zip" give "in\a.zip".
  bool posix = std::strchr(dir, '/') && !std::strchr(dir, '\\');
  char separator = posix ? '/' : '\\';
  bool addSeparator = dirLen > 0 && dir[dirLen - 1] != separator;
  size_t total = dirLen + (addSeparator ? 1 : 0) + nameLen;
  // The zero byte needs the extra 1. The test stands before the first write, which is what leaves
  // dir unchanged on failure.
  if (total + 1 > dirSize) return 0;
  if (addSeparator) dir[dirLen++] = separator;
  std::memcpy(dir + dirLen, name, nameLen + 1);
  return 1;
}

int JoinPathInto(char* path, size_t size, const char* dir, const char* name) {
  CopyBounded(path, dir, size);
  // The length test refuses a dir that CopyBounded had to cut; joining name to the cut text would
  // name a different directory.
  return std::strlen(dir) < size && JoinPath(path, size, name);
}

int WrapText(const char* text, int w, char (*lines)[128], int maxLines) {
  // A width below 2 would make no progress, one above 127 would overrun a line.
  if (w < 2) w = 2;
  if (w > 127) w = 127;
  int count = 0;
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    if (!*p) break;
    // Looking one byte past the width is enough to tell whether the rest fits (avail <= w) without
    // measuring the whole text for each line.
    size_t avail = strnlen(p, static_cast<size_t>(w) + 1);
    size_t lineLen = 0;
    const char* next = nullptr;
    size_t i = 0;
    while (i < avail && i < static_cast<size_t>(w) && p[i] != '\r' && p[i] != '\n') ++i;
    if (i < avail && i < static_cast<size_t>(w)) {
      lineLen = i, next = p + i + 1;
    } else if (avail <= static_cast<size_t>(w)) {
      lineLen = avail, next = p + avail;
    } else {
      // Breaks at the last space before the width. With w = 10, "hello world again" is searched
      // from index 9 back to the space at 5, which gives "hello", then "world" and "again".
      size_t j = static_cast<size_t>(w) - 1;
      while (j >= 1 && p[j] != ' ') --j;
      if (j >= 1) {
        lineLen = j, next = p + j + 1;
      } else {
        // No space to break at: the word is cut after w - 1 bytes and its rest starts the next
        // line, so nothing is lost.
        lineLen = static_cast<size_t>(w) - 1, next = p + lineLen;
      }
    }
    // Lines beyond maxLines are counted but not stored, so the result can exceed maxLines and must
    // not be used unchecked as an index bound.
    if (count < maxLines) {
      std::memcpy(lines[count], p, lineLen);
      lines[count][lineLen] = '\0';
    }
    ++count;
    p = next;
  }
  return count;
}

char* FormatSize(uint64_t value, int w, char* out) {
  if (DigitCount(value) <= w) {
    std::snprintf(out, 24, "%llu", static_cast<unsigned long long>(value));
    return out;
  }
  int k = 0;
  // Four units at most: a size of terabytes keeps all its digits before the T.
  do {
    // The 1 added in the loop test is room for the unit letter. Division truncates: 1234567 with w
    // = 5 becomes 1234, and 4 + 1 fits, giving "1234K".
    value /= 1000, ++k;
  } while (k < 4 && DigitCount(value) + 1 > w);
  std::snprintf(out, 24, "%llu%c", static_cast<unsigned long long>(value), "KMGT"[k - 1]);
  return out;
}

RandomSource SeededRandom() {
  // Two runs started in the same second differ by their process numbers.
  uint64_t mixed = static_cast<uint64_t>(NowSeconds()) ^ (static_cast<uint64_t>(ProcessId()) << 16);
  return RandomSource{static_cast<int32_t>(mixed & 0x7FFFFFFF)};
}

int32_t RandomBelow(RandomSource* random, int32_t bound) {
  constexpr int64_t kModulus = 100000000;
  int64_t next = (static_cast<int64_t>(random->state) * 31415821 + 1) % kModulus;
  if (next < 0) next += kModulus;  // a negative seed still gives a remainder in [0, 10^8)
  random->state = static_cast<int32_t>(next);
  // Draws from the upper four of the eight digits, since the low digits of such a generator repeat
  // quickly. State 1 gives 31415822, so 3141; with bound 36 that is 113076 / 10000 = 11. The
  // quotient stays below bound, but a bound above 10000 leaves some values unreachable.
  return static_cast<int32_t>(static_cast<int64_t>(bound) * (next / 10000) / 10000);
}

int16_t DecimalInt16(const char* text) {
  return static_cast<int16_t>(DecimalWrapped<uint16_t>(text));
}

long DecimalLong(const char* text) {
  return static_cast<long>(DecimalWrapped<unsigned long>(text));
}

char* UpperCase(char* text) {
  for (char* p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
  }
  return text;
}

int CompareNoCaseN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = Lower(static_cast<unsigned char>(a[i]));
    int cb = Lower(static_cast<unsigned char>(b[i]));
    // Stopping at a shared zero byte keeps the loop inside both texts, which lets CompareNoCase
    // pass SIZE_MAX as the length.
    if (ca != cb || ca == 0) return ca - cb;
  }
  return 0;
}

int CompareNoCase(const char* a, const char* b) { return CompareNoCaseN(a, b, SIZE_MAX); }

int SplitTokens(const char* line, char (*tokens)[256], int maxTokens, const char* firstExtra) {
  for (int i = 0; i < maxTokens; ++i) tokens[i][0] = '\0';
  // Like strtok: separators before a token are skipped, the one after it is consumed.
  const char* p = line;
  int found = 0;
  while (found < maxTokens) {
    // With firstExtra "=", "Key=a=b" splits into "Key" and "a=b": later tokens keep those bytes.
    const char* extra = found == 0 ? firstExtra : nullptr;
    while (IsSeparator(*p, extra)) ++p;
    if (!*p) break;
    size_t len = 0;
    while (p[len] && !IsSeparator(p[len], extra)) ++len;
    size_t kept = len < 255 ? len : 255;
    std::memcpy(tokens[found], p, kept);
    tokens[found][kept] = '\0';
    ++found;
    // Advances by the full length, not the kept one, so the tail of an overlong token is dropped
    // instead of becoming the next token.
    p += len;
    if (*p) ++p;
  }
  return found;
}

int CopyWholeWord(const char* line, int n, char* dest, size_t size) {
  const char* p = line;
  for (int i = 0;; ++i) {
    while (IsSeparator(*p, nullptr)) ++p;
    size_t len = 0;
    while (p[len] && !IsSeparator(p[len], nullptr)) ++len;
    // A length of 0 means the line has ended before word n; dest is then zero-filled and the
    // result is 1, so callers detect a missing word by the empty dest.
    if (i == n || len == 0) {
      size_t kept = len < size - 1 ? len : size - 1;
      std::memcpy(dest, p, kept);
      std::memset(dest + kept, 0, size - kept);
      return kept == len;
    }
    p += len;
  }
}

char* SkipByteOrderMark(char* text) {
  // The result points into the caller's buffer, so it must not be freed or outlive text.
  return std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
}

std::string Formatted(const char* fmt, ...) {
  std::string text;
  va_list args;
  va_start(args, fmt);
  AppendFormatted(&text, fmt, args);
  va_end(args);
  return text;
}
