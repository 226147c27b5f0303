// File operations: the size test, copy and move, CRC-32 and the line reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/fault_env.h"
#include "tests/support/testsupport.h"
#include "toolbox/fileops.h"

namespace {

// The plain byte-wise CRC-32, as a reference.
uint32_t ReferenceCrc(const std::string& bytes) {
  // Entry i is the CRC step for the byte value i: eight shifts to the right, with the polynomial
  // mixed in whenever a 1 bit falls out.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  // The register starts as all ones and is inverted at the end, so no bytes at all give 0, the
  // value the empty file must have below.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = (crc >> 8) ^ table[(crc ^ b) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Each byte is the
// low byte of one generator number.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

}  // namespace

// A size of 0 is a valid answer and -1 is the refusal, so callers must not treat the two alike.
// Names with a leading dot are refused like directories. 60000 would turn negative in a signed
// 16-bit number.
TEST(FileSize, OrdinaryFilesOnly) {
  TempDir dir;
  WriteFile(dir / "EMPTY.DAT", "");
  WriteFile(dir / "SIXTY.DAT", std::string(60000, 'x'));
  WriteFile(dir / ".hidden", "abc");
  MakeDirs(dir / "SUB");
  EXPECT_EQ(FileSize((dir / "MISSING.DAT").c_str()), -1);
  EXPECT_EQ(FileSize((dir / "SUB").c_str()), -1);
  EXPECT_EQ(FileSize((dir / ".hidden").c_str()), -1);
  EXPECT_EQ(FileSize((dir / "EMPTY.DAT").c_str()), 0);
  EXPECT_EQ(FileSize((dir / "SIXTY.DAT").c_str()), 60000);
}

// One open serves the look at a received file and its CRC-32: only what
// FileSize counts and a received file may be, in any case of its name.
TEST(OpenReceivedFile, TellsSizeAndTimeAndFeedsTheCrc) {
  TempDir dir;
  WriteFile(dir / "DIGITS.ZIP", "123456789");
  // A fixed time far from now proves that facts.modified comes from the file and not from the
  // clock.
  utimbuf times{1000000000, 1000000000};
  ASSERT_EQ(utime((dir / "DIGITS.ZIP").c_str(), &times), 0);
  WriteFile(dir / ".hidden", "123456789");
  ASSERT_EQ(symlink((dir / "DIGITS.ZIP").c_str(), (dir / "LINK.ZIP").c_str()), 0);
  MakeDirs(dir / "SUB");
  FileFacts facts;
  // The name on disk is DIGITS.ZIP; asking in lower case must find it.
  int h = OpenReceivedFile((dir / "digits.zip").c_str(), &facts);
  ASSERT_GE(h, 0);
  EXPECT_EQ(facts.size, 9);
  EXPECT_EQ(facts.modified, 1000000000);
  // 0xCBF43926 is the well-known CRC-32 check value of the nine digits.
  EXPECT_EQ(HandleCrc32(h, facts.size), 0xCBF43926u);
  EXPECT_EQ(FileClose(h), 1);
  // The target of LINK.ZIP was accepted above, so this refusal is about the link itself.
  for (const char* refused : {".hidden", "LINK.ZIP", "SUB", "MISSING.ZIP"}) {
    EXPECT_EQ(OpenReceivedFile((dir / refused).c_str(), &facts), -1) << refused;
  }
  // Ending at the size the open saw loses no byte at any block boundary.
  for (size_t size : {size_t{512} * 1024, size_t{512} * 1024 + 13}) {
    // 524288 bytes is a round block count; the second size adds a tail of 13.
    std::string bytes = RandomBytes(size, 3);
    WriteFile(dir / "BIG.ZIP", bytes);
    int big = OpenReceivedFile((dir / "BIG.ZIP").c_str(), &facts);
    ASSERT_GE(big, 0);
    EXPECT_EQ(HandleCrc32(big, facts.size), ReferenceCrc(bytes)) << size;
    FileClose(big);
  }
}

// A read error ends the CRC and says so, so that no CRC error is blamed on
// a file our disk could not read.
TEST(Crc32, AFailedReadIsTold) {
  TempDir dir;
  WriteFile(dir / "DIGITS.ZIP", "123456789");
  for (bool failing : {false, true}) {
    FileFacts facts;
    int h = OpenReceivedFile((dir / "DIGITS.ZIP").c_str(), &facts);
    ASSERT_GE(h, 0);
    int readFailed = -1;
    {
      std::unique_ptr<ScopedFault> fault;
      if (failing) fault = std::make_unique<ScopedFault>("ZOVEK_FAIL_CALL", "read:1");
      uint32_t crc = HandleCrc32(h, facts.size, &readFailed);
      if (!failing) {
        EXPECT_EQ(crc, 0xCBF43926u);
      }
    }
    EXPECT_EQ(readFailed, failing ? 1 : 0);
    FileClose(h);
  }
}

TEST(Crc32, KnownValuesAndMissingFile) {
  TempDir dir;
  WriteFile(dir / "digits", "123456789");
  WriteFile(dir / "empty", "");
  EXPECT_EQ(FileCrc32((dir / "digits").c_str()), 0xCBF43926u);
  EXPECT_EQ(FileCrc32((dir / "empty").c_str()), 0u);
  // A missing file has a result of its own, so it cannot be mistaken for an empty file, whose CRC
  // is 0.
  EXPECT_EQ(FileCrc32((dir / "missing").c_str()), 0x0BADF00Du);
}

TEST(Crc32, LargeFileEqualsByteWiseReference) {
  TempDir dir;
  // Over several read blocks, and a length that leaves a tail of single bytes.
  std::string bytes = RandomBytes(1024 * 1024 + 13, 7);
  WriteFile(dir / "random.bin", bytes);
  EXPECT_EQ(FileCrc32((dir / "random.bin").c_str()), ReferenceCrc(bytes));
}

TEST(Crc32, BufferUpdateAtAnyOffsetAndLength) {
  std::string bytes = RandomBytes(300, 11);
  // Starts 0 to 16 reach every alignment within 16 bytes, and lengths growing by 7 leave tails of
  // differing size.
  for (size_t start = 0; start < 17; ++start) {
    for (size_t len = 0; start + len <= bytes.size(); len += 7) {
      std::string piece = bytes.substr(start, len);
      ASSERT_EQ(Crc32Update(0, bytes.data() + start, len), ReferenceCrc(piece))
          << start << "+" << len;
    }
  }
  // Continuing from a previous value equals one pass over the whole.
  uint32_t crc = Crc32Update(0, bytes.data(), 101);
  // The earlier result goes back in as the starting value: 101 bytes first, then the other 199.
  // The odd split makes the second part start off a word boundary.
  crc = Crc32Update(crc, bytes.data() + 101, bytes.size() - 101);
  EXPECT_EQ(crc, ReferenceCrc(bytes));
}

TEST(CopyFile, CopiesExactlyAndMoves) {
  TempDir dir;
  std::string bytes = RandomBytes(60000, 3);  // 24576 + 24576 + 10848 in the buffered loop
  WriteFile(dir / "SRC.ZIP", bytes);

  // The last argument chooses the mode: 0 leaves the source in place, 1 removes it once the copy
  // is made.
  EXPECT_EQ(CopyFile((dir / "SRC.ZIP").c_str(), (dir / "COPY.ZIP").c_str(), 0), 1);
  EXPECT_EQ(ReadFile(dir / "COPY.ZIP"), bytes);
  EXPECT_TRUE(FileExists(dir / "SRC.ZIP"));

  EXPECT_EQ(CopyFile((dir / "COPY.ZIP").c_str(), (dir / "MOVED.ZIP").c_str(), 1), 1);
  EXPECT_EQ(ReadFile(dir / "MOVED.ZIP"), bytes);
  EXPECT_FALSE(FileExists(dir / "COPY.ZIP"));
}

TEST(CopyFile, OverwritesALongerDestination) {
  TempDir dir;
  WriteFile(dir / "SRC", "short");
  // The old file is far longer, so the copy must also cut it down to five bytes; old content past
  // them would show in the comparison.
  WriteFile(dir / "DEST", std::string(100000, 'o'));
  EXPECT_EQ(CopyFile((dir / "SRC").c_str(), (dir / "DEST").c_str(), 0), 1);
  EXPECT_EQ(ReadFile(dir / "DEST"), "short");
}

TEST(CopyFile, RefusesWithoutTouchingAnything) {
  TempDir dir;
  WriteFile(dir / "EMPTY", "");
  WriteFile(dir / "FILE.DAT", "payload");
  MakeDirs(dir / "SUB");
  // Two names of one file: opening the second for writing with truncation would empty the source
  // too, so comparing paths is not enough to tell that both are the same.
  ASSERT_EQ(link((dir / "FILE.DAT").c_str(), (dir / "HARD.DAT").c_str()), 0);
  // The rows where source and destination are one file ask for a move, because removing the source
  // would then lose the only content.
  struct {
    const char* name;
    std::string source, destination;
    int mode;
  } cases[] = {
      {"empty source", dir / "EMPTY", dir / "OUT1", 1},
      {"missing source", dir / "NONE", dir / "OUT2", 1},
      {"directory source", dir / "SUB", dir / "OUT3", 0},
      {"same path", dir / "FILE.DAT", dir / "FILE.DAT", 1},
      {"other spelling", dir / "FILE.DAT", dir.path + "/SUB/../FILE.DAT", 1},
      {"other case", dir / "FILE.DAT", dir / "file.dat", 1},
      {"hard link", dir / "FILE.DAT", dir / "HARD.DAT", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyFile(c.source.c_str(), c.destination.c_str(), c.mode), 0) << c.name;
  }
  EXPECT_EQ(ReadFile(dir / "FILE.DAT"), "payload");
  EXPECT_TRUE(FileExists(dir / "EMPTY"));
  // The full listing also proves that no OUT file was begun for a refused source.
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"EMPTY", "FILE.DAT", "HARD.DAT", "SUB"}));
}

TEST(CopyFile, FailedDestinationKeepsTheSource) {
  TempDir dir;
  WriteFile(dir / "SRC", "payload");
  // The source may go only after a complete copy, so a destination that cannot be created must
  // leave it whole even in move mode.
  EXPECT_EQ(CopyFile((dir / "SRC").c_str(), (dir / "NO/DIR/OUT").c_str(), 1), 0);
  EXPECT_EQ(ReadFile(dir / "SRC"), "payload");
}

namespace {

// lstat describes a link itself, which the link test relies on. A failure is noted with EXPECT,
// because ASSERT cannot be used in a function that returns a value.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// An old time, so that the time of a move shows.
void MakeOld(const std::string& path) {
  // The first entry is the access time and the second the modification time, both in January 1970.
  struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

}  // namespace

// A move within one file system is a rename (the same file arrives) that
// leaves what a copy would: the mode of a replaced file or of a new one, and
// the time of the move. With the rename failing as across file systems the
// copy does it.
TEST(MoveFile, RenamesLeavingWhatACopyWould) {
  // The mode of a new file depends on the process's mask: 0666 without 022 is the 0644 expected
  // below. The old mask comes back at the end of the test.
  mode_t mask = umask(022);
  for (bool across : {false, true}) {
    std::unique_ptr<ScopedFault> fault;
    // The hook is on for the second pass only and goes off when that pass ends.
    if (across) fault = std::make_unique<ScopedFault>("ZOVEK_FAIL_CALL", "rename_across");
    TempDir dir;
    WriteFile(dir / "NEW.ZIP", "new file");
    // 0600 differs from the 0644 expected later, so a rename that just kept the source's mode
    // would fail.
    chmod((dir / "NEW.ZIP").c_str(), 0600);
    MakeOld(dir / "NEW.ZIP");
    // Taken before the move, as the number is what tells a renamed file from a copied one
    // afterwards.
    ino_t inode = StatOf(dir / "NEW.ZIP").st_ino;
    WriteFile(dir / "AGAIN.ZIP", "second version");
    MakeDirs(dir / "area");
    // The stored name is lower case while the move asks for upper case, and the old content is
    // longer, so both the name match and the cut are tested.
    WriteFile(dir / "area/again.zip", "first version, longer than the second");
    chmod((dir / "area/again.zip").c_str(), 0640);

    MovePlace fresh, again;
    EXPECT_EQ(MoveFile((dir / "NEW.ZIP").c_str(), (dir / "area/NEW.ZIP").c_str(), 0, &fresh), 1) << across;
    EXPECT_EQ(MoveFile((dir / "AGAIN.ZIP").c_str(), (dir / "area/AGAIN.ZIP").c_str(), 0, &again), 1) << across;
    // Where each went on disk, and which took the place of a file.
    EXPECT_EQ(std::string(fresh.host), dir / "area/NEW.ZIP") << across;
    EXPECT_EQ(fresh.replaced, 0) << across;
    EXPECT_EQ(std::string(again.host), dir / "area/again.zip") << across;
    EXPECT_EQ(again.replaced, 1) << across;
    EXPECT_EQ(ListDir(dir.path), std::vector<std::string>{"area"}) << across;
    // The file of other case is the one replaced.
    EXPECT_EQ(ListDir(dir / "area"), (std::vector<std::string>{"NEW.ZIP", "again.zip"})) << across;
    EXPECT_EQ(ReadFile(dir / "area/NEW.ZIP"), "new file");
    EXPECT_EQ(ReadFile(dir / "area/again.zip"), "second version");
    struct stat placed = StatOf(dir / "area/NEW.ZIP");
    // The same inode arrives by rename; across file systems it must be a different one.
    EXPECT_EQ(placed.st_ino == inode, !across);
    EXPECT_EQ(placed.st_mode & 07777, 0644u) << across;
    // The source was dated 1970, so a time within the last minute shows that the move set it. The
    // minute leaves room for a slow run.
    EXPECT_GT(placed.st_mtime, time(nullptr) - 60) << across;
    // The replaced file's 0640 stays, whatever mode the arriving file had.
    EXPECT_EQ(StatOf(dir / "area/again.zip").st_mode & 07777, 0640u) << across;
  }
  umask(mask);
}

// What a rename must not move is copied: a link would be placed instead of its
// file, and a file with a second name would be shared with that name.
TEST(MoveFile, LinksAndSharedFilesAreCopied) {
  TempDir dir;
  WriteFile(dir / "target", "through the link");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "LINK.ZIP").c_str()), 0);
  WriteFile(dir / "SHARED.ZIP", "shared");
  ASSERT_EQ(link((dir / "SHARED.ZIP").c_str(), (dir / "other").c_str()), 0);
  MakeDirs(dir / "area");

  EXPECT_EQ(MoveFile((dir / "LINK.ZIP").c_str(), (dir / "area/LINK.ZIP").c_str()), 1);
  // The destination has to be a plain file with the target's bytes, not a second link to it.
  EXPECT_TRUE(S_ISREG(StatOf(dir / "area/LINK.ZIP").st_mode));
  EXPECT_EQ(ReadFile(dir / "area/LINK.ZIP"), "through the link");
  EXPECT_EQ(MoveFile((dir / "SHARED.ZIP").c_str(), (dir / "area/SHARED.ZIP").c_str()), 1);
  // The name "other" still holds the old inode, so a different number proves that the moved file
  // no longer shares content with it.
  EXPECT_NE(StatOf(dir / "area/SHARED.ZIP").st_ino, StatOf(dir / "other").st_ino);
  EXPECT_EQ(ReadFile(dir / "other"), "shared");
  // Only the moved names are gone; the link's target and the second name remain.
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"area", "other", "target"}));
}

TEST(MoveFile, RefusesWithoutTouchingAnything) {
  TempDir dir;
  WriteFile(dir / "EMPTY", "");
  WriteFile(dir / "FILE.DAT", "payload");
  MakeDirs(dir / "SUB");
  // SUB as the destination is refused too: the file is not put inside it, which the last check
  // confirms.
  struct {
    const char* name;
    std::string source, destination;
  } cases[] = {
      {"empty source", dir / "EMPTY", dir / "OUT1"},
      {"missing source", dir / "NONE", dir / "OUT2"},
      {"same path", dir / "FILE.DAT", dir / "FILE.DAT"},
      {"other spelling", dir / "FILE.DAT", dir.path + "/SUB/../FILE.DAT"},
      {"other case", dir / "FILE.DAT", dir / "file.dat"},
      {"missing directory", dir / "FILE.DAT", dir / "NO/DIR/OUT"},
      {"directory in the way", dir / "FILE.DAT", dir / "SUB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MoveFile(c.source.c_str(), c.destination.c_str()), 0) << c.name;
  }
  EXPECT_EQ(ReadFile(dir / "FILE.DAT"), "payload");
  EXPECT_EQ(ListDir(dir.path), (std::vector<std::string>{"EMPTY", "FILE.DAT", "SUB"}));
  EXPECT_TRUE(ListDir(dir / "SUB").empty());
}

TEST(CopyFile, DestinationWithoutKernelCopyUsesTheBuffer) {
  // A character device takes no kernel copy from a file: the buffered loop runs.
  TempDir dir;
  WriteFile(dir / "SRC", RandomBytes(60000, 5));
  EXPECT_EQ(CopyFile((dir / "SRC").c_str(), "/dev/null", 0), 1);
  EXPECT_TRUE(FileExists(dir / "SRC"));
}

TEST(CopyFile, WithoutKernelCopyTheBufferCopiesEveryByte) {
  // As between two file systems: copy_file_range fails with EXDEV every time.
  ScopedFault fault("ZOVEK_FAIL_CALL", "copy_range");
  TempDir dir;
  // The buffer holds 24576 bytes, so the sizes lie one below, at and one above it. 60000 needs
  // three rounds, and 1052675 needs 42 full ones and a rest of 20483.
  for (size_t size : {size_t{1}, size_t{24575}, size_t{24576}, size_t{24577}, size_t{60000},
                      size_t{(1u << 20) + 4099}}) {
    std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    WriteFile(dir / "SRC", bytes);
    EXPECT_EQ(CopyFile((dir / "SRC").c_str(), (dir / "COPY").c_str(), 0), 1) << size;
    // Comparing inside EXPECT_TRUE keeps a failure from printing up to a megabyte of random bytes.
    EXPECT_TRUE(ReadFile(dir / "COPY") == bytes) << size;
    EXPECT_EQ(CopyFile((dir / "COPY").c_str(), (dir / "MOVED").c_str(), 1), 1) << size;
    EXPECT_TRUE(ReadFile(dir / "MOVED") == bytes) << size;
    EXPECT_FALSE(FileExists(dir / "COPY")) << size;
  }
  // An empty file is never copied, in this way neither.
  WriteFile(dir / "EMPTY", "");
  EXPECT_EQ(CopyFile((dir / "EMPTY").c_str(), (dir / "OUT").c_str(), 0), 0);
  EXPECT_FALSE(FileExists(dir / "OUT"));
}

namespace {

// What one call gave: the buffer up to its first zero byte, the returned count, and the end mark.
// Text and count differ when the line itself holds a zero byte.
struct Piece {
  std::string text;
  int count;
  int atEnd;
};

// Makes a fixed number of calls instead of stopping at the end, so a table can also state what
// calls after the end return. max must stay at 14 or below for the 16-byte buffer.
std::vector<Piece> ReadPieces(const std::string& bytes, int max, int calls) {
  TempDir dir;
  WriteFile(dir / "MSG", bytes);
  auto reader = std::make_unique<LineReader>();
  reader->h = FileOpen((dir / "MSG").c_str(), FILE_READ);
  EXPECT_GE(reader->h, 0);
  std::vector<Piece> out;
  for (int i = 0; i < calls; ++i) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // -1 is neither answer, so a call that leaves atEnd unset shows in the piece.
    int atEnd = -1;
    int n = ReadBufferedLine(reader.get(), buf, max, &atEnd);
    // A line of max characters puts its zero byte at buf[max], so the next byte must still be the
    // filler.
    EXPECT_EQ(buf[max + 1], '#') << "wrote past max + 1";
    out.push_back({buf, n, atEnd});
  }
  FileClose(reader->h);
  return out;
}

bool operator==(const Piece& a, const Piece& b) {
  return a.text == b.text && a.count == b.count && a.atEnd == b.atEnd;
}
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{" << p.text << "," << p.count << "," << p.atEnd << "}";
}

}  // namespace

TEST(ReadBufferedLine, LinesEndAtCrOrLf) {
  // CR and LF each end a line, so "xy\r\nz" gives "xy", an empty line and "z". With max 2, "ab\n"
  // fills the room before the LF is read, and the next call returns that end as an empty line.
  // atEnd is 1 when the file ran out before a line end.
  struct {
    const char* name;
    std::string bytes;
    int max;
    std::vector<Piece> pieces;
  } cases[] = {
      {"cr lf gives an empty line", "xy\r\nz", 10, {{"xy", 2, 0}, {"", 0, 0}, {"z", 1, 1}, {"", 0, 1}}},
      {"long line in pieces", "xyz\r", 2, {{"xy", 2, 0}, {"z", 1, 0}, {"", 0, 1}}},
      {"exactly max leaves the end", "ab\n", 2, {{"ab", 2, 0}, {"", 0, 0}, {"", 0, 1}}},
      {"empty file", "", 5, {{"", 0, 1}, {"", 0, 1}}},
      {"lone lf", "\n\n", 5, {{"", 0, 0}, {"", 0, 0}, {"", 0, 1}}},
      {"zero bytes are stored", std::string("a\0b\r", 4), 5, {{"a", 3, 0}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadPieces(c.bytes, c.max, static_cast<int>(c.pieces.size())), c.pieces) << c.name;
  }
}

// Lines that cross the reader's blocks come whole and in order.
TEST(ReadBufferedLine, LinesAcrossBlocksComeWhole) {
  TempDir dir;
  std::string text;
  // Even lines end in LF and odd ones in CR. The 5000 lines make 48890 bytes.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + (i % 2 ? "\r" : "\n");
  WriteFile(dir / "MSG", text);
  auto reader = std::make_unique<LineReader>();
  reader->h = FileOpen((dir / "MSG").c_str(), FILE_READ);
  ASSERT_GE(reader->h, 0);
  char buf[64];
  int atEnd = 0;
  for (int i = 0; i < 5000; ++i) {
    ReadBufferedLine(reader.get(), buf, 63, &atEnd);
    ASSERT_EQ(std::string(buf), "line " + std::to_string(i));
    // The last line has its CR, so even there atEnd is 0; the end is told by the call after it.
    ASSERT_EQ(atEnd, 0) << i;
  }
  EXPECT_EQ(ReadBufferedLine(reader.get(), buf, 63, &atEnd), 0);
  EXPECT_EQ(atEnd, 1);
  // Reaching the end must not count as a read error.
  EXPECT_FALSE(reader->failed);
  FileClose(reader->h);
}

TEST(ReadTextLineCut, TailsOfLongLinesAreDropped) {
  TempDir dir;
  const std::string longLine(3000, 'a');
  const std::string exact(10, 'e');
  // CR LF is one line end here, unlike in ReadBufferedLine, so the lone "\r\n" after "next" gives
  // a single empty line. The last line has no end and must still be returned.
  WriteFile(dir / "CFG", "short\r\n" + longLine + "\r\nFile X.ZIP\r\n" + exact + "\nnext\n\r\nlast");
  TextFile* f = TextOpen((dir / "CFG").c_str(), "r");
  ASSERT_NE(f, nullptr);
  // Ten characters of room and the zero byte.
  char buf[11];
  std::vector<std::string> lines;
  while (ReadTextLineCut(f, buf, 10)) lines.push_back(buf);
  TextClose(f);
  // A line of exactly the room is whole and its end gives no empty line.
  EXPECT_EQ(lines, (std::vector<std::string>{"short", "aaaaaaaaaa", "File X.ZIP", exact, "next", "",
                                             "last"}));
}

TEST(ReadTextLineCut, AReadErrorEndsTheLinesAndIsTold) {
  TempDir dir;
  WriteFile(dir / "TIC", std::string(70000, 'x') + "\r\nlast\r\n");  // beyond one refill
  struct {
    const char* failing;
    std::vector<std::string> lines;
    int failed;
  } cases[] = {
      {"", {"xxxxxxxxxx", "last"}, 0},
      {"read:2", {"xxxxxxxxxx"}, 1},
  };
  for (const auto& c : cases) {
    ScopedFault fault("ZOVEK_FAIL_CALL", c.failing);
    TextFile* f = TextOpen((dir / "TIC").c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[11];
    std::vector<std::string> lines;
    while (ReadTextLineCut(f, buf, 10)) lines.push_back(buf);
    EXPECT_EQ(lines, c.lines) << c.failing;
    // The error must be asked for before TextClose, while f is still open.
    EXPECT_EQ(TextFailed(f), c.failed) << c.failing;
    TextClose(f);
  }
}

// Blank lines and comments are passed over but counted, so that a damaged
// entry is named by its line in the file; only a last line without its line
// end is cut, whatever it holds.
TEST(EntryLines, PassesOverBlankAndCommentLinesAndTellsTheCutOne) {
  struct Seen {
    std::string line;
    long number;
    bool cut;
    bool operator==(const Seen& o) const { return line == o.line && number == o.number && cut == o.cut; }
  };
  struct Case {
    std::string text;
    std::vector<Seen> seen;
  };
  const Case cases[] = {
      {"", {}},
      {"; header\n\n;\n", {}},
      {"; header\nA 1\n\nB 2\n", {{"A 1", 2, false}, {"B 2", 4, false}}},
      {"A 1\nB", {{"A 1", 1, false}, {"B", 2, true}}},
      {"A 1\n; cut", {{"A 1", 1, false}, {"; cut", 2, true}}},
      {"A 1\r\n", {{"A 1\r", 1, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Seen> seen;
    EntryLines walk;
    while (NextEntryLine(c.text, &walk)) seen.push_back({walk.line, walk.number, walk.cut});
    EXPECT_TRUE(seen == c.seen) << seen.size();
  }
}
