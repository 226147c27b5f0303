// A BBS tree for end-to-end runs of the programs: a fresh temporary directory
// that is the run directory (zovek.cfg, zovek.log), the directories that the
// configuration names, TIC files with their files, and a stand-in `wcfile`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

// Standard CRC-32 (reflected polynomial 0xEDB88320), computed byte by byte so
// that the tests do not rely on the code they test.
uint32_t TestCrc32(const std::string& bytes);
// The CRC-32 as eight lower-case hex digits, as TIC files carry it.
std::string CrcHex(const std::string& bytes);

// What a typical received TIC file says about its file.
struct TicSpec {
  std::string area = "TESTAREA";
  std::string file = "TEST.ZIP";
  std::string desc = "A test file";
  std::string from = "2:240/5";
  std::string pw = "SECRET";
  std::string content = "test file content\n";
};
// The lines Area, Origin, From, To, File, Desc, Crc (of spec.content), Created,
// two Path lines, two Seenby lines and Pw, in this order.
std::vector<std::string> StandardTicLines(const TicSpec& spec);

struct BbsTree {
  TempDir tmp;

  // Creates in/, out/, mail/, wildcat/ and bin/ under the root.
  BbsTree();
  const std::string& root() const { return tmp.path; }
  // root + "/" + relative path
  std::string operator/(const std::string& rel) const { return tmp / rel; }

  // A configuration with MAINADDRESS 2:240/1, the directories above in POSIX
  // form and "SYSOP John Doe"; tests append LINK and AREA lines. "@ROOT@"
  // stands for the root (see WriteConfig).
  static std::string BasicConfig();
  // Writes zovek.cfg into the root: '\n' becomes CR LF, "@ROOT@" the root path.
  void WriteConfig(const std::string& text) const;

  // Writes a file relative to the root (directories created as needed).
  void Put(const std::string& rel, const std::string& bytes) const;
  // Writes the TIC file dir/ticName with the given lines (CR LF ends).
  void PutTic(const std::string& dir, const std::string& ticName,
              const std::vector<std::string>& lines) const;
  // StandardTicLines of spec into dir/ticName and spec.content into dir/spec.file.
  void PutTicPair(const std::string& dir, const std::string& ticName, const TicSpec& spec) const;
  // The smallest run's input: zovek.cfg with area UTILS in files/, which
  // 2:240/5 sends to (moreNodes: further node lines), and one TIC file of it,
  // T1.TIC, waiting in in/ with its file. Returns its spec.
  TicSpec PutOneReceivedFile(const std::string& moreNodes = "") const;

  // Installs bin/wcfile: every run appends its arguments, joined by one blank,
  // as one line to wcfile.runs and its working directory to wcfile.cwd in the
  // root, then exits with exitStatus. Returns the PATH to run with (bin first).
  std::string InstallWcfile(int exitStatus = 0) const;
  std::vector<std::string> WcfileRuns() const;
  std::vector<std::string> WcfileDirs() const;

  // Runs a program of build/bin in the root with the given PATH (default: bin/
  // and the system directories) and without WCNODEID.
  RunResult RunBin(const std::string& program, const std::vector<std::string>& args = {},
                   const std::string& path = "", const std::string& input = "") const;
  // The messages of zovek.log without their date text (empty lines stay).
  std::vector<std::string> LogMessages() const;
  // Sorted names in a directory relative to the root.
  std::vector<std::string> Names(const std::string& rel) const;
};

// 1 when `wanted` appear in `lines` in this order (others may stand between).
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted);
// Number of lines equal to text.
int CountOf(const std::vector<std::string>& lines, const std::string& text);
// The plain lines of a program's output (LF or CR LF ends).
std::vector<std::string> OutputLines(const std::string& out);
