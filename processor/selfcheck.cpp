// The seal check: one sequential read of the executable, the CRC-32 of all
// but its trailer compared with the value the build recorded there.
#include "processor/selfcheck.h"

#include <cstring>

#include "platform/platform.h"
#include "toolbox/fileops.h"

namespace {

void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

void FormatSealTrailer(uint32_t covered, uint32_t crc, unsigned char* out) {
  std::memcpy(out, kSealMagic, sizeof kSealMagic);
  PutLe32(out + 8, covered);
  PutLe32(out + 12, crc);
}

int ReadSealedFile(const char* path, int64_t* size, uint32_t* crc, unsigned char* tail) {
  int h = FileOpen(path, FILE_READ);
  if (h < 0) return 0;
  // The last kSealTrailerSize bytes seen are held back from the CRC until
  // more data shows that they are not the end of the file.
  static unsigned char buf[kSealTrailerSize + 65536];
  size_t held = 0;
  int64_t total = 0;
  uint32_t sum = 0;
  long n;
  while ((n = FileRead(h, buf + held, sizeof buf - held)) > 0) {
    total += n;
    held += static_cast<size_t>(n);
    if (held > kSealTrailerSize) {
      size_t ready = held - kSealTrailerSize;
      sum = Crc32Update(sum, buf, ready);
      std::memmove(buf, buf + ready, kSealTrailerSize);
      held = kSealTrailerSize;
    }
  }
  FileClose(h);
  if (n < 0) return 0;
  std::memset(tail, 0, kSealTrailerSize);
  std::memcpy(tail, buf, held);
  *size = total;
  *crc = sum;
  return 1;
}

int CheckSeal(const char* path) {
  int64_t size;
  uint32_t crc;
  unsigned char tail[kSealTrailerSize];
  if (!ReadSealedFile(path, &size, &crc, tail)) return 0;
  if (size < static_cast<int64_t>(kSealTrailerSize)) return 0;
  unsigned char expected[kSealTrailerSize];
  FormatSealTrailer(static_cast<uint32_t>(size - kSealTrailerSize), crc, expected);
  return std::memcmp(tail, expected, kSealTrailerSize) == 0;
}

int CheckSelfIntegrity() {
  char path[kPathMax];
  return SelfExecutablePath(path, sizeof path) && CheckSeal(path);
}
