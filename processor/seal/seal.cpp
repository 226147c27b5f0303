// zovek_seal <file>: the build step that appends the integrity trailer to the
// linked zovek executable. A file that is sealed already is left as it is.
#include <cstdio>
#include <fstream>

#include "processor/selfcheck.h"
#include "toolbox/fileops.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zovek_seal <executable>\n");
    return 2;
  }
  int64_t size;
  uint32_t crc;
  unsigned char tail[kSealTrailerSize];
  if (!ReadSealedFile(argv[1], &size, &crc, tail)) {
    std::fprintf(stderr, "zovek_seal: cannot read %s\n", argv[1]);
    return 1;
  }
  if (CheckSeal(argv[1])) return 0;  // already sealed: nothing to do
  // The trailer covers the whole file as it is now, the held-back tail included.
  size_t tailLength = size < static_cast<int64_t>(kSealTrailerSize) ? static_cast<size_t>(size)
                                                                    : kSealTrailerSize;
  std::ofstream out(argv[1], std::ios::binary | std::ios::app);
  unsigned char trailer[kSealTrailerSize];
  uint32_t full = Crc32Update(crc, tail, tailLength);
  FormatSealTrailer(static_cast<uint32_t>(size), full, trailer);
  out.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
  out.close();
  if (!out || !CheckSeal(argv[1])) {
    std::fprintf(stderr, "zovek_seal: cannot seal %s\n", argv[1]);
    return 1;
  }
  return 0;
}
