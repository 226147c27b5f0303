// The seal check: the executable read once, its ELF program and section
// headers walked to the loadable segments and the seal record, the CRC-32 of
// those segments compared with the value the build recorded.
#include "processor/selfcheck.h"

#include <elf.h>

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "toolbox/fileops.h"

namespace {

// The program checks its own file, which is always of the machine's class.
#if UINTPTR_MAX > 0xffffffffu
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

// Larger than any executable of ours, debug information included.
constexpr size_t kImageMax = size_t{1} << 30;

// The record the build fills in; its own section lets the seal tool and the
// check find it in the file, and keeps it out of the covered bytes' way.
__attribute__((section(".zovek_seal"), used)) const unsigned char kSealRecord[kSealRecordSize] = {
    'Z', 'V', 'K', 'S', 'E', 'A', 'L', '2'};

// Copies a header of type T from image at offset; 0 when it does not fit.
template <typename T>
int ReadAt(const std::string& image, uint64_t offset, T* out) {
  if (offset > image.size() || image.size() - offset < sizeof(T)) return 0;
  std::memcpy(out, image.data() + offset, sizeof(T));
  return 1;
}

// The file range of the section named kSealSection; 0 when there is none.
int FindSealSection(const std::string& image, const ElfHeader& eh, uint64_t* offset) {
  SectionHeader names;
  if (eh.e_shentsize != sizeof(SectionHeader) || eh.e_shstrndx >= eh.e_shnum ||
      !ReadAt(image, eh.e_shoff + uint64_t{eh.e_shstrndx} * sizeof(SectionHeader), &names)) {
    return 0;
  }
  for (unsigned i = 0; i < eh.e_shnum; i++) {
    SectionHeader sh;
    if (!ReadAt(image, eh.e_shoff + uint64_t{i} * sizeof(SectionHeader), &sh)) return 0;
    uint64_t name = uint64_t{names.sh_offset} + sh.sh_name;
    if (sh.sh_name >= names.sh_size || name + sizeof kSealSection > image.size()) continue;
    if (std::memcmp(image.data() + name, kSealSection, sizeof kSealSection) != 0) continue;
    if (sh.sh_type != SHT_PROGBITS || sh.sh_size != kSealRecordSize) return 0;
    *offset = sh.sh_offset;
    return 1;
  }
  return 0;
}

}  // namespace

int SealImage(const std::string& image, size_t* recordOffset, uint32_t* crc) {
  ElfHeader eh;
  if (!ReadAt(image, 0, &eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
      eh.e_ident[EI_CLASS] != kElfClass || eh.e_phentsize != sizeof(ProgramHeader)) {
    return 0;
  }
  uint64_t record;
  if (!FindSealSection(image, eh, &record)) return 0;
  // The header with its section-table fields blanked stands for its bytes.
  ElfHeader blanked = eh;
  blanked.e_shoff = 0;
  blanked.e_shnum = 0;
  blanked.e_shstrndx = 0;
  uint32_t sum = 0;
  bool recordCovered = false;
  uint64_t covered = 0;  // segments come in file order; none may overlap
  for (unsigned i = 0; i < eh.e_phnum; i++) {
    ProgramHeader ph;
    if (!ReadAt(image, eh.e_phoff + uint64_t{i} * sizeof(ProgramHeader), &ph)) return 0;
    if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
    uint64_t begin = ph.p_offset;
    uint64_t end = begin + ph.p_filesz;
    if (begin < covered || end < begin || end > image.size()) return 0;
    covered = end;
    const char* bytes = image.data();
    for (uint64_t at = begin; at < end;) {
      uint64_t stop = end;
      const void* from = bytes + at;
      if (at < sizeof blanked) {  // the header's part of this segment
        stop = std::min<uint64_t>(end, sizeof blanked);
        from = reinterpret_cast<const char*>(&blanked) + at;
      } else if (at < record && record < end) {
        stop = record;
      } else if (at == record) {
        at += kSealRecordSize;  // the record itself is never covered
        recordCovered = at <= end;
        continue;
      }
      sum = Crc32Update(sum, from, stop - at);
      at = stop;
    }
  }
  if (!recordCovered) return 0;
  *recordOffset = record;
  *crc = sum;
  return 1;
}

void FormatSealRecord(uint32_t crc, unsigned char* out) {
  std::memcpy(out, kSealMagic, sizeof kSealMagic);
  std::memcpy(out + 8, &crc, 4);
  std::memcpy(out + 12, &kSealDone, 4);
}

int CheckSealImage(const std::string& image) {
  size_t record;
  uint32_t crc;
  if (!SealImage(image, &record, &crc)) return 0;
  unsigned char expected[kSealRecordSize];
  FormatSealRecord(crc, expected);
  return std::memcmp(image.data() + record, expected, kSealRecordSize) == 0;
}

int CheckSeal(const char* path) {
  std::string image;
  return ReadWholeFile(path, &image, kImageMax) && CheckSealImage(image);
}

int CheckSelfIntegrity() {
  char path[kPathMax];
  return SelfExecutablePath(path, sizeof path) && CheckSeal(path);
}
