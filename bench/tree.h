// Benchmark trees: complete BBS trees laid out on disk for whole runs of the
// programs (zovek.cfg, the directories it names, TIC files with their files and
// correct CRC-32), and the running of a program in such a tree with its time
// and peak memory measured.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// One whole-run workload: tics TIC files spread over the first activeAreas of
// areas Wildcat! areas; every area lists the sender 2:240/5 (may send) and
// nodes downlinks, so that every TIC file goes to `nodes` links. With bso the
// configuration sends through the flow files of bso/out instead of messages.
struct HubShape {
  int tics = 0;
  int nodes = 0;
  int areas = 1000;
  int activeAreas = 20;
  bool bso = false;
  // With more than 0: DUPEDAYS 30 and a duplicate database of this many
  // entries of the last days, none of them a file of the tree.
  int dupeEntries = 0;
};

// The names and values the generator uses, shared with the reference program.
constexpr const char* kSenderAddress = "2:240/5";
constexpr const char* kSenderPassword = "SECRET";
constexpr int kFirstDownlink = 100;  // downlink i is 2:240/(100 + i)

// Area tag of area number n (1-based): "BENCH00001".
std::string AreaTag(int number);

// Lays out the tree of shape under root (which must not exist yet): zovek.cfg,
// in/ with the TIC files and their files, out/, mail/, wildcat/, files/<TAG>/
// for the active areas, bso/ (the parent of the flow files' bso/out), areas/
// (which the peer's runner wants), and bin/wcfile (a program that does nothing).
void MakeHubTree(const std::string& root, const HubShape& shape);
// A tree whose zovek.cfg lists `areas` areas of `nodes` nodes and whose inbound
// is empty: a run reads the configuration and has nothing else to do.
void MakeConfigTree(const std::string& root, int areas, int nodes);
// A tree for ZovekHatch: one area HATCH (the sender 2:240/5 and `nodes`
// downlinks) with the file HATCH.ZIP in its directory.
void MakeHatchTree(const std::string& root, int nodes);
// A tree for ZovekClean: an outbound of `files` files and `tics` TIC files;
// the even TIC files name a file there, the odd ones a file that is missing,
// so that half of the files are no longer needed.
void MakeCleanTree(const std::string& root, int files, int tics);

// Counts the names in dir that end in ext (ignoring case), e.g. ".msg".
long CountNames(const std::string& dir, const std::string& ext);
// The lines of all flow files (names ending in "lo") under dir and its
// subdirectories; 0 when dir is missing.
long CountFlowLines(const std::string& dir);
// Removes a tree made above.
void RemoveTree(const std::string& root);

struct Measured {
  double seconds = 0;  // wall clock
  long maxRssKb = 0;   // ru_maxrss of the child
  double cpuSeconds = 0;  // user and system time of the child
  int status = -1;     // exit status
  bool cappedOff = false;  // killed at the cap, seconds then the cap
};

// Runs program with args in dir, output to /dev/null, PATH = dir/bin and the
// system directories (and the NAME=value texts of env), and measures it;
// with capSeconds, kills it once it has run that long.
Measured RunMeasured(const std::string& dir, const std::string& program,
                     const std::vector<std::string>& args, double capSeconds = 0,
                     const std::vector<std::string>& env = {});

// The pieces the trees are made of, for benchmarks that lay out their own.
// Writes bytes to path, or ends the benchmark.
void WriteTreeFile(const std::string& path, const std::string& bytes);
// The lines, each ended with CR LF.
std::string DosText(const std::vector<std::string>& lines);
// The CRC-32 of bytes in eight hex digits, as a TIC file's Crc line has it.
std::string Crc32Text(const std::string& bytes);
// MAINADDRESS, INFILES, OUTFILES, MAIL, WILDCAT and SYSOP of a tree at root
// (in/, out/, mail/, wildcat/), with BSO bso/out when bso is set.
std::string GlobalSettings(const std::string& root, bool bso = false);
// Writes text as root/zovek.cfg with DOS line ends.
void WriteConfigFile(const std::string& root, const std::string& text);
// Makes the directories under root and bin/wcfile (a program that does nothing).
void MakeTreeDirs(const std::string& root, std::initializer_list<const char*> dirs);
// Sets the file's times two hours back: older than the hour within which the
// cleanup keeps a file.
void MakeOld(const std::string& path);
