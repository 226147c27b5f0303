// Inbound processing of one TIC file: read, find the area, check sender and
// CRC-32, record its forwards in the journal (none when it went round a loop),
// place the file, replace older ones, report, list for WCFILE, delete the TIC
// file, forward, run the area's EXEC; on any failure before the file is placed
// the TIC file becomes *.BIC, and while its file has not arrived it waits.
// What a placed file is owed is recorded in its journal entry, so that the
// replay completes a file an interrupted run placed the same way.
#include "processor/inbound.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/report.h"
#include "display/status.h"
#include "platform/platform.h"
#include "processor/announce.h"
#include "processor/autocreate.h"
#include "processor/exec.h"
#include "processor/filesbbs.h"
#include "processor/forward.h"
#include "processor/place.h"
#include "processor/replace.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

int IsPassthrough(const AreaEntry* area) { return (area->flags & AREA_PASSTHROUGH) != 0; }

void ClearFileStatus(const char* name) {
  for (StatusField field : {STATUS_FILE, STATUS_AREA, STATUS_FROM, STATUS_PATH, STATUS_DESC}) {
    ShowStatus(field, " ");
  }
  ShowStatus(STATUS_WC_AREA, 0L);
  ShowStatus(STATUS_SIZE, 0L);
  ShowStatus(STATUS_TIC, name);
}

// The info panel's fields of one TIC file whose area was found: its file,
// area and sender, and once measured its area number, description and size.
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

// A file placed in the outbound must not take the place of what waits there
// for a link: an outbound TIC file, or a file that one of them names (another
// node would get this file under that TIC file's CRC). A file of the same name
// that no TIC file names is a left-over and is replaced.
bool GoesToOutbound(const AreaEntry* area) { return (area->flags & (AREA_PASSTHROUGH | AREA_COPY)) != 0; }

bool HasTicNameForOutbound(const TicInfo* tic, const AreaEntry* area) {
  if (!GoesToOutbound(area) || !IsTicFileName(tic->file)) return false;
  WriteLog(1, "ERROR: File '%s' has the name of a TIC file, not put into the outbound", tic->file);
  return true;
}

// Reads the outbound's TIC files once per run (for the first sender that
// passed its checks and whose file's name is taken there), so that re-sent
// files cost a look each.
bool WaitsInOutbound(const ConfigSettings* config, InboundPass* pass, const TicInfo* tic,
                     const FilePlacement* place, const AreaEntry* area) {
  if (!GoesToOutbound(area) || FileSize(place->finalPath) == -1) return false;
  IndexTicFiles(&pass->outboundTics, config->outfiles);
  if (!IndexedTicNames(&pass->outboundTics, tic->file)) return false;
  WriteLog(1, "ERROR: '%s' waits in the outbound for a TIC file there, not replaced", place->finalPath);
  return true;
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
int IsLooped(const ConfigSettings* config, const TicInfo* tic) {
  if (!config->loopCheck) return 0;
  const FidoAddress* own = OwnAddressInPath(config, tic);
  if (!own) return 0;
  char ownText[kAddressTextSize];
  FormatAddress(own, ownText);
  WriteLog(1, "SECURITY: Path of '%s' already holds %s - not forwarded", tic->ticPath, ownText);
  return 1;
}

// A file changed this recently may still be being written; one still being
// written changes again within kSettleMillis of the look at the inbound.
constexpr int kRecentSeconds = 5;
constexpr int kSettleMillis = 200;

std::string UpperName(const char* name) {
  std::string upper(name);
  UpperCase(upper.data());
  return upper;
}

// Waits out what is left of kSettleMillis since the look at the inbound:
// once in a run at most. The forwards so far may have left flags held.
void SettleInbound(RunState* run, InboundPass* pass) {
  int64_t left = kSettleMillis - (MonotonicMillis() - pass->inboundLookedAt);
  if (left <= 0) return;
  ReleaseBusyFlags(&run->busyFlags);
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

// How far a TIC file got: accepted (its journal entry appended, its file
// still in the inbound), its file placed, failed for what was wrong with the
// input (the TIC file becomes .BIC), left as it is for the next run because
// our side failed (it could not be consumed, read, recorded or placed: our
// disk, rights or journal; the run ends with status 4), refused as a
// duplicate (.DUP), waiting for its file, or put off to the next group
// because a TIC file of the group names a file of the same name.
enum TicOutcome { kTicAccepted, kTicPlaced, kTicFailed, kTicLeft, kTicDuplicate, kTicWaiting, kTicPutOff };

TicOutcome LogWaiting(const FilePlacement* place) {
  WriteLog(1, "File '%s' not yet received, waiting", place->sourcePath);
  return kTicWaiting;
}

// A TIC file whose TIC file or file cannot be deleted would be imported and
// forwarded again by every run: it is reported and left as it is instead.
bool MayConsume(InboundPass* pass, const char* path) {
  if (PathMayDelete(path, &pass->inboundRights)) return true;
  WriteLog(1, "ERROR: '%s' cannot be deleted (%s), left as it is and nothing imported", path,
           LastErrorText());
  return false;
}

// What the file of area is owed once placed besides its forwards: the
// JournalDuty bits of its EXEC, its report entry and announcement, and for
// an imported file its files.bbs line and new-files list line.
unsigned OwedDuties(const ConfigSettings* config, const AreaEntry* area) {
  unsigned owed = 0;
  if (area->exec && !ExecWords(area->exec).empty()) owed |= DUTY_EXEC;
  if (area->report[0]) owed |= DUTY_REPORT;
  if (AnnouncesFilesOf(config, area)) owed |= DUTY_ANNOUNCE;
  if (!IsPassthrough(area)) owed |= DUTY_LIST;
  if (!IsPassthrough(area) && config->newfileslist[0]) owed |= DUTY_NEWFILES;
  return owed;
}

// kTicAccepted when no earlier TIC file of the group names the file of tic;
// kTicPutOff otherwise.
TicOutcome ClaimName(InboundPass* pass, const TicInfo* tic) {
  return pass->groupFiles.insert(UpperName(tic->file)).second ? kTicAccepted : kTicPutOff;
}

// The first steps: the TIC file read (its lines into *lines, for the journal
// entry of its forwards) and its file's name taken for the group. Every
// later check looks at what the group's earlier TIC files have not done yet
// (the file placed, its outbound TIC files, the duplicate database): a
// second file of the same name is put off until they are done. kTicAccepted
// when AcceptTic may follow.
TicOutcome ReadAndClaim(InboundPass* pass, TicInfo* tic, std::vector<std::string>* lines) {
  if (!MayConsume(pass, tic->ticPath)) return kTicLeft;
  int opened = 0;
  int readFailed = 0;
  if (!ReadTic(tic->ticPath, tic, &opened, lines, &readFailed)) {
    // Our rights, handles or disk, not the TIC file: a link, no regular file
    // or one too large is its own.
    bool ours = readFailed || (!opened && LastErrorIsLocal());
    if (!opened) WriteLog(1, "ERROR opening [r] '%s': %s", tic->ticPath, LastErrorText());
    WriteLog(1, "ERROR: Could not obtain TIC file information");
    return ours ? kTicLeft : kTicFailed;
  }
  if (tic->ldescCut > 0) {
    WriteLog(1, "LDesc of '%s' cut to %zu lines or %zu bytes: %ld lines dropped or cut", tic->ticPath,
             kLongDescLinesMax, kLongDescBytesMax, tic->ldescCut);
  }
  // Before the area lookup, which may create an area and so write zovek.cfg.
  if (!IsPlainFileName(tic->file)) {
    WriteLog(1, "ERROR: File name '%s' is not a plain file name", tic->file);
    return kTicFailed;
  }
  return ClaimName(pass, tic);
}

// The steps after ReadAndClaim up to the journal entry of the forwards,
// appended (synced for the whole group before any file of it is placed);
// *found is the area once it is known.
TicOutcome AcceptTic(ConfigSettings* config, RunState* run, InboundPass* pass, TicInfo* tic,
                     FilePlacement* place, std::vector<std::string> lines, AreaEntry** found,
                     JournalEntry* entry) {
  if (JoinPathInto(place->sourcePath, sizeof place->sourcePath, config->infiles, tic->file) &&
      !MayConsume(pass, place->sourcePath)) {
    return kTicLeft;
  }
  AreaEntry* area = tic->area[0] ? FindOrCreateArea(config, run, tic->area, tic) : nullptr;
  if (!area) {
    WriteLog(1, "ERROR: Area '%s' not found", tic->area);
    return kTicFailed;
  }
  *found = area;

  char fromText[kAddressTextSize];
  FormatAddress(&tic->from, fromText);
  if (!PlanPlacement(config, area, tic->file, place)) {
    WriteLog(1, "ERROR: Path too long for '%s'", tic->file);
    return kTicFailed;
  }
  // Before the file is looked for: a TIC name in the inbound is a TIC file of
  // its own, which the run may have renamed already.
  if (HasTicNameForOutbound(tic, area)) return kTicFailed;
  ShowTicStatus(tic, area, false);

  if (!CheckSender(tic, area)) {
    WriteLog(1, "ERROR: Permission denied");
    return kTicFailed;
  }
  if (DestinationOf(config, tic, area) == TIC_TO_ELSEWHERE) {
    char toText[kAddressTextSize];
    FormatAddress(&tic->to, toText);
    WriteLog(1, "ERROR: TIC file is for %s, neither this system nor a node of area %s", toText, area->tag);
    return kTicFailed;
  }
  // Before the file is looked at: the first copy may have taken it away
  // already. Before the outbound is looked at too: the first copy may still
  // wait there, and a duplicate is no reason to fail.
  if (IsDuplicate(&pass->dupes, area, tic)) {
    WriteLog(1, "Duplicate file '%s' in area %s from %s", tic->file, area->tag, fromText);
    return kTicDuplicate;
  }
  if (WaitsInOutbound(config, pass, tic, place, area)) return kTicFailed;
  // One open for the look at its size and time and for the CRC pass. What
  // cannot be opened so is measured by name, to tell what it is.
  FileFacts seen;
  int file = OpenReceivedFile(place->sourcePath, &seen);
  int refusal = SavedLastError();
  // The Size value is replaced by the measured size; it only tells whether
  // a file that changed just now is whole.
  long sizeLine = tic->size;
  tic->size = file >= 0 ? static_cast<long>(seen.size) : FileSize(place->sourcePath);
  bool mayWait = MayWaitForFile(config, tic);
  if (file < 0 && mayWait && StillArriving(run, pass, tic, place, nullptr)) return LogWaiting(place);
  if (tic->size == -1) {
    WriteLog(1, "ERROR: File '%s' missing", place->sourcePath);
    return kTicFailed;
  }
  // A symbolic link would publish whatever it points to; every later open of
  // the file refuses links and special files too.
  if (file < 0) {
    RestoreLastError(refusal);
    bool ours = LastErrorIsLocal();
    WriteLog(1, "ERROR opening [r] '%s': %s", place->sourcePath, LastErrorText());
    return ours ? kTicLeft : kTicFailed;
  }
  WriteLog(1, "File: %s (%ld bytes) in area %s, from %s", tic->file, tic->size, tic->area, fromText);
  WriteLog(2, "Desc: %s", tic->desc);
  WriteLog(3, "Path: %s (WildCat! area %d)", place->importPath, area->number);
  ShowTicStatus(tic, area, true);
  ShowBusy();

  WriteLog(3, "CRC/32 check");
  int readFailed = 0;
  uint32_t crc = HandleCrc32(file, seen.size, &readFailed);
  int cause = SavedLastError();
  FileClose(file);  // harmless when it fails: the file was only read
  RestoreLastError(cause);
  ShowBusy();
  // A read error is our disk's: the file gets no CRC error it may not have.
  if (readFailed) {
    WriteLog(1, "ERROR reading '%s': %s", place->sourcePath, LastErrorText());
    return kTicLeft;
  }
  // A file whose CRC-32 and size (when the TIC file tells one) match its TIC
  // file is whole, however recently it changed: only one that does not is
  // looked at again.
  bool whole = crc == tic->crc && (sizeLine <= 0 || sizeLine == tic->size);
  if (!whole && mayWait && StillArriving(run, pass, tic, place, &seen)) return LogWaiting(place);
  if (crc != tic->crc) {
    WriteLog(1, "ERROR: CRC error  File: %08lx  TIC: %08lx", static_cast<unsigned long>(crc),
             static_cast<unsigned long>(tic->crc));
    return kTicFailed;
  }
  // Recorded before the file leaves the inbound: a run killed from here on
  // is completed by the next one. A file that went round a loop goes to none.
  MakeForwardEntry(config, tic, place, std::move(lines), area, !IsLooped(config, tic), &run->ticNames, entry);
  entry->owed = OwedDuties(config, area);
  if (!JournalAppend(&run->journal, entry)) {
    WriteLog(1, "ERROR: Forwards of '%s' cannot be recorded", tic->file);
    return kTicLeft;
  }
  return kTicAccepted;
}

// Places the file of an accepted TIC file, its journal entry synced; *placed
// tells where the file went.
TicOutcome PlaceAccepted(RunState* run, InboundPass* pass, TicInfo* tic, const FilePlacement* place,
                         AreaEntry* area, JournalEntry* entry, MovePlace* placed) {
  if (!PlaceFile(tic, place, placed)) {
    // An empty file is the input's fault; a full or unwritable area
    // directory is ours, and the next run places the file.
    bool ours = tic->size != 0 && LastErrorIsLocal();
    WriteLog(1, "ERROR moving file!");
    JournalEnd(&run->journal, entry);
    return ours ? kTicLeft : kTicFailed;
  }
  // An older file of the same name is replaced, as it always was, but not unseen.
  if (placed->replaced) WriteLog(1, "Replaces: '%s' overwritten", place->importPath);
  // Only a placed file is remembered: one that failed may be sent again.
  RememberFile(&pass->dupes, area, tic);
  RecordPlacedFile(&pass->replaces, area, tic->file);
  return kTicPlaced;
}

// 1 when the file at path is larger than from, the size noted before lines
// were appended to it (-2: none noted, -1: it was missing), and than start,
// what a new one starts with before them.
bool GrewFrom(const char* path, int64_t from, int64_t start = 0) {
  return from >= -1 && FileSize(path) > std::max(from, start);
}

// What entry still owes of what the run's end does for the file of tic, at
// onDisk (as ImportedOnDisk gives it): its report entry, its announcement, its
// files.bbs line with its area marked for wcfile, each naming the file as
// the BBS finds it; replayed: the entry comes from an earlier run.
void OweAtRunEnd(const ConfigSettings* config, RunState* run, InboundPass* pass, const TicInfo* tic,
                 const AreaEntry* area, JournalEntry* entry, const char* onDisk, bool replayed) {
  const char* slash = strrchr(onDisk, '/');
  const char* name = slash ? slash + 1 : onDisk;
  // A report file grown since its size was noted for this file holds its
  // entry: the run that appended it was stopped before its mark.
  int64_t logo = config->logo[0] ? std::max<int64_t>(FileSize(config->logo), 0) : 0;
  if ((entry->owed & DUTY_REPORT) && area->report[0] && GrewFrom(area->report, entry->reportFrom, logo)) {
    JournalMarkDid(&run->journal, entry, DUTY_REPORT);
  }
  if (entry->owed & DUTY_REPORT) AddReportEntry(&run->report, tic, name, area, config->longDesc);
  // Looked for only for the file of an earlier run, which may have posted it.
  if ((entry->owed & DUTY_ANNOUNCE) && replayed && AnnouncedSince(config, tic, name, area, entry->created)) {
    JournalMarkDid(&run->journal, entry, DUTY_ANNOUNCE);
  }
  if (entry->owed & DUTY_ANNOUNCE) AddAnnounceEntry(config, &pass->announced, tic, name, area);
  if ((entry->owed & DUTY_LIST) && !AddToFilesBbs(config, &pass->filesBbs, tic, area, name)) {
    run->localFailed++;
  }
}

// The area's EXEC and the new-files list line of the file of tic (onDisk),
// those entry still owes, each marked at once: a run killed before the mark
// has the next run do it, so it is done once, or twice only when the kill
// came between the two.
void DoFileDuties(const ConfigSettings* config, RunState* run, const TicInfo* tic, const AreaEntry* area,
                  JournalEntry* entry, const char* onDisk) {
  if (entry->owed & DUTY_EXEC) {
    JournalOpen(&run->journal, entry);
    RunAreaExec(config, run, tic, area, onDisk);
    JournalMarkDid(&run->journal, entry, DUTY_EXEC);
  }
  if (entry->owed & DUTY_NEWFILES) {
    // Its size first: a list grown since holds the line, appended by a run
    // stopped before its mark.
    if (!GrewFrom(config->newfileslist, entry->newfilesFrom)) {
      JournalMarkFrom(&run->journal, {entry}, DUTY_NEWFILES, {FileSize(config->newfileslist)});
      AppendNewFile(config, tic, onDisk);
    }
    JournalMarkDid(&run->journal, entry, DUTY_NEWFILES);
  }
}

// An entry that still owes what the run's end does is kept for it (without
// its TIC lines); one that owes nothing more and waits for no node is ended,
// unless its forwarding ended it (owedAtForwards unset).
void KeepOwing(RunState* run, InboundPass* pass, const AreaEntry* area, JournalEntry* entry,
               bool owedAtForwards) {
  if (entry->owed) {
    OwingFile owing{*entry, area ? area->number : -1};
    owing.entry.lines.clear();
    pass->owing.push_back(std::move(owing));
  } else if (owedAtForwards && JournalWaiting(entry) == 0) {
    JournalEnd(&run->journal, entry);
  }
}

// Steps after placing (the file now at placed->host): older files replaced,
// what the run's end does for it noted, TIC file deleted, the forwards of the
// journal entry, the area's EXEC, the new-files list.
void FinishTic(const ConfigSettings* config, RunState* run, InboundPass* pass, TicInfo* tic,
               const FilePlacement* place, AreaEntry* area,
               JournalEntry* entry, const MovePlace* placed) {
  ReplaceOlderFiles(&pass->replaces, tic, area);
  ShowBusy();
  char onDisk[kPathMax];
  ImportedOnDisk(place, placed, onDisk);
  OweAtRunEnd(config, run, pass, tic, area, entry, onDisk, false);
  ShowStatus(STATUS_DONE);
  // The file is placed: a TIC file that stays only fails as "missing" (or is
  // a duplicate) next run.
  if (!PathDelete(tic->ticPath)) {
    WriteLog(1, "ERROR deleting '%s': %s", tic->ticPath, LastErrorText());
  }
  JournalMarkConsumed(&run->journal, entry);
  bool owed = entry->owed != 0;
  ForwardEntry(config, run, entry, false, placed->host);
  for (const JournalNode& node : entry->nodes) {
    if (!node.ticPath.empty()) AddToTicFilesIndex(&pass->outboundTics, tic->file, node.ticPath);
  }
  // Last, so that the TIC file is done whatever the program does.
  DoFileDuties(config, run, tic, area, entry, onDisk);
  KeepOwing(run, pass, area, entry, owed);
}

// The TicInfo of the placed file of entry from its TIC lines, with the paths
// and the measured size the run that placed it had, and its area; 0 when
// the area is gone or the lines cannot be taken.
bool ReadOwedTic(const ConfigSettings* config, const JournalEntry* entry, TicInfo* tic, FilePlacement* place,
                 AreaEntry** area) {
  *area = FindAreaByTag(config, entry->area.c_str());
  if (!*area || !TicFromLines(entry->lines, tic)) return false;
  CopyBounded(tic->file, entry->fileName.c_str(), sizeof tic->file);
  CopyBounded(tic->ticPath, entry->received.c_str(), sizeof tic->ticPath);
  tic->size = FileSize(entry->filePath.c_str());
  return PlanPlacement(config, *area, tic->file, place);
}

// path whose three-letter extension is from (in any case) with the letters
// of to that differ from it in their place, in the case of the extension
// (x.tic -> x.bic, X.TIC -> X.DUP), into out (kPathMax bytes); 0 when too short.
int WithExtension(const char* path, const char* from, const char* to, char* out) {
  size_t length = strlen(path);
  if (length < 3) return 0;
  CopyBounded(out, path, kPathMax);
  char* tail = out + length - 3;
  bool lower = tail[0] >= 'a' && tail[0] <= 'z';
  for (int i = 0; i < 3; ++i) {
    if (to[i] != from[i]) tail[i] = lower ? static_cast<char>(to[i] - 'A' + 'a') : to[i];
  }
  return 1;
}

// X.TIC -> X.<ext>. The rename never replaces, so a taken name leaves the TIC
// file as it is for the next run.
void RenameTic(const char* ticPath, const char* ext) {
  char renamed[kPathMax];
  if (!WithExtension(ticPath, "TIC", ext, renamed)) return;
  WriteLog(1, "-> Renaming to '%s'", renamed);
  PathRename(ticPath, renamed);
}

void RenameToBic(const char* ticPath) {
  WriteLog(1, "ERROR processing '%s'", ticPath);
  RenameTic(ticPath, "BIC");
}

// 1 when the file of the duplicate tic in the inbound may go: no other TIC
// file of the inbound names it, and it is the one the database recorded, by
// its own CRC-32 and size (a file of the same name may belong to another TIC
// file still on its way, and a forged one must not get it deleted).
bool IsRecordedCopy(const ConfigSettings* config, InboundPass* pass, const TicInfo* tic,
                    const FilePlacement* place, const AreaEntry* area) {
  // Two TIC files may share one file of the inbound (the same file in two
  // areas): the other one still needs it.
  IndexTicFiles(&pass->inboundTics, config->infiles);
  if (IndexedTicNames(&pass->inboundTics, tic->file, tic->ticPath)) {
    WriteLog(1, "'%s' may be named by another TIC file of the inbound, not deleted", place->sourcePath);
    return false;
  }
  FileFacts seen;
  int file = OpenReceivedFile(place->sourcePath, &seen);
  if (file < 0) return false;
  uint32_t crc = HandleCrc32(file, seen.size);
  FileClose(file);  // harmless when it fails: the file was only read
  if (IsRecordedFile(&pass->dupes, area, tic->file, crc, static_cast<long>(seen.size))) return true;
  WriteLog(1, "'%s' is not the file recorded (CRC-32 %08lx, %lld bytes), not deleted", place->sourcePath,
           static_cast<unsigned long>(crc), static_cast<long long>(seen.size));
  return false;
}

// A duplicate's TIC file becomes .DUP; its file stays for the sysop, or goes
// with DUPEDAYS n DELETE when it is the file recorded.
void SetDuplicateAside(const ConfigSettings* config, InboundPass* pass, const TicInfo* tic,
                       const FilePlacement* place, const AreaEntry* area) {
  if (config->dupeDelete && FileSize(place->sourcePath) != -1 &&
      IsRecordedCopy(config, pass, tic, place, area)) {
    if (PathDelete(place->sourcePath)) {
      WriteLog(1, "Duplicate '%s' deleted", place->sourcePath);
    } else {
      WriteLog(1, "ERROR deleting '%s': %s", place->sourcePath, LastErrorText());
    }
  }
  RenameTic(tic->ticPath, "DUP");
}

// TIC files handled as one group: their journal entries take one sync
// before the first of their files leaves the inbound.
constexpr size_t kGroupTics = 64;
// The forwards of the groups handled within this long take one sync of
// their file systems before the journal tells of their attaches
// (JournalSettle): each sync waits for the disk, while a run killed before
// it only has the attaches of those groups looked for.
constexpr int64_t kJournalSettleMillis = 2000;

// A TIC file of the group in hand: what its first steps found, for the
// steps after the group's entries are synced.
struct GroupTic {
  TicInfo tic{};
  FilePlacement place{};  // where its file goes, once its area is known
  AreaEntry* area = nullptr;
  JournalEntry entry;
  TicOutcome outcome = kTicLeft;
  std::vector<std::string> lines;  // as ReadTic kept them, until they go into entry
  std::string log;  // its log lines, written once it is done
  std::string name;  // its name in the inbound
};

// The steps of g's TIC file after ReadAndClaim up to its journal entry.
void GoOnWithTic(ConfigSettings* config, RunState* run, InboundPass* pass, GroupTic* g) {
  if (g->outcome != kTicAccepted) return;
  LogHold hold(&g->log);
  g->outcome = AcceptTic(config, run, pass, &g->tic, &g->place, std::move(g->lines), &g->area, &g->entry);
}

// The steps of the TIC file `name` up to its journal entry, or up to
// kTicPutOff: GoOnWithTic takes it on from there once the group is done.
void BeginTic(ConfigSettings* config, RunState* run, InboundPass* pass, const char* name, GroupTic* g) {
  // A node's flag is held between its forwards only for a short while,
  // however long reading and checking the TIC files takes.
  ReleaseBusyFlags(&run->busyFlags, false);
  ClearFileStatus(name);
  g->name = name;
  LogHold hold(&g->log);
  if (!JoinPathInto(g->tic.ticPath, sizeof g->tic.ticPath, config->infiles, name)) {
    WriteLog(1, "ERROR: Path too long for '%s'", name);
    return;
  }
  WriteLog(1, "Processing '%s'", g->tic.ticPath);
  ShowBusy();
  g->outcome = ReadAndClaim(pass, &g->tic, &g->lines);
  GoOnWithTic(config, run, pass, g);
}

// The steps of an accepted TIC file once the group's entries are synced (or
// could not be), and the end of every other, their lines held in g's log. 1
// as ProcessTicFiles counts it.
int SettleTic(const ConfigSettings* config, RunState* run, InboundPass* pass, GroupTic* g, int synced) {
  LogHold hold(&g->log);
  TicInfo* tic = &g->tic;
  MovePlace placed;
  if (g->outcome == kTicAccepted && !synced) {
    WriteLog(1, "ERROR: Forwards of '%s' cannot be recorded", tic->file);
    g->outcome = kTicLeft;
  } else if (g->outcome == kTicAccepted) {
    // The panel shows the last TIC file begun: this one's fields come back
    // before its Path is shown beside them.
    ClearFileStatus(g->name.c_str());
    ShowTicStatus(tic, g->area, true);
    g->outcome = PlaceAccepted(run, pass, tic, &g->place, g->area, &g->entry, &placed);
  }
  int done = g->outcome == kTicPlaced;
  if (done) {
    FinishTic(config, run, pass, tic, &g->place, g->area, &g->entry, &placed);
  } else if (g->outcome == kTicDuplicate) {
    SetDuplicateAside(config, pass, tic, &g->place, g->area);
  } else if (g->outcome == kTicFailed) {
    RenameToBic(tic->ticPath);
  } else if (g->outcome == kTicLeft && tic->ticPath[0]) {
    WriteLog(1, "-> Left as '%s' for the next run", tic->ticPath);
    run->localFailed++;
  }
  done |= g->outcome == kTicWaiting;  // no failure: its file is on its way
  ReleaseBusyFlags(&run->busyFlags, false);
  return done;
}

// SettleTic, then the TIC file freed and counted on the panel.
int EndTic(const ConfigSettings* config, RunState* run, InboundPass* pass, GroupTic* g, int synced) {
  int done = SettleTic(config, run, pass, g, synced);
  FreeTic(&g->tic);
  run->ticDone++;
  if (run->ticCount > 0) {
    ShowStatus(STATUS_PROGRESS, static_cast<long>(run->ticDone) * 100 / run->ticCount);
  }
  return done;
}

// Syncs the group's journal entries and ends each of its TIC files in order,
// writing each one's log lines with one call once it is done: a kill loses
// only the lines of TIC files not done, which the next run handles again.
// When the sync fails, each entry is recorded again on its own, so that a
// failing write costs one TIC file.
void EndGroup(const ConfigSettings* config, RunState* run, InboundPass* pass,
              std::vector<std::unique_ptr<GroupTic>>* group) {
  if (group->empty()) return;
  int synced = JournalSync(&run->journal);
  for (auto& g : *group) {
    int recorded = synced;
    if (!synced && g->outcome == kTicAccepted) {
      LogHold hold(&g->log);
      recorded = JournalWrite(&run->journal, &g->entry);
    }
    if (!EndTic(config, run, pass, g.get(), recorded)) run->ticFailed++;
    LogWriteText(g->log);
  }
  if (MonotonicMillis() - pass->settledAt >= kJournalSettleMillis) {
    JournalSettle(&run->journal);
    pass->settledAt = MonotonicMillis();
  }
  group->clear();
  pass->groupFiles.clear();
}

}  // namespace

void ProcessTicFiles(ConfigSettings* config, RunState* run, InboundPass* pass,
                     const std::vector<std::string>& names) {
  std::vector<std::unique_ptr<GroupTic>> group;
  pass->settledAt = MonotonicMillis();
  // A stop asked for by a signal is taken between two TIC files: those begun
  // are ended, the others stay as they are for the next run.
  for (size_t i = 0; i < names.size() && !StopRequested();) {
    auto g = std::make_unique<GroupTic>();
    BeginTic(config, run, pass, names[i].c_str(), g.get());
    if (g->outcome == kTicPutOff) {
      // Read once: it goes on as the first of the next group, its lines (and
      // the console's) not repeated.
      EndGroup(config, run, pass, &group);
      g->outcome = ClaimName(pass, &g->tic);
      GoOnWithTic(config, run, pass, g.get());
    }
    group.push_back(std::move(g));
    ++i;
    if (group.size() >= kGroupTics) EndGroup(config, run, pass, &group);
  }
  EndGroup(config, run, pass, &group);
  JournalSettle(&run->journal);
  CloseTicFilesIndex(&pass->outboundTics);
  CloseTicFilesIndex(&pass->inboundTics);
}

std::vector<std::string> LookAtInbound(const ConfigSettings* config, InboundPass* pass) {
  pass->recentFiles.clear();
  std::vector<std::string> ticNames;
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, config->infiles, "*.*")) {
    WriteLog(1, "ERROR: Path too long for '%s'", config->infiles);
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

int RetossInbound(const ConfigSettings* config) {
  char pattern[kPathMax];
  if (!JoinPathInto(pattern, sizeof pattern, config->infiles, "*.BIC")) {
    WriteLog(1, "ERROR: Path too long for '%s'", config->infiles);
    return 0;
  }
  std::vector<std::string> names;
  if (DirScan* scan = DirOpen(pattern)) {
    FoundFile found;
    while (DirNext(scan, &found)) names.emplace_back(found.name);
    DirClose(scan);
  }
  int renamed = 0;
  for (const std::string& name : names) {
    char bicPath[kPathMax];
    char ticPath[kPathMax];
    if (!JoinPathInto(bicPath, sizeof bicPath, config->infiles, name.c_str()) ||
        !WithExtension(bicPath, "BIC", "TIC", ticPath)) {
      continue;
    }
    // Never replaces: a TIC file of that name stays, and so does the .BIC.
    if (!PathRename(bicPath, ticPath)) {
      WriteLog(1, "ERROR renaming '%s' to '%s': %s", bicPath, ticPath, LastErrorText());
      continue;
    }
    WriteLog(1, "Retoss: '%s' renamed to '%s'", bicPath, ticPath);
    renamed++;
  }
  WriteLog(1, "Retoss: %d of %zu .BIC files renamed", renamed, names.size());
  return renamed;
}

int CheckSender(const TicInfo* tic, const AreaEntry* area) {
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (CheckNodeEntry(tic, node)) return 1;
  }
  return 0;
}

int CheckNodeEntry(const TicInfo* tic, const AreaLink* node) {
  if (CompareAddress(&node->address, &tic->from) != 0) {
    WriteLog(1, "SECURITY: Node has already seen this file");
    return 0;
  }
  if (tic->pwTooLong || CompareNoCase(tic->pw, node->password) != 0) {
    WriteLog(1, "ERROR: Password failure");  // neither password is shown
    return 0;
  }
  if (node->flags & NODE_MAY_SEND) return 1;
  WriteLog(1, "ERROR: Node is NOT flagged to accept files from");
  return 0;
}

void CompletePlacedFile(const ConfigSettings* config, RunState* run, InboundPass* pass, JournalEntry* entry,
                        bool ticThere) {
  TicInfo tic{};
  FilePlacement place{};
  AreaEntry* area = nullptr;
  bool known = false;
  if (entry->owed || ticThere) {
    known = ReadOwedTic(config, entry, &tic, &place, &area);
    if (!known && entry->owed) {
      WriteLog(1, "ERROR: Area %s of '%s' not found: its listing, report, announcement and EXEC are not made",
               entry->area.c_str(), entry->fileName.c_str());
      JournalMarkDid(&run->journal, entry, entry->owed);
    }
  }
  if (ticThere) {
    // The steps between placing and deleting the TIC file, harmless when
    // done again.
    if (known) {
      if (!IsDuplicate(&pass->dupes, area, &tic)) RememberFile(&pass->dupes, area, &tic);
      RecordPlacedFile(&pass->replaces, area, tic.file);
      ReplaceOlderFiles(&pass->replaces, &tic, area);
    }
    if (!PathDelete(entry->received.c_str())) {
      WriteLog(1, "ERROR deleting '%s': %s", entry->received.c_str(), LastErrorText());
    }
  }
  if (!entry->received.empty()) JournalMarkConsumed(&run->journal, entry);
  // The name of a file placed over one in another case is found on disk.
  MovePlace none{};
  char onDisk[kPathMax] = "";
  if (known) ImportedOnDisk(&place, &none, onDisk);
  if (known) OweAtRunEnd(config, run, pass, &tic, area, entry, onDisk, true);
  bool owed = entry->owed != 0;
  ForwardEntry(config, run, entry, true, nullptr);
  if (known) DoFileDuties(config, run, &tic, area, entry, onDisk);
  KeepOwing(run, pass, area, entry, owed);
  FreeTic(&tic);
}

void MarkOwedDone(RunState* run, InboundPass* pass, unsigned duty, int wcArea) {
  std::vector<JournalEntry*> done;
  for (OwingFile& owing : pass->owing) {
    if ((owing.entry.owed & duty) && (wcArea < 0 || owing.wcArea == wcArea)) done.push_back(&owing.entry);
  }
  if (!done.empty()) JournalMarkDid(&run->journal, done, duty);
}

void NoteReportSizes(const ConfigSettings* config, RunState* run, InboundPass* pass) {
  std::vector<JournalEntry*> entries;
  std::vector<int64_t> sizes;
  for (OwingFile& owing : pass->owing) {
    const AreaEntry* area = FindAreaByTag(config, owing.entry.area.c_str());
    if (!(owing.entry.owed & DUTY_REPORT) || !area || !area->report[0]) continue;
    entries.push_back(&owing.entry);
    sizes.push_back(FileSize(area->report));
  }
  if (!entries.empty()) JournalMarkFrom(&run->journal, entries, DUTY_REPORT, sizes);
}

bool OwesDuty(const InboundPass* pass, unsigned duty) {
  for (const OwingFile& owing : pass->owing) {
    if (owing.entry.owed & duty) return true;
  }
  return false;
}

void EndOwing(RunState* run, InboundPass* pass) {
  for (OwingFile& owing : pass->owing) {
    if (owing.entry.owed == 0 && JournalWaiting(&owing.entry) == 0) JournalEnd(&run->journal, &owing.entry);
  }
  pass->owing.clear();
}
