// The integrity seal of the zovek executable: the CRC-32 of the bytes the
// program runs from (the file contents of its loadable ELF segments: code,
// constant data and the first values of its data), kept in a small record of
// its own section that the build fills in, and checked by each run first.
// strip, objcopy --only-keep-debug and --add-gnu-debuglink change only what
// lies outside those segments and the ELF header's three fields that place
// the section table, so the seal skips those fields and survives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The seal record as it lies in the file: the 8 bytes of kSealMagic, then the
// CRC-32 and kSealDone, both 32-bit in the machine's byte order (an unsealed
// build holds 0 in both).
constexpr size_t kSealRecordSize = 16;
constexpr char kSealSection[] = ".zovek_seal";
constexpr char kSealMagic[8] = {'Z', 'V', 'K', 'S', 'E', 'A', 'L', '2'};
constexpr uint32_t kSealDone = 1;

// Finds the seal record in image (a whole executable of this machine's ELF
// class): *recordOffset gets its place and *crc the CRC-32 of the loadable
// segments' bytes but the record and the section-table fields. 1 on success;
// 0 when image is no such executable or holds no seal record inside a
// loadable segment.
int SealImage(const std::string& image, size_t* recordOffset, uint32_t* crc);

// Puts the record of a sealed file with the given CRC-32 into out
// (kSealRecordSize bytes).
void FormatSealRecord(uint32_t crc, unsigned char* out);

// 1 when image holds a seal record that matches its bytes.
int CheckSealImage(const std::string& image);

// CheckSealImage of the file at path (0 when it cannot be read).
int CheckSeal(const char* path);

// CheckSeal of the running program's own file.
int CheckSelfIntegrity();
