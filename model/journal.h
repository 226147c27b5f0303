// The forward journal: one entry per distributed file in the files of the
// directory kJournalDir (beside zovek.cfg), written whole and synced before
// the file leaves the inbound (or, for a hatch, when a forward failed),
// naming the file, the TIC lines its outbound TIC files are made from (a Pw
// line without its password: the journal holds none) and the nodes it must
// reach. A program appends its entries to one journal file of
// its own, so that a run makes no file per TIC file; each step of a forward
// is appended as a mark of its entry, and an entry whose nodes are all served
// or dropped is ended. A journal file goes once none of its entries is open.
// Shared by every program: the processor and the hatch write entries, the
// processor replays them, the cleanup keeps their files.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolbox/address.h"
#include "toolbox/log.h"

constexpr const char* kJournalDir = "zovek.jnl";

// Where the TIC lines of an entry come from: a received TIC file (rewritten
// for each node as a forward) or a hatch TIC file (only To and Pw differ).
enum JournalKind { JOURNAL_FORWARD, JOURNAL_HATCH };

struct JournalNode {
  FidoAddress address;
  std::string ticPath;        // the outbound TIC file written for it, "" while none
  bool ticReserved = false;   // ticPath is the name chosen for it, the file not made yet
  bool fileAttached = false;  // the file is attached
  bool done = false;          // the file and its TIC file are attached
  bool dropped = false;       // given up
  // A step was begun by a run that ended without a mark after it: what it
  // made must be looked for before it is made again.
  bool unsure = false;
};

// What a placed file is owed besides its forwards, each done once: its
// area's EXEC, its line in the new-files list, its report entry, its
// announcement, and its files.bbs line with the wcfile run of its area.
enum JournalDuty : unsigned {
  DUTY_EXEC = 1,
  DUTY_NEWFILES = 2,
  DUTY_REPORT = 4,
  DUTY_ANNOUNCE = 8,
  DUTY_LIST = 16,
};

struct JournalEntry {
  std::string path;  // the journal file holding it, "" before JournalWrite
  int index = 0;     // its place among the entries of that file, from 0
  int64_t created = 0;
  JournalKind kind = JOURNAL_FORWARD;
  std::string area;      // tag
  std::string filePath;  // where the file lies while it waits
  std::string fileName;  // the File value of its TIC files
  std::string received;  // the received TIC file while it may be in the inbound; "" for a hatch
  std::string source;    // where the file was received, with received
  std::vector<std::string> lines;
  std::vector<JournalNode> nodes;
  unsigned owed = 0;  // JournalDuty bits not done yet
  // The size of the report file and of the new-files list before this
  // file's lines were appended (-1: there was none), -2 while not noted: a
  // run that finds the file grown since knows the lines are there.
  int64_t reportFrom = -2;
  int64_t newfilesFrom = -2;
};

// What this program knows of a journal file it wrote or read.
struct JournalFileState {
  int entries = 0;      // entry numbers given
  int open = 0;         // entries not ended
  bool cutEnd = false;  // it ends inside a line
  long bytes = 0;       // its size, for the file being written
  // Entries appended to the file being written since its last sync, and
  // where the first of them starts.
  std::vector<JournalEntry> unsynced;
  long unsyncedFrom = 0;
};

// The one handle appends go through, held open from the first append to a
// file until one to another file (or its end): each write still goes
// straight to the file, so a kill loses none that was made.
struct JournalHandle {
  std::string path;
  int h = -1;
};

// A program's journal: created by the program, handed to every call below,
// and closed by JournalClose at the program's end.
struct Journal {
  Log* log = nullptr;  // its owner's, for the journal's failures
  int filesMade = 0;  // for names no other journal file has
  std::map<std::string, JournalFileState> files;
  std::string writing;  // the file new entries go to, "" none yet
  JournalHandle handle;
  // The marks that tell an attach was made (Attached, Done), by journal
  // file: written only once what the forwards wrote is synced, so that after
  // a power loss no mark tells of an attach whose message, flow line or TIC
  // file did not last. A run killed before they are written has its
  // attaches looked for by the next run, which finds them.
  std::map<std::string, std::string> claims;
  // Journal files whose entries are all ended: deleted at the same time, as
  // their marks would be written.
  std::set<std::string> endedFiles;
  // The directories of what the forwards write, whose file systems are
  // synced before that.
  std::vector<std::string> forwardDirs;
};

// Appends entry to this program's journal file; the first entry makes the
// file (and kJournalDir when missing), written unnamed and synced before it
// gets a name no other file has, and a file grown large is synced and left
// for a new one. entry->path and entry->index tell where it is. 1, or 0 with
// an ERROR line (no entry recorded). An entry counts only once synced.
int JournalAppend(Journal* journal, JournalEntry* entry);
// Syncs what was appended since the last sync: 1, or 0 with an ERROR line,
// the entries appended since then taken back (cut off the file, or ended)
// and the next entries going to a new file.
int JournalSync(Journal* journal);
// JournalAppend and JournalSync of one entry.
int JournalWrite(Journal* journal, JournalEntry* entry);

// The marks of the steps of node i, appended to the entry's file and taken
// into the entry. A mark that cannot be written is logged; the step is
// then redone or looked for by a later run, never lost. The marks that tell
// of an attach (Attached, Done) are written by JournalSettle.
// Consumed: the received TIC file is deleted.
void JournalMarkConsumed(Journal* journal, JournalEntry* entry);
void JournalMarkTic(Journal* journal, JournalEntry* entry, size_t i, const std::string& ticPath);
void JournalMarkFile(Journal* journal, JournalEntry* entry, size_t i);
void JournalMarkDone(Journal* journal, JournalEntry* entry, size_t i);
// Both attaches made at once: Attached and Done.
void JournalMarkAttachedDone(Journal* journal, JournalEntry* entry, size_t i);
// Failed: the try ended with nothing of it left but the file attach when
// marked (its outbound TIC file deleted).
void JournalMarkFailed(Journal* journal, JournalEntry* entry, size_t i);
void JournalMarkDropped(Journal* journal, JournalEntry* entry, size_t i);
// Opens the journal file of entry for its next mark when another one is
// open: the mark after a step done then takes one write, with nothing else
// between the two.
void JournalOpen(Journal* journal, const JournalEntry* entry);
// From: the size of the file that the lines of duty (DUTY_REPORT or
// DUTY_NEWFILES) are appended to next, for each entry its own.
void JournalMarkFrom(Journal* journal, const std::vector<JournalEntry*>& entries, unsigned duty,
                     const std::vector<int64_t>& sizes);
// Did: the duties done (a JournalDuty bit each), taken off entry->owed; for
// many entries in one write per journal file.
void JournalMarkDid(Journal* journal, JournalEntry* entry, unsigned duties);
void JournalMarkDid(Journal* journal, const std::vector<JournalEntry*>& entries, unsigned duties);

// Reads the journal file at path: its entries not ended, in the order
// written, into *entries. A mark cut by a crash counts as not written, and so
// does an entry whose head a crash cut. 1, or 0 when the file cannot be read
// or is no journal file (logged).
int JournalRead(Journal* journal, const char* path, std::vector<JournalEntry>* entries);

// The number of nodes of entry still waiting (neither done nor dropped).
int JournalWaiting(const JournalEntry* entry);

// Ends entry: it is settled (its marks tell so: all nodes served or dropped,
// the TIC file deleted, nothing owed), or withdrawn before its file left the
// inbound.
// Its journal file is deleted by JournalSettle once none of its entries is
// open and it takes no more. 1/0 (logged).
int JournalEnd(Journal* journal, const JournalEntry* entry);

// The directories the forwards write into (OUTFILES, and MAIL or BSO): a
// power loss must not take what they wrote once the journal tells of it.
void JournalForwardDirs(Journal* journal, std::vector<std::string> dirs);
// Once a group of forwards is made: their file systems synced (one sync
// each), then the marks of their attaches written and the journal files
// whose entries are all ended deleted. 1, or 0 with an ERROR line: when the
// sync failed, both wait for the next settle (a run that ends so leaves its
// journal to the next run, which looks for the attaches).
int JournalSettle(Journal* journal);

// Deletes the journal file at path, read with no entry open; 1/0 (logged).
int JournalDeleteFile(Journal* journal, const char* path);

// The end of a program's writing: settled, its journal file closed, and
// deleted when none of its entries is open.
void JournalClose(Journal* journal);

// The journal files of kJournalDir, oldest name first; none when it is missing.
std::vector<std::string> JournalEntryPaths();
