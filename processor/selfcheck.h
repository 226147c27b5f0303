// The integrity seal of the zovek executable: the build appends a trailer
// holding the CRC-32 of every byte before it, and each run checks it first.
#pragma once

#include <cstddef>
#include <cstdint>

// Trailer layout, the last 16 bytes of a sealed file: the 8 bytes of
// kSealMagic, then the number of bytes covered (the file size less 16) and
// their CRC-32, both 32-bit little-endian.
constexpr size_t kSealTrailerSize = 16;
constexpr char kSealMagic[8] = {'Z', 'V', 'K', 'S', 'E', 'A', 'L', '1'};

// Puts the trailer for `covered` bytes with the given CRC-32 into out
// (kSealTrailerSize bytes).
void FormatSealTrailer(uint32_t covered, uint32_t crc, unsigned char* out);

// Reads the file at path: *size gets its length, *crc the CRC-32 of all but
// its last kSealTrailerSize bytes, and tail those last bytes (zero-filled when
// the file is shorter). 1 when the file was read to its end, else 0.
int ReadSealedFile(const char* path, int64_t* size, uint32_t* crc, unsigned char* tail);

// 1 when the file at path ends in a trailer that matches what precedes it.
int CheckSeal(const char* path);

// CheckSeal of the running program's own file.
int CheckSelfIntegrity();
