// BBS trees for end-to-end runs: directories, configuration, TIC files and wcfile.
#include "tests/support/bbs_tree.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text,
// such as "\n" to "\r\n", is not matched again and the loop ends. The searched text must not be
// empty: it would be found at every position.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

uint32_t TestCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so the
    // polynomial is mixed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string CrcHex(const std::string& bytes) {
  char text[16];
  // Zero padding keeps the text at eight digits even for a small checksum.
  snprintf(text, sizeof text, "%08x", TestCrc32(bytes));
  return text;
}

// The order of the lines matters to callers: a test that addresses the file to one node overwrites
// index 3, the To line. No Size line is included, so tests of sizes append their own.
std::vector<std::string> StandardTicLines(const TicSpec& spec) {
  return {
      "Area " + spec.area,
      "Origin 2:240/99",
      "From " + spec.from,
      "To Somebody, 2:240/1",
      "File " + spec.file,
      "Desc " + spec.desc,
      "Crc " + CrcHex(spec.content),
      "Created by SomeTicker 2.0",
      "Path 2:240/99 800000000 Sat Jan 07 1995",
      "Path " + spec.from + " 800000100 Sat Jan 07 1995",
      "Seenby 2:240/99",
      "Seenby " + spec.from,
      "Pw " + spec.pw,
  };
}

BbsTree::BbsTree() {
  for (const char* dir : {"in", "out", "mail", "wildcat", "bin"}) MakeDirs(tmp / dir);
}

std::string BbsTree::BasicConfig() {
  return "MAINADDRESS 2:240/1\n"
         "INFILES @ROOT@/in\n"
         "OUTFILES @ROOT@/out\n"
         "MAIL @ROOT@/mail\n"
         "WILDCAT @ROOT@/wildcat\n"
         "SYSOP John Doe\n";
}

void BbsTree::WriteConfig(const std::string& text) const {
  // The root goes in first, then each newline becomes CR LF. Callers must pass bare newlines, as a
  // "\r\n" would end up as "\r\r\n".
  WriteFile(tmp / "zovek.cfg", ReplaceAll(ReplaceAll(text, "@ROOT@", root()), "\n", "\r\n"));
}

void BbsTree::Put(const std::string& rel, const std::string& bytes) const {
  std::string path = tmp / rel;
  MakeDirs(std::filesystem::path(path).parent_path().string());
  WriteFile(path, bytes);
}

void BbsTree::PutTic(const std::string& dir, const std::string& ticName,
                     const std::vector<std::string>& lines) const {
  Put(dir + "/" + ticName, DosText(lines));
}

void BbsTree::PutTicPair(const std::string& dir, const std::string& ticName, const TicSpec& spec) const {
  Put(dir + "/" + spec.file, spec.content);
  PutTic(dir, ticName, StandardTicLines(spec));
}

TicSpec BbsTree::PutOneReceivedFile(const std::string& moreNodes) const {
  // The extra nodes continue the AREA block, so each needs its own indentation and newline.
  WriteConfig(BasicConfig() + "AREA @ROOT@/files UTILS 3\n  2:240/5 SECRET *\n" + moreNodes);
  MakeDirs(tmp / "files");
  TicSpec spec;
  spec.area = "UTILS";
  PutTicPair("in", "T1.TIC", spec);
  return spec;
}

std::string BbsTree::InstallWcfile(int exitStatus) const {
  // "$*" joins the arguments with blanks, so a run adds one line to wcfile.runs, and its working
  // directory goes to wcfile.cwd.
  std::string script = "#!/bin/sh\n"
                       "printf '%s\\n' \"$*\" >> '" + (tmp / "wcfile.runs") + "'\n"
                       "pwd >> '" + (tmp / "wcfile.cwd") + "'\n"
                       "exit " + std::to_string(exitStatus) + "\n";
  std::string path = tmp / "bin/wcfile";
  WriteFile(path, script);
  chmod(path.c_str(), 0755);
  // The returned search path has the tree's bin first, so this script is found before an installed
  // wcfile.
  return (tmp / "bin") + ":/usr/bin:/bin";
}

std::vector<std::string> BbsTree::WcfileRuns() const { return TextLines(ReadFile(tmp / "wcfile.runs")); }
std::vector<std::string> BbsTree::WcfileDirs() const { return TextLines(ReadFile(tmp / "wcfile.cwd")); }

RunResult BbsTree::RunBin(const std::string& program, const std::vector<std::string>& args,
                          const std::string& path, const std::string& input) const {
  RunSpec spec;
  spec.program = program;
  spec.args = args;
  spec.cwd = root();
  spec.env["PATH"] = path.empty() ? (tmp / "bin") + ":/usr/bin:/bin" : path;
  spec.env["WCNODEID"] = "\x01unset";
  spec.input = input;
  return Run(spec);
}

std::vector<std::string> BbsTree::LogMessages() const {
  // A line is the 19-character date text, two blanks and the message.
  constexpr size_t kMessageStart = 21;
  std::vector<std::string> messages;
  for (const auto& line : TextLines(ReadFile(tmp / "zovek.log"))) {
    // Shorter lines are kept whole, so text without a date still shows up in comparisons.
    messages.push_back(line.size() >= kMessageStart ? line.substr(kMessageStart) : line);
  }
  return messages;
}

std::vector<std::string> BbsTree::Names(const std::string& rel) const { return ListDir(tmp / rel); }

// Other lines may stand between the wanted ones. Stepping past each match means a text wanted
// twice must occur twice.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  auto at = lines.begin();
  for (const auto& w : wanted) {
    at = std::find(at, lines.end(), w);
    if (at == lines.end()) return false;
    ++at;
  }
  return true;
}

int CountOf(const std::vector<std::string>& lines, const std::string& text) {
  // Whole lines are compared, so a message with an "ERROR: " prefix is not counted for the text
  // without it.
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

std::vector<std::string> OutputLines(const std::string& out) { return TextLines(out); }
