// Directory search with DOS wildcard meaning over ordinary, visible files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/testsupport.h"

namespace {

// Names found by the pattern, sorted; "<none>" when the directory cannot be read.
std::vector<std::string> Found(const std::string& pattern) {
  DirScan* scan = DirOpen(pattern.c_str());
  // Keeps a directory that cannot be read apart from one without a match, which gives an empty
  // list.
  if (!scan) return {"<none>"};
  std::vector<std::string> names;
  FoundFile f;
  while (DirNext(scan, &f)) names.push_back(f.name);
  DirClose(scan);
  // Directory order is not fixed, so the names are sorted by byte; capitals come first, as in
  // Y.TiC before x.tic.
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

TEST(DirScan, MatchesDosPatternsIgnoringCase) {
  TempDir tmp;
  MakeDirs(tmp / "In");
  for (const char* name : {"x.tic", "Y.TiC", "x.tic.bak", "NAME", "a.zip", "ab.zip", "readme.txt"}) {
    WriteFile(tmp / "In/" + name, "data");
  }
  // The star-dot-star row expects NAME too, so a pattern's dot does not demand one in the name.
  // The question mark stands for one character here: a.zip matches and ab.zip does not.
  struct Case {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"*.TIC", {"Y.TiC", "x.tic"}},
      {"*.*", {"NAME", "Y.TiC", "a.zip", "ab.zip", "readme.txt", "x.tic", "x.tic.bak"}},
      {"*", {"NAME", "Y.TiC", "a.zip", "ab.zip", "readme.txt", "x.tic", "x.tic.bak"}},
      {"?.ZIP", {"a.zip"}},
      {"a*.zip", {"a.zip", "ab.zip"}},
      {"name.*", {"NAME"}},
      {"README.TXT", {"readme.txt"}},
      {"*.msg", {}},
  };
  for (const Case& c : cases) {
    // The directory on disk is In; asking for IN with a backslash checks the translation of the
    // directory part along with the pattern.
    EXPECT_EQ(Found(tmp.path + "/IN\\" + c.pattern), c.expected) << c.pattern;
  }
}

TEST(DirScan, ListsOnlyOrdinaryVisibleFilesWithTheirSizes) {
  TempDir tmp;
  WriteFile(tmp / "file.tic", "12345");
  WriteFile(tmp / ".hidden.tic", "1");
  MakeDirs(tmp / "dir.tic");
  // Each entry from here on matches the pattern by name, so only its kind can keep it out of the
  // result.
  ASSERT_EQ(mkfifo((tmp / "fifo.tic").c_str(), 0600), 0);
  // A relative target is resolved from the link's own directory, so this reaches file.tic. The
  // scan must report the 5 bytes of that file, not the size of the link.
  ASSERT_EQ(symlink("file.tic", (tmp / "link.tic").c_str()), 0);
  ASSERT_EQ(symlink("dir.tic", (tmp / "dirlink.tic").c_str()), 0);
  DirScan* scan = DirOpen((tmp / "*.TIC").c_str());
  ASSERT_NE(scan, nullptr);
  std::vector<std::pair<std::string, int64_t>> found;
  FoundFile f;
  while (DirNext(scan, &f)) found.emplace_back(f.name, f.size);
  DirClose(scan);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<std::string, int64_t>>{{"file.tic", 5}, {"link.tic", 5}}));
}

TEST(DirScan, EmptyDirectoryPartIsTheCurrentDirectory) {
  TempDir tmp;
  WriteFile(tmp / "a.msg", "");
  {
    InDirectory inTmp(tmp.path);
    EXPECT_EQ(Found("*.MSG"), Names{"a.msg"});
  }
  EXPECT_EQ(Found(tmp / "missing/*.*"), Names{"<none>"});
}

TEST(DirStamp, ChangesWhenAnEntryIsAdded) {
  TempDir tmp;
  // Zero is the answer for a missing directory, as the last check shows, so a real stamp must
  // differ from it.
  int64_t before = DirStamp(tmp.path.c_str());
  EXPECT_NE(before, 0);
  // Timestamps move in clock ticks; wait for a later one.
  usleep(20000);
  WriteFile(tmp / "new", "");
  EXPECT_GT(DirStamp(tmp.path.c_str()), before);
  EXPECT_EQ(DirStamp((tmp / "missing").c_str()), 0);
}

}  // namespace
