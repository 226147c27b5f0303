// Files read plain or gzip-unpacked, in blocks: the reads go through sysio
// like every other, zlib only inflates what they brought.
#include <fcntl.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/sysio.h"

namespace {

constexpr size_t kInputBlock = 128 * 1024;

}  // namespace

struct UnpackedFile {
  int fd = -1;
  bool packed = false;  // gzip data: inflated through stream
  bool streamOpen = false;
  bool atEnd = false;    // the file's last byte was read
  bool inMember = false;  // inside a gzip member that has not ended yet
  z_stream stream{};
  int64_t offset = 0;
  unsigned char input[kInputBlock];
  size_t inputLength = 0;  // bytes of input the plain reading has not given yet
};

namespace {

// Reads the next block of the file into f->input; 1, or 0 on a failed read.
int FillInput(UnpackedFile* f) {
  long n = SysRead(f->fd, f->input, sizeof f->input);
  if (n < 0) return 0;
  f->offset += n;
  f->atEnd = n == 0;
  f->stream.next_in = f->input;
  f->stream.avail_in = static_cast<uInt>(n);
  f->inputLength = static_cast<size_t>(n);
  return 1;
}

// Gives the bytes read ahead, then reads straight into buf.
long ReadPlain(UnpackedFile* f, char* buf, size_t size) {
  if (f->inputLength > 0) {
    size_t n = f->inputLength < size ? f->inputLength : size;
    memcpy(buf, f->stream.next_in, n);
    f->stream.next_in += n;
    f->inputLength -= n;
    return static_cast<long>(n);
  }
  long n = SysRead(f->fd, buf, size);
  if (n > 0) f->offset += n;
  return n;
}

// Inflates into buf; a file of several members (as concatenated gzip files
// are) reads as one text.
long ReadPacked(UnpackedFile* f, char* buf, size_t size) {
  f->stream.next_out = reinterpret_cast<Bytef*>(buf);
  f->stream.avail_out = static_cast<uInt>(size);
  while (f->stream.avail_out == size) {
    if (f->stream.avail_in == 0) {
      if (!FillInput(f)) return -1;
      if (f->atEnd) {
        if (!f->inMember) return 0;
        return FailNone(kErrorCutData);
      }
    }
    if (!f->inMember) {
      // A new member starts: whatever follows the last one must be one too.
      if (inflateReset(&f->stream) != Z_OK) return FailNone(kErrorDamagedData);
      f->inMember = true;
    }
    int z = inflate(&f->stream, Z_NO_FLUSH);
    if (z == Z_STREAM_END) {
      f->inMember = false;
    } else if (z != Z_OK && z != Z_BUF_ERROR) {
      return FailNone(z == Z_MEM_ERROR ? ENOMEM : kErrorDamagedData);
    }
  }
  return static_cast<long>(size - f->stream.avail_out);
}

}  // namespace

UnpackedFile* UnpackedOpen(const char* path) {
  int fd = SysOpen(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto* f = new (std::nothrow) UnpackedFile;
  if (!f) {
    SysClose(fd);
    NoteError(ENOMEM);
    return nullptr;
  }
  f->fd = fd;
  if (!FillInput(f)) {
    UnpackedClose(f);
    return nullptr;
  }
  f->packed = f->inputLength >= 2 && f->input[0] == 0x1f && f->input[1] == 0x8b;
  if (f->packed) {
    // 16 + MAX_WBITS: gzip data only, with their header and trailer checked.
    if (inflateInit2(&f->stream, 16 + MAX_WBITS) != Z_OK) {
      UnpackedClose(f);
      NoteError(ENOMEM);
      return nullptr;
    }
    f->streamOpen = true;
    // inflateInit2 leaves the input as it was given.
    f->stream.next_in = f->input;
    f->stream.avail_in = static_cast<uInt>(f->inputLength);
    f->inMember = true;
  }
  return f;
}

long UnpackedRead(UnpackedFile* f, char* buf, size_t size) {
  if (size == 0) return 0;
  return f->packed ? ReadPacked(f, buf, size) : ReadPlain(f, buf, size);
}

int64_t UnpackedOffset(const UnpackedFile* f) {
  return f->packed ? f->offset - f->stream.avail_in : f->offset - static_cast<int64_t>(f->inputLength);
}

void UnpackedClose(UnpackedFile* f) {
  if (!f) return;
  if (f->streamOpen) inflateEnd(&f->stream);
  SysClose(f->fd);
  delete f;
}
