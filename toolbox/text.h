// Text operations over zero-ended byte strings: the line cleaning that every
// reader applies, bounded copies into fixed fields, path joining, word wrap,
// size texts and printf into a string. A blank here is space, CR or LF (tab is not).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text printf makes of fmt and its arguments, however long.
std::string Formatted(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Removes trailing blanks in place.
void TrimRight(char* text);
// TrimRight, then removes leading blanks when the rest is shorter than 256 bytes.
char* Trim(char* text);
// text after a UTF-8 byte-order mark (EF BB BF) that some editors write at
// the start of a file; text itself when it starts with none. For the first
// line of a file read as lines.
char* SkipByteOrderMark(char* text);
// Replaces every `from` by `to`; returns the number replaced.
long ReplaceChar(char* text, char from, char to);
// Copies at most size - 1 bytes into a field of `size` bytes, zero-filling the
// rest; the last byte is always zero. REQUIRES: size >= 1.
void CopyBounded(char* dest, const char* src, size_t size);
// Replaces every control byte but tab (below 0x20) by '?': a text from
// another system that goes into a line of ours (a log line, a TIC file, a
// reply, a configuration line) must not end that line or start a kludge.
void MaskControlBytes(char* text);
// Appends name to dir in place: a DOS directory gets '\' unless it is empty or
// ends in '\'; a POSIX directory (holds '/' and no '\') gets '/' unless it
// ends in '/'. dirSize is the size of dir's buffer. Returns 1, or 0 (dir
// unchanged) when the result does not fit: paths are never cut.
int JoinPath(char* dir, size_t dirSize, const char* name);
// dir joined with name as JoinPath joins them, into path (size bytes, not dir
// itself). 1, or 0 when dir or the whole does not fit; path then holds dir
// as CopyBounded copies it.
int JoinPathInto(char* path, size_t size, const char* dir, const char* name);
// The directory part of a file path, DOS or Linux form ("." for a bare name).
std::string DirectoryOf(const char* path);
// 1 when name is a bare file name: not empty, not "." or "..", and without
// '/', '\\' or ':', so that joined to a directory it stays inside it.
int IsPlainFileName(const char* name);
// Splits text into display lines of width w (see the run report); stores at
// most maxLines lines of at most w bytes each into lines[i] (each w + 1 bytes)
// and returns the number of lines the text needs. A w outside 2..127 is taken
// as the nearest of them (narrower makes no progress, wider overruns a line).
int WrapText(const char* text, int w, char (*lines)[128], int maxLines);
// Text of at most w characters for value, shortened with K, M, G, T (powers of
// 1000) when needed. REQUIRES: w >= 2, out holds 24 bytes.
char* FormatSize(uint64_t value, int w, char* out);
// The generator of outbound TIC names: an LCG with modulus 10^8, its state
// held by the program that draws (any value is a seed).
struct RandomSource {
  int32_t state;
};
// A source seeded from the clock and the process number, so that no two runs
// draw the same names in turn: each program makes its own.
RandomSource SeededRandom();
int32_t RandomBelow(RandomSource* random, int32_t bound);  // in [0, bound), REQUIRES: bound >= 1
// Decimal value of a text as atoi/strtol read it (leading white space, sign,
// digits), wrapped to the given width; 0 without digits.
int16_t DecimalInt16(const char* text);
long DecimalLong(const char* text);
// Upper-cases ASCII letters in place.
char* UpperCase(char* text);
// Compares ignoring the case of ASCII letters, like strcasecmp.
int CompareNoCase(const char* a, const char* b);
int CompareNoCaseN(const char* a, const char* b, size_t n);
// Splits line into at most maxTokens tokens: the first ends at a blank or tab
// (or, when firstExtra is given, also at one of its bytes), the later ones at
// blank, tab, CR or LF. Each token is cut to 255 bytes. Returns the
// number found; missing tokens are empty.
int SplitTokens(const char* line, char (*tokens)[256], int maxTokens, const char* firstExtra);
// Word n (0 the first) of line as SplitTokens splits it without firstExtra,
// whole, through CopyBounded into dest (size bytes); empty when the line has
// fewer words. Path values take it: a token would cut them to 255 bytes.
// 1 when the word fit whole, 0 when it was cut to size - 1 bytes.
int CopyWholeWord(const char* line, int n, char* dest, size_t size);
