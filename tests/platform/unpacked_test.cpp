// Files read plain or gzip-unpacked in blocks: the same text either way, and
// damaged or cut compressed data told apart from the end, after the text
// that could be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/testsupport.h"

namespace {

struct Unpacked {
  std::string text;
  bool failed = false;
  std::string cause;
};

// The whole text of the file at path, read in blocks of block bytes.
Unpacked ReadAll(const std::string& path, size_t block) {
  Unpacked got;
  UnpackedFile* f = UnpackedOpen(path.c_str());
  if (!f) return {"<none>", true, LastErrorText()};
  std::vector<char> buf(block);
  long n;
  while ((n = UnpackedRead(f, buf.data(), buf.size())) > 0) got.text.append(buf.data(), static_cast<size_t>(n));
  got.failed = n < 0;
  if (got.failed) got.cause = LastErrorText();
  UnpackedClose(f);
  return got;
}

std::string LogText(int lines) {
  std::string text;
  for (int i = 0; i < lines; i++) text += "04 Jan 27  12:00:00  line " + std::to_string(i) + "\n";
  return text;
}

}  // namespace

TEST(Unpacked, PlainAndGzipReadTheSameInAnyBlockSize) {
  TempDir tmp;
  const std::string text = LogText(20000);  // several input blocks, packed or not
  WriteFile(tmp / "plain", text);
  WriteFile(tmp / "packed", Gzipped(text));
  // Two members, as two compressed files put one after the other.
  WriteFile(tmp / "two", Gzipped(text.substr(0, 1000)) + Gzipped(text.substr(1000)));
  WriteFile(tmp / "empty", "");
  WriteFile(tmp / "one", "\x1f");  // the first byte of a gzip header alone is plain text
  for (size_t block : {size_t{1}, size_t{7}, size_t{65536}, size_t{1 << 20}}) {
    SCOPED_TRACE(block);
    for (const char* name : {"plain", "packed", "two"}) {
      Unpacked got = ReadAll(tmp / name, block);
      EXPECT_FALSE(got.failed) << name << ": " << got.cause;
      EXPECT_EQ(got.text, text) << name;
    }
    EXPECT_EQ(ReadAll(tmp / "empty", block).text, "");
    EXPECT_EQ(ReadAll(tmp / "one", block).text, "\x1f");
  }
}

TEST(Unpacked, CutOrDamagedDataFailAfterTheTextBeforeThem) {
  TempDir tmp;
  const std::string text = LogText(20000);
  const std::string packed = Gzipped(text);
  WriteFile(tmp / "cut", packed.substr(0, packed.size() / 2));
  std::string damaged = packed;
  for (size_t i = packed.size() / 2; i < packed.size() / 2 + 64; i++) damaged[i] = static_cast<char>(~damaged[i]);
  WriteFile(tmp / "damaged", damaged);
  WriteFile(tmp / "trailer", packed.substr(0, packed.size() - 4));  // the length of the trailer missing

  Unpacked cut = ReadAll(tmp / "cut", 4096);
  EXPECT_TRUE(cut.failed);
  EXPECT_EQ(cut.cause, "Compressed data cut short");
  EXPECT_GT(cut.text.size(), 0u);
  EXPECT_EQ(text.compare(0, cut.text.size(), cut.text), 0);  // what it gave is the text's start

  Unpacked bad = ReadAll(tmp / "damaged", 4096);
  EXPECT_TRUE(bad.failed);
  EXPECT_EQ(bad.cause, "Damaged compressed data");
  EXPECT_LT(bad.text.size(), text.size());

  EXPECT_TRUE(ReadAll(tmp / "trailer", 4096).failed);
  Unpacked none = ReadAll(tmp / "missing", 4096);
  EXPECT_TRUE(none.failed);
  EXPECT_EQ(none.cause, "No such file or directory");
}
