// zovek_seal <file>: the build step that writes the integrity seal into the
// record of the linked zovek executable. Sealing again gives the same bytes.
#include <cstdio>
#include <fstream>

#include "processor/selfcheck.h"
#include "toolbox/fileops.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zovek_seal <executable>\n");
    return 2;
  }
  std::string image;
  size_t record;
  uint32_t crc;
  if (!ReadWholeFile(argv[1], &image, image.max_size())) {
    std::fprintf(stderr, "zovek_seal: cannot read %s\n", argv[1]);
    return 1;
  }
  if (!SealImage(image, &record, &crc)) {
    std::fprintf(stderr, "zovek_seal: %s holds no seal record\n", argv[1]);
    return 1;
  }
  unsigned char bytes[kSealRecordSize];
  FormatSealRecord(crc, bytes);
  std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(record));
  out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  out.close();
  if (!out || !CheckSeal(argv[1])) {
    std::fprintf(stderr, "zovek_seal: cannot seal %s\n", argv[1]);
    return 1;
  }
  return 0;
}
