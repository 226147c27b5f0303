// File operations of the Toolbox: size test, copy and move (a move is a copy
// then a delete, never a rename), the CRC-32 of a file, and the byte-wise line
// reader for low-level handles.
#pragma once

#include <cstddef>
#include <cstdint>

struct TextFile;

// Size of an ordinary file, -1 when there is none.
long FileSize(const char* path);
// Copies source to destination (created or truncated); mode 1 deletes the
// source after a complete copy. 0 for an empty or missing source, a copy onto
// the same file (nothing touched) or a failed transfer (the partial
// destination stays, the source is never deleted).
int CopyFile(const char* source, const char* destination, int mode);
// Standard CRC-32 (IEEE 802.3) of the whole file, 0x0BADF00D when it cannot be
// opened; a read error ends the computation as at end of file.
uint32_t FileCrc32(const char* path);
// CRC-32 of a buffer, continuing from crc (start with 0).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t n);
// Reads one line from handle h into buf (at most max bytes, buf holds max + 1):
// it ends at CR or LF (consumed, not stored). Returns the bytes stored.
// When atEnd is given it is set to 1 once the handle reached its end (no
// further line follows), else 0. REQUIRES: max >= 0.
int ReadHandleLine(char* buf, int max, int h, int* atEnd);
// Reads the next line of text file f into buf (at most max bytes, buf holds
// max + 1); the rest of a longer line is read and dropped, never taken as a
// line of its own. 1 when a line (possibly empty) was read, 0 at the end or
// on a read error (TextFailed(f) tells which). REQUIRES: max >= 1.
int ReadTextLineCut(TextFile* f, char* buf, size_t max);
