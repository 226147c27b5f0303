// The steps of a placed file to its end, in the run that placed it or, from
// its journal entry, in a later one: older files replaced, its TIC file
// deleted, its forwards, its EXEC and new-files list line, and what it owes
// the run's end (report entry, announcement, files.bbs line), each marked in
// the journal once done.
#include "processor/placed.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "display/report.h"
#include "display/status.h"
#include "platform/platform.h"
#include "processor/announce.h"
#include "processor/exec.h"
#include "processor/filesbbs.h"
#include "processor/forward.h"
#include "processor/replace.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

bool IsPassthrough(const AreaEntry* area) { return (area->flags & AREA_PASSTHROUGH) != 0; }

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
  if (entry->owed & DUTY_REPORT) AddReportEntry(run->report, tic, name, area, config->longDesc);
  // Looked for only for the file of an earlier run, which may have posted it.
  if ((entry->owed & DUTY_ANNOUNCE) && replayed && AnnouncedSince(config, tic, name, area, entry->created)) {
    JournalMarkDid(&run->journal, entry, DUTY_ANNOUNCE);
  }
  if (entry->owed & DUTY_ANNOUNCE) AddAnnounceEntry(config, &pass->announced, tic, name, area);
  if ((entry->owed & DUTY_LIST) && !AddToFilesBbs(run->log, config, &pass->filesBbs, tic, area, name)) {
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

}  // namespace

unsigned OwedDuties(const ConfigSettings* config, const AreaEntry* area) {
  unsigned owed = 0;
  if (area->exec && !ExecWords(area->exec).empty()) owed |= DUTY_EXEC;
  if (area->report[0]) owed |= DUTY_REPORT;
  if (AnnouncesFilesOf(config, area)) owed |= DUTY_ANNOUNCE;
  if (!IsPassthrough(area)) owed |= DUTY_LIST;
  if (!IsPassthrough(area) && config->newfileslist[0]) owed |= DUTY_NEWFILES;
  return owed;
}

void FinishTic(const ConfigSettings* config, RunState* run, InboundPass* pass, TicInfo* tic,
               const FilePlacement* place, AreaEntry* area, JournalEntry* entry, const MovePlace* placed) {
  ReplaceOlderFiles(&pass->replaces, tic, area);
  ShowBusy();
  char onDisk[kPathMax];
  ImportedOnDisk(place, placed, onDisk);
  OweAtRunEnd(config, run, pass, tic, area, entry, onDisk, false);
  ShowStatus(STATUS_DONE);
  // The file is placed: a TIC file that stays only fails as "missing" (or is
  // a duplicate) next run.
  if (!PathDelete(tic->ticPath)) {
    WriteLog(run->log, 1, "ERROR deleting '%s': %s", tic->ticPath, LastErrorText());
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

void CompletePlacedFile(const ConfigSettings* config, RunState* run, InboundPass* pass, JournalEntry* entry,
                        bool ticThere) {
  TicInfo tic{};
  FilePlacement place{};
  AreaEntry* area = nullptr;
  bool known = false;
  if (entry->owed || ticThere) {
    known = ReadOwedTic(config, entry, &tic, &place, &area);
    if (!known && entry->owed) {
      WriteLog(run->log, 1, "ERROR: Area %s of '%s' not found: its listing, report, announcement and EXEC are not made",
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
      WriteLog(run->log, 1, "ERROR deleting '%s': %s", entry->received.c_str(), LastErrorText());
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
