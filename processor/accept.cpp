// The acceptance of a received TIC file, as a list of checks: each looks at
// one thing, and the first that refuses the TIC file logs why and tells what
// becomes of it. A file that may still be on its way is waited for rather
// than refused.
#include "processor/accept.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "display/status.h"
#include "platform/platform.h"
#include "processor/autocreate.h"
#include "processor/forward.h"
#include "processor/placed.h"
#include "processor/renamed.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// A file changed this recently may still be being written; one still being
// written changes again within kSettleMillis of the look at the inbound.
constexpr int kRecentSeconds = 5;
constexpr int kSettleMillis = 200;

// A TIC file whose TIC file or file cannot be deleted would be imported and
// forwarded again by every run: it is reported and left as it is instead.
bool MayConsume(Log* log, InboundPass* pass, const char* path) {
  if (PathMayDelete(path, &pass->inboundRights)) return true;
  WriteLog(log, 1, "ERROR: '%s' cannot be deleted (%s), left as it is and nothing imported", path,
           LastErrorText());
  return false;
}

// Waits out what is left of kSettleMillis since the look at the inbound:
// once in a run at most. The forwards so far may have left flags held.
void SettleInbound(RunState* run, InboundPass* pass) {
  int64_t left = kSettleMillis - (MonotonicMillis() - pass->inboundLookedAt);
  if (left <= 0) return;
  ReleaseBusyFlags(run->log, run->route->held);
  SleepMillis(static_cast<int>(left));
}

// 1 when the file of tic, which does not match its TIC file, is not (yet)
// whole in the inbound: missing, changed since the look at the inbound
// (looked at again once kSettleMillis have passed), or, when it was not
// there then, changed just now. A name that is no ordinary file (a
// directory, a device) is not waited for. opened: what the open of the file
// saw, none when it could not be opened.
bool StillArriving(RunState* run, InboundPass* pass, const TicInfo* tic, const FilePlacement* place,
                   const FileFacts* opened) {
  if (tic->size == -1) return PathKindOf(place->sourcePath) == PATH_MISSING;
  auto first = pass->recentFiles.find(UpperName(tic->file));
  if (first == pass->recentFiles.end()) {
    int64_t changed = opened ? opened->modified : PathModifiedTime(place->sourcePath);
    return changed >= 0 && NowSeconds() - changed <= kRecentSeconds;
  }
  SettleInbound(run, pass);
  return first->second.size != FileSize(place->sourcePath) ||
         first->second.changed != PathModifiedTime(place->sourcePath);
}

// 1 while the TIC file is younger than WAITFILE hours: its file may still come.
bool MayWaitForFile(const ConfigSettings* config, const TicInfo* tic) {
  return config->waitFileHours > 0 && tic->ticChanged >= 0 &&
         NowSeconds() - tic->ticChanged < static_cast<int64_t>(config->waitFileHours) * 3600;
}

TicOutcome LogWaiting(Log* log, const FilePlacement* place) {
  WriteLog(log, 1, "File '%s' not yet received, waiting", place->sourcePath);
  return kTicWaiting;
}

// The first address of tic's Path lines that is one of the system's own, or none.
const FidoAddress* OwnAddressInPath(const ConfigSettings* config, const TicInfo* tic) {
  for (auto* address = static_cast<const FidoAddress*>(ListFirst(tic->path)); address;
       address = static_cast<const FidoAddress*>(ListNext(address))) {
    if (FindAka(config, address)) return address;
  }
  return nullptr;
}

// A TIC file that went round a loop is not sent on: every node of the loop
// had it already.
int IsLooped(Log* log, const ConfigSettings* config, const TicInfo* tic) {
  if (!config->loopCheck) return 0;
  const FidoAddress* own = OwnAddressInPath(config, tic);
  if (!own) return 0;
  char ownText[kAddressTextSize];
  FormatAddress(own, ownText);
  WriteLog(log, 1, "SECURITY: Path of '%s' already holds %s - not forwarded", tic->ticPath, ownText);
  return 1;
}

// A file placed in the outbound must not take the place of what waits there
// for a link: an outbound TIC file, or a file that one of them names (another
// node would get this file under that TIC file's CRC). A file of the same name
// that no TIC file names is a left-over and is replaced.
bool GoesToOutbound(const AreaEntry* area) { return (area->flags & (AREA_PASSTHROUGH | AREA_COPY)) != 0; }

// What AcceptTic's checks look at and find, one TIC file's worth.
struct Acceptance {
  ConfigSettings* config;
  RunState* run;
  InboundPass* pass;
  TicInfo* tic;
  FilePlacement* place;
  std::vector<std::string> lines;  // as ReadTic kept them, until they go into entry
  JournalEntry* entry;
  char fromText[kAddressTextSize] = "";  // the sender, as the log lines show it
  AreaEntry* area = nullptr;            // once AreaKnown passed
  FileFacts seen{};   // of the open file
  int file = -1;      // the open received file, -1 when it could not be opened
  int refusal = 0;    // why it could not be, as SavedLastError kept it
  long sizeLine = 0;  // the Size value; tic->size is the measured size
  bool mayWait = false;
  uint32_t crc = 0;
  int readFailed = 0;
};

// A check: kTicAccepted when the TIC file passes, else its outcome (logged).
using AcceptCheck = TicOutcome (*)(Acceptance* a);

// Its file must be ours to delete as well as its TIC file (MayConsume).
TicOutcome FileMayGo(Acceptance* a) {
  char* source = a->place->sourcePath;
  bool joined = JoinPathInto(source, sizeof a->place->sourcePath, a->config->infiles, a->tic->file);
  return joined && !MayConsume(a->run->log, a->pass, source) ? kTicLeft : kTicAccepted;
}

// The area of its Area line, or one made for it (FindOrCreateArea).
TicOutcome AreaKnown(Acceptance* a) {
  a->area = a->tic->area[0] ? FindOrCreateArea(a->config, a->run, a->tic->area, a->tic) : nullptr;
  if (a->area) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: Area '%s' not found", a->tic->area);
  return kTicFailed;
}

TicOutcome PathsFit(Acceptance* a) {
  if (PlanPlacement(a->config, a->area, a->tic->file, a->place)) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: Path too long for '%s'", a->tic->file);
  return kTicFailed;
}

// Before the file is looked for: a TIC name in the inbound is a TIC file of
// its own, which the run may have renamed already.
TicOutcome NoTicNameForOutbound(Acceptance* a) {
  if (!GoesToOutbound(a->area) || !IsTicFileName(a->tic->file)) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: File '%s' has the name of a TIC file, not put into the outbound", a->tic->file);
  return kTicFailed;
}

// 1 when `node` belongs to tic->from, carries the TIC's password (case ignored)
// and has NODE_MAY_SEND; 0 with a SECURITY or ERROR line otherwise.
int CheckNodeEntry(Log* log, const TicInfo* tic, const AreaLink* node) {
  if (CompareAddress(&node->address, &tic->from) != 0) {
    WriteLog(log, 1, "SECURITY: Node has already seen this file");
    return 0;
  }
  if (tic->pwTooLong || CompareNoCase(tic->pw, node->password) != 0) {
    WriteLog(log, 1, "ERROR: Password failure");  // neither password is shown
    return 0;
  }
  if (node->flags & NODE_MAY_SEND) return 1;
  WriteLog(log, 1, "ERROR: Node is NOT flagged to accept files from");
  return 0;
}

// 1 when one of the area's node entries is the sender's and lets it send
// (CheckNodeEntry in list order, stopping at the first that passes).
int CheckSender(Log* log, const TicInfo* tic, const AreaEntry* area) {
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (CheckNodeEntry(log, tic, node)) return 1;
  }
  return 0;
}

// The panel shows the file, area and sender from here on.
TicOutcome SenderMaySend(Acceptance* a) {
  ShowTicStatus(a->tic, a->area, false);
  if (CheckSender(a->run->log, a->tic, a->area)) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: Permission denied");
  return kTicFailed;
}

// A To line, when there is one, names this system or a node of the area.
TicOutcome ForUsOrTheArea(Acceptance* a) {
  if (DestinationOf(a->config, a->tic, a->area) != TIC_TO_ELSEWHERE) return kTicAccepted;
  char toText[kAddressTextSize];
  FormatAddress(&a->tic->to, toText);
  WriteLog(a->run->log, 1, "ERROR: TIC file is for %s, neither this system nor a node of area %s", toText, a->area->tag);
  return kTicFailed;
}

// Before the file is looked at: the first copy may have taken it away
// already. Before the outbound is looked at too: the first copy may still
// wait there, and a duplicate is no reason to fail.
TicOutcome NotDuplicate(Acceptance* a) {
  if (!IsDuplicate(&a->pass->dupes, a->area, a->tic)) return kTicAccepted;
  WriteLog(a->run->log, 1, "Duplicate file '%s' in area %s from %s", a->tic->file, a->area->tag, a->fromText);
  return kTicDuplicate;
}

// Reads the outbound's TIC files once per run (for the first sender that
// passed its checks and whose file's name is taken there), so that re-sent
// files cost a look each.
TicOutcome NothingWaitsInOutbound(Acceptance* a) {
  const char* finalPath = a->place->finalPath;
  if (!GoesToOutbound(a->area) || FileSize(finalPath) == -1) return kTicAccepted;
  IndexTicFiles(a->run->log, &a->pass->outboundTics, a->config->outfiles);
  if (!IndexedTicNames(&a->pass->outboundTics, a->tic->file)) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: '%s' waits in the outbound for a TIC file there, not replaced", finalPath);
  return kTicFailed;
}

// One open for the look at its size and time and for the CRC pass. What
// cannot be opened so is measured by name, to tell what it is. The Size
// value is replaced by the measured size; it only tells whether a file that
// changed just now is whole.
void OpenReceived(Acceptance* a) {
  a->file = OpenReceivedFile(a->place->sourcePath, &a->seen);
  // The mailer may have saved it under another name, its own being taken.
  if (a->file < 0 && PathKindOf(a->place->sourcePath) == PATH_MISSING &&
      TakeRenamedFile(a->run->log, a->pass, a->tic, a->config->infiles, a->place->sourcePath)) {
    a->file = OpenReceivedFile(a->place->sourcePath, &a->seen);
  }
  a->refusal = SavedLastError();
  a->sizeLine = a->tic->size;
  a->tic->size = a->file >= 0 ? static_cast<long>(a->seen.size) : FileSize(a->place->sourcePath);
  a->mayWait = MayWaitForFile(a->config, a->tic);
}

// A file that cannot be opened may still be on its way (WAITFILE).
TicOutcome NotOnItsWay(Acceptance* a) {
  bool waits = a->file < 0 && a->mayWait && StillArriving(a->run, a->pass, a->tic, a->place, nullptr);
  return waits ? LogWaiting(a->run->log, a->place) : kTicAccepted;
}

TicOutcome FileThere(Acceptance* a) {
  if (a->tic->size != -1) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: File '%s' missing", a->place->sourcePath);
  return kTicFailed;
}

// A symbolic link would publish whatever it points to; every later open of
// the file refuses links and special files too.
TicOutcome FileOpened(Acceptance* a) {
  if (a->file >= 0) return kTicAccepted;
  RestoreLastError(a->refusal);
  bool ours = LastErrorIsLocal();
  WriteLog(a->run->log, 1, "ERROR opening [r] '%s': %s", a->place->sourcePath, LastErrorText());
  return ours ? kTicLeft : kTicFailed;
}

// The file's lines, then its CRC-32 from the open file, which is closed.
void ReadCrc(Acceptance* a) {
  const TicInfo* tic = a->tic;
  WriteLog(a->run->log, 1, "File: %s (%ld bytes) in area %s, from %s", tic->file, tic->size, tic->area, a->fromText);
  WriteLog(a->run->log, 2, "Desc: %s", tic->desc);
  WriteLog(a->run->log, 3, "Path: %s (WildCat! area %d)", a->place->importPath, a->area->number);
  ShowTicStatus(tic, a->area, true);
  ShowBusy();

  WriteLog(a->run->log, 3, "CRC/32 check");
  a->crc = HandleCrc32(a->file, a->seen.size, &a->readFailed);
  int cause = SavedLastError();
  FileClose(a->file);  // harmless when it fails: the file was only read
  a->file = -1;
  RestoreLastError(cause);
  ShowBusy();
}

// A read error is our disk's: the file gets no CRC error it may not have.
TicOutcome FileRead(Acceptance* a) {
  if (!a->readFailed) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR reading '%s': %s", a->place->sourcePath, LastErrorText());
  return kTicLeft;
}

// A file whose CRC-32 and size (when the TIC file tells one) match its TIC
// file is whole, however recently it changed: only one that does not is
// looked at again.
TicOutcome NotStillBeingWritten(Acceptance* a) {
  bool whole = a->crc == a->tic->crc && (a->sizeLine <= 0 || a->sizeLine == a->tic->size);
  bool waits = !whole && a->mayWait && StillArriving(a->run, a->pass, a->tic, a->place, &a->seen);
  return waits ? LogWaiting(a->run->log, a->place) : kTicAccepted;
}

TicOutcome CrcMatches(Acceptance* a) {
  if (a->crc == a->tic->crc) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: CRC error  File: %08lx  TIC: %08lx", static_cast<unsigned long>(a->crc),
           static_cast<unsigned long>(a->tic->crc));
  return kTicFailed;
}

// Recorded before the file leaves the inbound: a run killed from here on
// is completed by the next one. A file that went round a loop goes to none.
TicOutcome ForwardsRecorded(Acceptance* a) {
  MakeForwardEntry(a->run->log, a->config, a->tic, a->place, std::move(a->lines), a->area, !IsLooped(a->run->log, a->config, a->tic),
                   a->run->ticNames, a->entry);
  a->entry->owed = OwedDuties(a->config, a->area);
  if (JournalAppend(&a->run->journal, a->entry)) return kTicAccepted;
  WriteLog(a->run->log, 1, "ERROR: Forwards of '%s' cannot be recorded", a->tic->file);
  return kTicLeft;
}

// The checks before the file is opened, those of the open file, and those
// of its CRC-32 pass, each list in the order they are made.
constexpr AcceptCheck kBeforeOpen[] = {FileMayGo,     AreaKnown,      PathsFit,     NoTicNameForOutbound,
                                       SenderMaySend, ForUsOrTheArea, NotDuplicate, NothingWaitsInOutbound};
constexpr AcceptCheck kOpened[] = {NotOnItsWay, FileThere, FileOpened};
constexpr AcceptCheck kCrcRead[] = {FileRead, NotStillBeingWritten, CrcMatches, ForwardsRecorded};

template <size_t N>
TicOutcome RunChecks(Acceptance* a, const AcceptCheck (&checks)[N]) {
  for (AcceptCheck check : checks) {
    if (TicOutcome outcome = check(a); outcome != kTicAccepted) return outcome;
  }
  return kTicAccepted;
}

}  // namespace

std::vector<std::string> LookAtInbound(Log* log, const ConfigSettings* config, InboundPass* pass) {
  pass->recentFiles.clear();
  std::vector<std::string> ticNames;
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, config->infiles, "*.*")) {
    WriteLog(log, 1, "ERROR: Path too long for '%s'", config->infiles);
    return ticNames;
  }
  int64_t now = NowSeconds();
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) {
      if (IsTicFileName(found.name)) ticNames.emplace_back(found.name);
      if (config->waitFileHours > 0 && now - found.modified <= kRecentSeconds) {
        pass->recentFiles[UpperName(found.name)] = {found.size, found.modified};
      }
    }
    DirClose(scan);
  }
  pass->inboundLookedAt = MonotonicMillis();
  return ticNames;
}

TicOutcome ClaimName(InboundPass* pass, const TicInfo* tic) {
  return pass->groupFiles.insert(UpperName(tic->file)).second ? kTicAccepted : kTicPutOff;
}

TicOutcome ReadAndClaim(Log* log, InboundPass* pass, TicInfo* tic, std::vector<std::string>* lines) {
  if (!MayConsume(log, pass, tic->ticPath)) return kTicLeft;
  int opened = 0;
  int readFailed = 0;
  if (!ReadTic(log, tic->ticPath, tic, &opened, lines, &readFailed)) {
    // Our rights, handles or disk, not the TIC file: a link, no regular file
    // or one too large is its own.
    bool ours = readFailed || (!opened && LastErrorIsLocal());
    if (!opened) WriteLog(log, 1, "ERROR opening [r] '%s': %s", tic->ticPath, LastErrorText());
    WriteLog(log, 1, "ERROR: Could not obtain TIC file information");
    return ours ? kTicLeft : kTicFailed;
  }
  // Before any refusal, which may not name the file: zovek why finds its TIC file by this line.
  char fromText[kAddressTextSize];
  FormatAddress(&tic->from, fromText);
  WriteLog(log, 2, "TIC file for '%s' in area %s from %s", tic->file, tic->area, fromText);
  if (tic->ldescCut > 0) {
    WriteLog(log, 1, "LDesc of '%s' cut to %zu lines or %zu bytes: %ld lines dropped or cut", tic->ticPath,
             kLongDescLinesMax, kLongDescBytesMax, tic->ldescCut);
  }
  // Before the area lookup, which may create an area and so write zovek.cfg.
  if (!IsPlainFileName(tic->file)) {
    WriteLog(log, 1, "ERROR: File name '%s' is not a plain file name", tic->file);
    return kTicFailed;
  }
  return ClaimName(pass, tic);
}

TicOutcome AcceptTic(ConfigSettings* config, RunState* run, InboundPass* pass, TicInfo* tic,
                     FilePlacement* place, std::vector<std::string> lines, AreaEntry** found,
                     JournalEntry* entry) {
  Acceptance a{config, run, pass, tic, place, std::move(lines), entry};
  FormatAddress(&tic->from, a.fromText);
  TicOutcome outcome = RunChecks(&a, kBeforeOpen);
  if (outcome == kTicAccepted) {
    OpenReceived(&a);
    outcome = RunChecks(&a, kOpened);
  }
  // Every check of kOpened passes an open file: it is open here or not at all.
  if (outcome == kTicAccepted) {
    ReadCrc(&a);
    outcome = RunChecks(&a, kCrcRead);
  }
  *found = a.area;
  return outcome;
}

void ShowTicStatus(const TicInfo* tic, const AreaEntry* area, bool measured) {
  if (!ScreenDrawn()) return;
  char fromText[kAddressTextSize];
  FormatAddress(&tic->from, fromText);
  ShowStatus(STATUS_AREA, tic->area);
  ShowStatus(STATUS_FILE, tic->file);
  ShowStatus(STATUS_FROM, fromText);
  if (!measured) return;
  ShowStatus(STATUS_WC_AREA, static_cast<long>(area->number));
  ShowStatus(STATUS_DESC, tic->desc);
  ShowStatus(STATUS_SIZE, tic->size);
}
