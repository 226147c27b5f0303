// The forward journal: one entry per distributed file in the directory
// kJournalDir (beside zovek.cfg), written whole before the file leaves the
// inbound (or, for a hatch, when a forward failed), naming the file, the TIC
// lines its outbound TIC files are made from and the nodes it must reach.
// Each step of a forward is appended as a mark; an entry whose nodes are all
// served or dropped is deleted. Shared by every program: the processor and
// the hatch write entries, the processor replays them, the cleanup keeps
// their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/address.h"

constexpr const char* kJournalDir = "zovek.jnl";

// Where the TIC lines of an entry come from: a received TIC file (rewritten
// for each node as a forward) or a hatch TIC file (only To and Pw differ).
enum JournalKind { JOURNAL_FORWARD, JOURNAL_HATCH };

struct JournalNode {
  FidoAddress address;
  std::string ticPath;        // the outbound TIC file written for it, "" while none
  bool fileAttached = false;  // the file is attached
  bool done = false;          // the file and its TIC file are attached
  bool dropped = false;       // given up
  // A step was begun by a run that ended without a mark after it: what it
  // made must be looked for before it is made again.
  bool unsure = false;
};

struct JournalEntry {
  std::string path;  // the entry file, "" before JournalWrite
  int64_t created = 0;
  JournalKind kind = JOURNAL_FORWARD;
  std::string area;      // tag
  std::string filePath;  // where the file lies while it waits
  std::string fileName;  // the File value of its TIC files
  std::string received;  // the received TIC file while it may be in the inbound; "" for a hatch
  std::string source;    // where the file was received, with received
  std::vector<std::string> lines;
  std::vector<JournalNode> nodes;
  bool cutEnd = false;  // the file ends inside a line (a mark cut by a crash)
};

// Writes entry as a new file of kJournalDir (made when missing): under a
// temporary name, synced, then renamed to a name no entry has; entry->path
// names it. 1, or 0 with an ERROR line (nothing left behind).
int JournalWrite(JournalEntry* entry);

// The marks of the steps of node i, appended to the entry file and taken
// into the entry. A mark that cannot be written is logged; the step is
// then redone or looked for by a later run, never lost.
// Consumed: the received TIC file is deleted.
void JournalMarkConsumed(JournalEntry* entry);
void JournalMarkTic(JournalEntry* entry, size_t i, const std::string& ticPath);
void JournalMarkFile(JournalEntry* entry, size_t i);
void JournalMarkDone(JournalEntry* entry, size_t i);
// Failed: the try ended with nothing of it left but the file attach when
// marked (its outbound TIC file deleted).
void JournalMarkFailed(JournalEntry* entry, size_t i);
void JournalMarkDropped(JournalEntry* entry, size_t i);

// Reads the entry file at path into entry; 1, or 0 when it cannot be read or
// is no journal entry (logged).
int JournalRead(const char* path, JournalEntry* entry);

// The number of nodes of entry still waiting (neither done nor dropped).
int JournalWaiting(const JournalEntry* entry);

// Deletes the entry file; 1/0 (logged).
int JournalDelete(const JournalEntry* entry);

// The entry files of kJournalDir, oldest name first; none when it is missing.
std::vector<std::string> JournalEntryPaths();
