// DOS text streams over a handle, with a buffer of our own: '\n' goes to disk
// as CR LF (as LF in a Linux text file); lines are read up to CR LF, LF or the end, and Ctrl-Z ends the file.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/sysio.h"

namespace {

constexpr size_t kTextBuffer = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
constexpr int kEnd = -1;  // Peek/Take: end of the text

}  // namespace

struct TextFile {
  int h;
  bool reading;
  bool ended;   // reading: end of file or Ctrl-Z seen
  bool failed;  // a read failed, or a write did not reach the kernel
  bool dosEnds; // writing: '\n' goes to disk as CR LF
  size_t pos;   // reading: next byte of buf
  size_t len;   // bytes held in buf
  FileFacts opened;  // reading: as the open found the file
  int64_t taken;     // reading: bytes read from the file so far
  char buf[kTextBuffer];
};

namespace {

int Refill(TextFile* f) {
  if (f->ended) return 0;
  long n = FileReadSome(f->h, f->buf, kTextBuffer);
  f->pos = 0;
  f->len = n > 0 ? static_cast<size_t>(n) : 0;
  // A failed read ends the text too, but the reader can tell it from the end.
  if (n < 0) f->failed = true;
  if (n > 0) f->taken += n;
  // A regular file whose size as opened is read and that has no more at once
  // is at its end: no read is made to be told so.
  bool whole = f->opened.size >= 0 && f->taken >= f->opened.size && f->len < kTextBuffer;
  if (f->len == 0 || whole) f->ended = true;
  return f->len > 0;
}

// The next byte of the text without taking it, or kEnd.
int Peek(TextFile* f) {
  if (f->pos == f->len && !Refill(f)) return kEnd;
  char c = f->buf[f->pos];
  if (c == kCtrlZ) {
    f->ended = true;
    f->pos = f->len = 0;
    return kEnd;
  }
  return static_cast<unsigned char>(c);
}

int Take(TextFile* f) {
  int c = Peek(f);
  if (c != kEnd) ++f->pos;
  return c;
}

int FlushBuffer(TextFile* f) {
  if (f->len > 0 && FileWrite(f->h, f->buf, f->len) != static_cast<long>(f->len)) {
    f->failed = true;
  }
  f->len = 0;
  return !f->failed;
}

int PutBytes(TextFile* f, const char* p, size_t n) {
  while (n > 0) {
    if (f->len == kTextBuffer && !FlushBuffer(f)) return 0;
    size_t room = kTextBuffer - f->len;
    size_t k = n < room ? n : room;
    std::memcpy(f->buf + f->len, p, k);
    f->len += k;
    p += k;
    n -= k;
  }
  return 1;
}

}  // namespace

TextFile* TextOpen(const char* path, const char* mode, unsigned permissions) {
  FileMode fileMode;
  if (std::strcmp(mode, "r") == 0) {
    fileMode = FILE_READ;
  } else if (std::strcmp(mode, "rr") == 0) {
    fileMode = FILE_READ_RECEIVED;
  } else if (std::strcmp(mode, "w") == 0) {
    fileMode = FILE_WRITE_TRUNC;
  } else if (std::strcmp(mode, "a") == 0 || std::strcmp(mode, "al") == 0) {
    fileMode = FILE_APPEND;
  } else if (std::strcmp(mode, "x") == 0) {
    fileMode = FILE_WRITE_EXCL;
  } else {
    NoteError(EINVAL);
    return nullptr;
  }
  bool reading = fileMode == FILE_READ || fileMode == FILE_READ_RECEIVED;
  FileFacts opened = {-1, -1};
  int h = reading ? FileOpenToRead(path, fileMode, &opened) : FileOpen(path, fileMode, permissions);
  if (h < 0) return nullptr;
  auto* f = new (std::nothrow) TextFile;
  if (!f) {
    FileClose(h);
    NoteError(ENOMEM);
    return nullptr;
  }
  f->h = h;
  f->reading = reading;
  f->opened = opened;
  f->taken = 0;
  f->ended = false;
  f->failed = false;
  f->dosEnds = std::strcmp(mode, "al") != 0;
  f->pos = f->len = 0;
  return f;
}

int TextReadLine(TextFile* f, char* buf, size_t max) {
  buf[0] = '\0';
  if (!f || !f->reading || Peek(f) == kEnd) return 0;
  size_t n = 0;
  while (n < max) {
    int c = Take(f);
    if (c == kEnd || c == '\n') break;
    if (c == '\r' && Peek(f) == '\n') {
      Take(f);
      break;
    }
    buf[n++] = static_cast<char>(c);
  }
  buf[n] = '\0';
  return 1;
}

int TextFailed(const TextFile* f) { return f && f->failed; }

FileFacts TextOpenedFacts(const TextFile* f) { return f ? f->opened : FileFacts{-1, -1}; }

int TextWrite(TextFile* f, const char* text) {
  if (!f || f->reading) return 0;
  while (*text) {
    const char* nl = std::strchr(text, '\n');
    size_t n = nl ? static_cast<size_t>(nl - text) : std::strlen(text);
    if (!PutBytes(f, text, n)) return 0;
    if (!nl) break;
    if (!(f->dosEnds ? PutBytes(f, "\r\n", 2) : PutBytes(f, "\n", 1))) return 0;
    text = nl + 1;
  }
  return !f->failed;
}

int AppendFormatted(std::string* out, const char* fmt, va_list args) {
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, fmt, args);
  if (n > 0) {
    size_t at = out->size();
    out->resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(out->data() + at, static_cast<size_t>(n) + 1, fmt, again);
    out->resize(at + static_cast<size_t>(n));
  }
  va_end(again);
  return n >= 0;
}

int TextPrintf(TextFile* f, const char* fmt, ...) {
  std::string text;
  va_list args;
  va_start(args, fmt);
  int ok = AppendFormatted(&text, fmt, args);
  va_end(args);
  return ok && TextWrite(f, text.c_str());
}

int TextFlush(TextFile* f) {
  if (!f) return 0;
  if (f->reading) return 1;
  return FlushBuffer(f);
}

int TextSync(TextFile* f) {
  if (!TextFlush(f)) return 0;
  return f->reading || FileSync(f->h);
}

int TextClose(TextFile* f) {
  if (!f) return 0;
  int ok = TextFlush(f);
  if (!FileClose(f->h)) ok = 0;
  delete f;
  return ok;
}
