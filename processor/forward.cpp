// Forwarding to links: the received TIC file is rewritten for each node into
// a new outbound TIC file (model/tic_write.h), then the file and the TIC file
// are attached to netmail for the node.
#include "processor/forward.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/status.h"
#include "model/tic_write.h"
#include "netmail/sendfile.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// What one forward works with: the entry, the current node entry of the
// area and the texts made once per entry.
struct ForwardJob {
  const ConfigSettings* config;
  RunState* run;
  JournalEntry* entry;
  const AreaEntry* area;
  const std::string* seenby;
  const char* fileOnDisk;  // the entry's file as it is on disk, none when not looked up
};

// The outbound TIC file for node i into *path, rewritten from the entry's
// lines, under the name reserved for it when that is still free; 1, or 0
// with a log line and no file left.
int WriteOutboundTic(const ForwardJob* job, const AreaLink* node, const std::string& reserved,
                     std::string* path) {
  char akaText[kAddressTextSize];
  char nodeText[kAddressTextSize];
  FormatAddress(OwnAddressFor(job->config, job->area, &node->address), akaText);
  FormatAddress(&node->address, nodeText);
  char outPath[kPathMax];
  TextFile* out = nullptr;
  bool taken = reserved.empty() || reserved.size() >= sizeof outPath;
  if (!taken) {
    CopyBounded(outPath, reserved.c_str(), sizeof outPath);
    out = CreateReservedTic(outPath);
    // Only a name taken meanwhile is given up for another.
    int cause = SavedLastError();
    taken = !out && FileSize(outPath) != -1;
    RestoreLastError(cause);
  }
  if (taken) {
    out = MakeOutboundTicName(job->run->ticNames, &kForwardTicNames, job->config->outfiles, outPath,
                              sizeof outPath);
  }
  std::string shown = ConfiguredForm(job->run->ticNames, outPath);
  WriteLog(job->run->log, 1, "Forward from %s to %s (%s)", akaText, nodeText, shown.c_str());
  if (!out) {
    WriteLog(job->run->log, 1, "ERROR: Forward failed - cannot open [w] '%s': %s", shown.c_str(), LastErrorText());
    return 0;
  }
  std::string own = OwnSeenbyLine(job->config, &node->address);
  TicRewrite rewrite{node,        job->entry->fileName.c_str(),      akaText, nodeText,
                     job->seenby, job->entry->kind == JOURNAL_HATCH, own.c_str()};
  if (!WriteRewrittenTic(out, job->entry->lines, &rewrite)) {
    WriteLog(job->run->log, 1, "ERROR: Forward failed - cannot write '%s': %s", shown.c_str(), LastErrorText());
    PathDelete(outPath);
    return 0;
  }
  *path = outPath;
  return 1;
}

// 1 when the attach of path to node is there already, made by a run that
// ended before it could mark it (asked only when a step was under way).
bool FoundAttached(const ForwardJob* job, bool unsure, const AreaLink* node, const char* path) {
  if (!unsure || !FindFileAttach(job->run->route, path, &node->address)) return false;
  WriteLog(job->run->log, 2, "File attach of '%s' found, made by an interrupted run",
           ConfiguredForm(job->run->ticNames, path).c_str());
  return true;
}

// The path of attach, the file's or the TIC file's, as log lines show it: in
// the form the configuration writes its directory.
std::string ShownAttach(const ForwardJob* job, const FileAttach* attach) {
  if (attach->filePath == job->fileOnDisk) return job->entry->filePath;
  return ConfiguredForm(job->run->ticNames, attach->filePath);
}

// Both attaches of node i at once, the file's and that of the TIC file just
// written: with a BSO outbound one append under one take of the node's flag.
// Each is marked once it is made, both at once in the usual case. 1 when
// both were made (the node marked done); 0 with the failure marked and the
// TIC file deleted.
int AttachBoth(const ForwardJob* job, size_t i, const AreaLink* node) {
  JournalEntry* entry = job->entry;
  JournalNode* waiting = &entry->nodes[i];
  const char* file = job->fileOnDisk ? job->fileOnDisk : entry->filePath.c_str();
  const FileAttach attaches[] = {{file, "DIR", job->fileOnDisk != nullptr},
                                 {waiting->ticPath.c_str(), "DIR KFS", true}};
  size_t made = WriteFileAttaches(job->run->route, attaches, 2,
                                  OwnAddressFor(job->config, job->area, &node->address), &node->address,
                                  FileAttachAttribute(node->flags));
  if (made == 2) {
    JournalMarkAttachedDone(&job->run->journal, entry, i);
    return 1;
  }
  if (made > 0) JournalMarkFile(&job->run->journal, entry, i);
  WriteLog(job->run->log, 1, "ERROR: Forward failed - cannot send file '%s'", ShownAttach(job, &attaches[made]).c_str());
  PathDelete(waiting->ticPath.c_str());
  JournalMarkFailed(&job->run->journal, entry, i);
  return 0;
}

// What an outbound TIC file named by a run is on disk: none; whole (ending
// with its line end, and naming the entry's file); cut (empty, or ending
// inside a line: a power loss took what was not synced); or another file's
// (a later run took the name reserved for it).
enum TicState { TIC_MISSING, TIC_WHOLE, TIC_CUT, TIC_OTHER };

TicState OutboundTicState(const std::string& path, const std::string& fileName) {
  if (FileSize(path.c_str()) == -1) return TIC_MISSING;
  std::string text;
  if (!ReadWholeFile(path.c_str(), &text, 1024 * 1024)) return TIC_OTHER;  // neither trusted nor removed
  if (text.empty() || text.back() != '\n') return TIC_CUT;
  std::string line = "File " + fileName + "\r\n";
  bool names = text.compare(0, line.size(), line) == 0 || text.find("\n" + line) != std::string::npos;
  return names ? TIC_WHOLE : TIC_OTHER;
}

// The state of node i's outbound TIC file, looked at on disk only when a
// run that ended may have made it; a cut one is removed.
TicState NodeTicState(Log* log, const JournalEntry* entry, const JournalNode* waiting) {
  if (waiting->ticPath.empty()) return TIC_MISSING;
  if (!waiting->unsure) {
    // This run's own: a name reserved is not made yet.
    return !waiting->ticReserved && FileSize(waiting->ticPath.c_str()) != -1 ? TIC_WHOLE : TIC_MISSING;
  }
  TicState state = OutboundTicState(waiting->ticPath, entry->fileName);
  if (state == TIC_CUT) {
    WriteLog(log, 1, "Outbound TIC file '%s' of an interrupted run is cut: removed, made again",
             waiting->ticPath.c_str());
    PathDelete(waiting->ticPath.c_str());
  }
  return state;
}

// The steps of node i not yet marked: outbound TIC file, file attach, TIC
// attach (the two attaches written together: with a BSO outbound one append
// under one take of the busy flag). 1 when the node has the file; 0 with the
// failure marked.
int ForwardNode(const ForwardJob* job, size_t i, const AreaLink* node) {
  JournalEntry* entry = job->entry;
  JournalNode* waiting = &entry->nodes[i];
  bool fileUnsure = waiting->unsure;
  ShowBusy();
  // What a run that ended made is trusted only whole: a TIC file cut by a
  // power loss is made again under a new name, and so is one whose reserved
  // name another file's TIC file took. One that is gone after its attach was
  // sent by the mailer; gone before it (deleted by hand), it is written anew.
  TicState state = NodeTicState(job->run->log, entry, waiting);
  bool wasReserved = waiting->ticReserved;
  std::string reserved = wasReserved && state == TIC_MISSING ? waiting->ticPath : "";
  waiting->ticReserved = false;
  bool ticThere = state == TIC_WHOLE;
  // One that is gone may have gone with its attach: sent by the mailer, or
  // moved into the node's filebox before the file's attach was marked.
  bool ticAttached = (ticThere || state == TIC_MISSING) && !waiting->ticPath.empty() &&
                     FoundAttached(job, waiting->unsure, node, waiting->ticPath.c_str());
  // A reserved name made: later runs take it as any other.
  if (wasReserved && ticThere) JournalMarkTic(&job->run->journal, entry, i, waiting->ticPath);
  if (!ticThere && !ticAttached) {
    std::string path;
    if (!WriteOutboundTic(job, node, reserved, &path)) {
      JournalMarkFailed(&job->run->journal, entry, i);
      return 0;
    }
    // The entry's head names a reserved TIC file already.
    if (path != reserved) JournalMarkTic(&job->run->journal, entry, i, path);
    waiting->unsure = false;  // a new TIC file: nothing of it is attached
    // The usual case: nothing of the node's attaches is made yet.
    if (!waiting->fileAttached && !fileUnsure && !(node->flags & NODE_NO_TIC)) {
      if (!AttachBoth(job, i, node)) return 0;
      ShowStatus(STATUS_OUT);
      return 1;
    }
  }
  const char* filePath = entry->filePath.c_str();
  const char* ticPath = waiting->ticPath.c_str();
  bool fileStep = !waiting->fileAttached && !FoundAttached(job, fileUnsure, node, filePath);
  if (!waiting->fileAttached && !fileStep) JournalMarkFile(&job->run->journal, entry, i);
  bool ticStep = !(node->flags & NODE_NO_TIC) && !ticAttached;
  FileAttach attaches[2];
  size_t count = 0;
  if (fileStep) attaches[count++] = FileAttach{filePath, "DIR"};
  if (ticStep) attaches[count++] = FileAttach{ticPath, "DIR KFS"};
  size_t written = count == 0 ? 0
                              : WriteFileAttaches(job->run->route, attaches, count,
                                                  OwnAddressFor(job->config, job->area, &node->address),
                                                  &node->address, FileAttachAttribute(node->flags));
  if (fileStep && written > 0) JournalMarkFile(&job->run->journal, entry, i);
  if (written < count) {
    WriteLog(job->run->log, 1, "ERROR: Forward failed - cannot send file '%s'", ShownAttach(job, &attaches[written]).c_str());
    // A TIC file without its attach would only keep the file from the cleanup:
    // the next try writes it anew, in the OUTFILES of its day.
    PathDelete(ticPath);
    JournalMarkFailed(&job->run->journal, entry, i);
    return 0;
  }
  JournalMarkDone(&job->run->journal, entry, i);
  ShowStatus(STATUS_OUT);
  return 1;
}

// 1 when the forward to node i can never be made, its file's path fitting
// no attach to the node on this route: it would fail in every run, so it is
// dropped at once (an ERROR line naming file and node).
bool NeverMade(const ForwardJob* job, size_t i, const char* nodeText) {
  JournalEntry* entry = job->entry;
  const char* file = job->fileOnDisk ? job->fileOnDisk : entry->filePath.c_str();
  FileAttach attach{file, "DIR", job->fileOnDisk != nullptr};
  std::string unfit = FileAttachUnfit(job->run->route, &attach, &entry->nodes[i].address);
  if (unfit.empty()) return false;
  WriteLog(job->run->log, 1, "ERROR: Forward of '%s' to %s dropped, it can never be made: %s", entry->fileName.c_str(),
           nodeText, unfit.c_str());
  JournalMarkDropped(&job->run->journal, entry, i);
  return true;
}

// The node entry of area that the file must still go to, or none.
const AreaLink* LinkedNode(const AreaEntry* area, const FidoAddress* address) {
  if (!area) return nullptr;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (CompareAddress(&node->address, address) == 0 && !(node->flags & NODE_NO_FILES)) return node;
  }
  return nullptr;
}

// Drops every waiting node of entry.
void DropEntry(JournalEntry* entry) {
  for (size_t i = 0; i < entry->nodes.size(); i++) {
    JournalNode& node = entry->nodes[i];
    if (node.done || node.dropped) continue;
    node.dropped = true;
  }
}

// 1 when the whole entry is given up (logged).
bool EntryGivenUp(Log* log, const ConfigSettings* config, const JournalEntry* entry) {
  if (FileSize(entry->filePath.c_str()) == -1) {
    WriteLog(log, 1, "Forward of '%s' dropped: the file is gone from '%s'", entry->fileName.c_str(),
             entry->filePath.c_str());
    return true;
  }
  int64_t age = NowSeconds() - entry->created;
  if (config->retryDays > 0 && age > static_cast<int64_t>(config->retryDays) * 86400) {
    WriteLog(log, 1, "Forward of '%s' dropped: waiting longer than %ld days", entry->fileName.c_str(),
             static_cast<long>(config->retryDays));
    return true;
  }
  return false;
}

}  // namespace

TicDestination DestinationOf(const ConfigSettings* config, const TicInfo* tic, const AreaEntry* area) {
  if (!tic->toGiven) return TIC_TO_ALL;
  if (FindAka(config, &tic->to)) return TIC_TO_US;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (CompareAddress(&node->address, &tic->to) == 0) return TIC_TO_NODE;
  }
  return TIC_TO_ELSEWHERE;
}

void MakeForwardEntry(Log* log, const ConfigSettings* config, const TicInfo* tic, const FilePlacement* place,
                      std::vector<std::string> lines, const AreaEntry* area, bool forward,
                      TicNamesTaken* names, JournalEntry* entry) {
  *entry = JournalEntry{};
  TicDestination to = DestinationOf(config, tic, area);
  if (to == TIC_TO_US) {
    auto isTo = [](const std::string& line) { return IsTicKeyword(line.c_str(), "To") != 0; };
    lines.erase(std::remove_if(lines.begin(), lines.end(), isTo), lines.end());
  }
  entry->lines = std::move(lines);
  entry->created = NowSeconds();
  entry->kind = JOURNAL_FORWARD;
  entry->area = area->tag;
  entry->filePath = place->finalPath;
  entry->fileName = tic->file;
  entry->received = tic->ticPath;
  entry->source = place->sourcePath;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); forward && node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    char nodeText[kAddressTextSize];
    FormatAddress(&node->address, nodeText);
    // Each node passed over is logged with its reason, for zovek why.
    if (node->flags & NODE_NO_FILES) {
      WriteLog(log, 2, "Not forwarded to %s: %s", nodeText, (node->flags & NODE_PAUSED) ? "paused" : "flagged &");
      continue;
    }
    if (to == TIC_TO_NODE && CompareAddress(&node->address, &tic->to) != 0) {
      char toText[kAddressTextSize];
      FormatAddress(&tic->to, toText);
      WriteLog(log, 2, "Not forwarded to %s: the TIC file is for %s alone", nodeText, toText);
      continue;
    }
    if (CompareAddress(&node->address, &tic->from) == 0) {
      WriteLog(log, 3, "DEBUG: Linked node %s has already seen this file", nodeText);
      WriteLog(log, 2, "Not forwarded to %s: the sender", nodeText);
      continue;
    }
    JournalNode waiting;
    CopyAddress(&waiting.address, &node->address);
    char ticPath[kPathMax];
    if (ReserveOutboundTicName(names, &kForwardTicNames, config->outfiles, ticPath, sizeof ticPath)) {
      waiting.ticPath = ticPath;
      waiting.ticReserved = true;
    }
    entry->nodes.push_back(waiting);
  }
}

void ForwardEntry(const ConfigSettings* config, RunState* run, JournalEntry* entry, bool retry,
                  const char* placedOnDisk) {
  const AreaEntry* area = FindAreaByTag(config, entry->area.c_str());
  // A file just placed is there, and its entry is new.
  bool placed = placedOnDisk && placedOnDisk[0];
  if (!placed && JournalWaiting(entry) > 0 && EntryGivenUp(run->log, config, entry)) DropEntry(entry);
  std::string seenby = area ? SeenbyLines(area) : "";
  // Looked up once for all nodes; one that does not fit is looked up by each attach.
  char host[kPathMax];
  const char* fileOnDisk = placed ? placedOnDisk
                           : PathToHost(entry->filePath.c_str(), host, sizeof host) ? host
                                                                                     : nullptr;
  ForwardJob job{config, run, entry, area, &seenby, fileOnDisk};
  for (size_t i = 0; i < entry->nodes.size(); i++) {
    JournalNode* waiting = &entry->nodes[i];
    if (waiting->done || waiting->dropped) continue;
    char nodeText[kAddressTextSize];
    FormatAddress(&waiting->address, nodeText);
    const AreaLink* node = LinkedNode(area, &waiting->address);
    if (!node) {
      WriteLog(run->log, 1, "Forward of '%s' to %s dropped: no longer linked to area %s",
               entry->fileName.c_str(), nodeText, entry->area.c_str());
      JournalMarkDropped(&run->journal, entry, i);
      continue;
    }
    if (!waiting->fileAttached && NeverMade(&job, i, nodeText)) {
      run->forwardsFailed++;
      continue;
    }
    // A failure holds back no other forward: a busy node costs a run one
    // wait, its later forwards failing at once while it stays busy.
    if (retry) WriteLog(run->log, 1, "Retrying forward of '%s' to %s", entry->fileName.c_str(), nodeText);
    if (!ForwardNode(&job, i, node)) {
      run->forwardsFailed++;
    } else if (retry) {
      WriteLog(run->log, 1, "Forward of '%s' to %s done on retry", entry->fileName.c_str(), nodeText);
    }
  }
  int waiting = JournalWaiting(entry);
  if (waiting == 0) {
    // One whose file is owed more than its forwards is ended once that is done.
    if (entry->owed == 0) JournalEnd(&run->journal, entry);
  } else {
    run->forwardsWaiting += waiting;
    ShowStatus(STATUS_WAITING, static_cast<long>(run->forwardsWaiting));
  }
}
