// A small hub for the whole-program tests of faults, crashes, concurrent runs
// and hostile input: a BBS tree with areas of every kind and three links, the
// received files it is given, and the promises checked after a run (every
// file at its place or still waiting in the inbound directory, every message
// whole, zovek.cfg complete).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/bbs_tree.h"

// One received file: its TIC file, area and where the processor places it.
struct Received {
  std::string tic;                  // name in in/
  TicSpec spec;
  std::vector<std::string> places;  // relative to the root, every copy it must end up in; the last is sent
  std::vector<std::string> nodes;   // the addresses it must be forwarded to ("2:240/6.0")
};

// One file attach: to whom, and the path of the file it sends.
struct Attach {
  std::string dest;
  std::string path;
};

struct Hub {
  BbsTree tree;
  std::string path = tree.InstallWcfile();
  std::vector<Received> received;

  // The configuration: an ordinary, a copy and a passthrough area with their
  // nodes, LINK 2:240/5 with the group "@" (so areas it sends are created);
  // with bso set, file attaches go to the flow files of bso/.
  explicit Hub(bool bso = false);
  bool bso;
  bool boxes = false;
  bool dupes = false;
  bool duties = false;
  // zovek.cfg as bso, dupes and duties tell.
  void WriteHubConfig() const;
  // FILEBOXES boxes/ in zovek.cfg: every forward goes into its node's box.
  void UseFileboxes();
  // Writes the TIC file and the file of each into in/ and remembers them.
  void Receive(const std::vector<Received>& files);
  // The standard set: one file for each kind of area.
  void ReceiveOneOfEachKind();
  // A file for an unknown area from 2:240/5: the area is created and zovek.cfg rewritten.
  void ReceiveForNewArea();
  // DUPEDAYS 30 in zovek.cfg and a duplicate database of other files, whose
  // expired entries make the run write it anew.
  void CheckDuplicates();
  // The entries of that database that do not expire and must never be lost
  // (10 when all are there).
  int LastingDuplicateEntries() const;
  // A REPORT file, a NEWFILESLIST, an echomail ANNOUNCE, an EXEC in every area that records each
  // file it is run for, and a wcfile that records the lines of each listing
  // it is handed with its area.
  void OweDuties();
  // What a placed file is owed and did not get exactly once (empty:
  // nothing): an EXEC run, a report entry and, for an imported file, a
  // wcfile listing in its area, a new-files line and an announcement; files.bbs holding a
  // line twice.
  std::vector<std::string> DutyFaults() const;

  // Runs a program of build/bin in the root; env is added to PATH and an unset WCNODEID.
  RunResult RunWith(const std::string& program, const std::map<std::string, std::string>& env = {},
                    const std::vector<std::string>& args = {}) const;

  // What is wrong with the tree, one text per fault (empty: nothing):
  // a received file neither whole at every place nor whole in in/ beside its
  // TIC or BIC file (when waiting is allowed) ...
  std::vector<std::string> FileFaults(bool waitingAllowed) const;
  // ... a stored message shorter than its header or without its complete
  // control lines, or a TIC file it attaches that is not complete ...
  std::vector<std::string> MessageFaults() const;
  // ... zovek.cfg that does not read back to one of the given models.
  std::vector<std::string> ConfigFaults(const std::vector<std::string>& models) const;

  // The model zovek.cfg reads back to (DescribeModel, the root written "@ROOT@");
  // "" when it cannot be read.
  std::string ConfigModel() const;
  std::vector<std::string> Messages() const;  // names in mail/, any case of *.msg
  // Every file attach: the messages of mail/, or the lines of the flow files
  // of bso/, or the files of the boxes of boxes/ (those the mailer passes
  // over, named with a '.' first, left out).
  std::vector<Attach> Attaches() const;
  // Forwards not made exactly once: a received file whose attach, or the
  // attach of an outbound TIC file naming it, a node has not once; an attach
  // to a node that should get nothing; a forward still waiting in the journal.
  // With twice given, a forward made more than once (the node got the file
  // and a whole TIC file of it each time) is no fault but counted there.
  std::vector<std::string> ForwardFaults(int* twice = nullptr) const;
};

// All faults of the three kinds in one list, for one EXPECT.
std::vector<std::string> Faults(const Hub& hub, bool waitingAllowed,
                                const std::vector<std::string>& models);

// Every regular file below dir (relative paths, sorted), hidden ones included.
std::vector<std::string> FilesBelow(const std::string& dir);
