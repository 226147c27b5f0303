// TicInfo: what a program knows of one TIC file, and the one TIC reader that
// fills it. A keyword given twice takes
// its last value; every File value is kept besides, so that no program can
// lose sight of a file that some line names. Path, LDesc and Replaces lines
// are kept in lists, each in file order.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/config.h"
#include "platform/platform.h"
#include "toolbox/address.h"
#include "toolbox/list.h"
#include "toolbox/log.h"

constexpr size_t kTicDescSize = 252;
constexpr size_t kTicAreaSize = 32;
// Longest TIC line taken whole (room for a keyword and a whole Linux file
// name); the rest of a longer line is dropped, never read as a line.
constexpr size_t kTicLineMax = 8191;
// A TIC file is a page of text: a larger one is refused before it is read, so
// that no file can make a run hold its lines by the million.
constexpr long kTicFileMax = 1024 * 1024;
// What the LDesc lines of one TIC file bring into files.bbs, the new-files
// list, the report and the announcements: the first lines up to these bounds
// (the text after the keyword counted); the rest is cut, ldescCut telling how
// many lines lost text. Forwarded TIC files carry every line on.
constexpr size_t kLongDescLinesMax = 100;
constexpr size_t kLongDescBytesMax = 4096;

struct TicInfo {
  char ticPath[kPathMax];
  char file[kNameMax];
  char area[kTicAreaSize];
  char desc[kTicDescSize];
  char pw[kPasswordSize];  // empty with pwTooLong set when the Pw value does not fit
  bool pwTooLong;
  long size;
  int64_t ticChanged;  // the last change of the TIC file as ReadTic found it (seconds since 1970)
  FidoAddress from;
  FidoAddress origin;  // of the Origin line; zero when there is none
  // The address of the To line (its last word: "To Name, 2:240/5" as well as
  // "To 2:240/5"); toGiven 0 when there is none, or it names no address.
  FidoAddress to;
  bool toGiven;
  NodeList* seenby;  // of FidoAddress, owned by the TicInfo
  NodeList* files;   // of text: every File value in file order, owned by the TicInfo
  NodeList* path;    // of FidoAddress: the address of every Path line
  NodeList* ldesc;   // of text: the LDesc lines; the first is desc instead when there is no Desc
  NodeList* replaces;  // of text: the mask of every Replaces line
  long ldescCut;       // LDesc lines beyond kLongDescLinesMax or kLongDescBytesMax: dropped or cut
  uint32_t crc;
};

// Reads the next line of a TIC file into buf (kTicLineMax + 1 bytes) and cleans
// it: blanks, tabs, CR and LF removed at both ends, every other control byte
// made '?' (the lines go into TIC files for other systems, the BBS's lists and
// zovek.cfg, where a bare CR would start a line of its own). Returns the
// cleaned line, which lies within buf, or none at the end of the file.
char* ReadTicLine(TextFile* f, char* buf);

// The one rule for the keyword of a cleaned TIC line, for every reader and for
// the forwarding rewrite alike: 1 when the line's first word (ended by a blank
// or tab) is keyword, ASCII case ignored.
int IsTicKeyword(const char* line, const char* keyword);

// Opens the received TIC file at path for reading (FILE_READ_RECEIVED): none
// when it cannot be opened or is larger than kTicFileMax (logged, as the
// caller cannot tell that from the cause of a failed open).
TextFile* OpenReceivedTic(Log* log, const char* path);

// 1 when name ends in ".tic" in any letter case.
int IsTicFileName(const char* name);

// The File names of the TIC files of one directory, read once, so that a
// run asks about many names at the cost of one reading: by upper-cased file
// name the TIC files that name it, and the TIC files that could not be read
// (they may name anything). The TIC files the caller writes there it adds
// itself; those of other programs are told by the kernel's notices of the
// directory and read as they come. Kept by the caller, who closes it.
struct TicFilesIndex {
  bool read = false;
  std::string dir;
  int watch = -1;  // notices of dir's changes since the reading; -1: none
  std::unordered_map<std::string, std::vector<std::string>> byName;
  std::unordered_set<std::string> known;  // upper-cased names of the TIC files read or added
  std::vector<std::string> unreadable;
  std::vector<std::string> unsettled;  // told by a notice, naming no file yet
};
// Reads every TIC file of dir into index the first time; later, only those
// another program added since (the whole directory again when the notices
// were lost). Without notices the first reading stands.
void IndexTicFiles(Log* log, TicFilesIndex* index, const char* dir);
// Notes that the TIC file at ticPath names fileName; before the index is
// read there is nothing to note, as the reading finds it.
void AddToTicFilesIndex(TicFilesIndex* index, const char* fileName, const std::string& ticPath);
// Ends the watch and forgets what index holds.
void CloseTicFilesIndex(TicFilesIndex* index);
// 1 when a TIC file of index that is still there names fileName in a File
// line (ASCII case ignored), or when one that could not be read is still
// there (it may name it); 0 when none does. Costs a look at those files only.
// except: the path of a TIC file that does not count (as the index holds it).
int IndexedTicNames(const TicFilesIndex* index, const char* fileName, const char* except = "");

// Reads the TIC file at path into tic (set to zero by the caller). 1 when it
// was opened and read to its end; 0 when its lists cannot be created, the file
// cannot be opened (*opened 0, when given: the caller tells it in its own
// words), is larger than kTicFileMax (logged) or a read fails before the end
// (logged: a TIC file read in part must not pass for whole). The caller frees the lists with FreeTic either way.
// With lines, every cleaned line (comments and empty ones too) is appended
// there for forwarding; a file that grows beyond kTicFileMax while it is
// read then fails as well (logged), as it is not held line by line. With
// readFailed, *readFailed tells whether a read failed (our disk, not the
// TIC file).
int ReadTic(Log* log, const char* path, TicInfo* tic, int* opened = nullptr,
            std::vector<std::string>* lines = nullptr, int* readFailed = nullptr);
// Fills tic (set to zero by the caller) from lines, the cleaned lines of a
// TIC file as ReadTic gives them, as ReadTic would; 0 when its lists cannot
// be created. The caller frees the lists with FreeTic either way.
int TicFromLines(const std::vector<std::string>& lines, TicInfo* tic);
// Frees the lists of tic; accepts a TicInfo whose lists were never made.
void FreeTic(TicInfo* tic);
