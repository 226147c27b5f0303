// The inbound pass over the TIC files, in groups: each TIC file read and
// accepted (processor/accept), its forwards recorded in the journal, the
// group's entries synced, then each file placed (processor/place) and
// finished (processor/placed), or its TIC file set aside (processor/aside);
// while its file has not arrived it waits. What a placed file is owed is
// recorded in its journal entry, so that the replay completes a file an
// interrupted run placed the same way.
#include "processor/inbound.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/status.h"
#include "platform/platform.h"
#include "processor/accept.h"
#include "processor/aside.h"
#include "processor/place.h"
#include "processor/placed.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

void ClearFileStatus(const char* name) {
  for (StatusField field : {STATUS_FILE, STATUS_AREA, STATUS_FROM, STATUS_PATH, STATUS_DESC}) {
    ShowStatus(field, " ");
  }
  ShowStatus(STATUS_WC_AREA, 0L);
  ShowStatus(STATUS_SIZE, 0L);
  ShowStatus(STATUS_TIC, name);
}

// Places the file of an accepted TIC file, its journal entry synced; *placed
// tells where the file went.
TicOutcome PlaceAccepted(RunState* run, InboundPass* pass, TicInfo* tic, const FilePlacement* place,
                         AreaEntry* area, JournalEntry* entry, MovePlace* placed) {
  if (!PlaceFile(run->log, tic, place, placed)) {
    // An empty file is the input's fault; a full or unwritable area
    // directory is ours, and the next run places the file.
    bool ours = tic->size != 0 && LastErrorIsLocal();
    WriteLog(run->log, 1, "ERROR moving file!");
    JournalEnd(&run->journal, entry);
    return ours ? kTicLeft : kTicFailed;
  }
  // An older file of the same name is replaced, as it always was, but not unseen.
  if (placed->replaced) WriteLog(run->log, 1, "Replaces: '%s' overwritten", place->importPath);
  // Only a placed file is remembered: one that failed may be sent again.
  RememberFile(&pass->dupes, area, tic);
  RecordPlacedFile(&pass->replaces, area, tic->file);
  return kTicPlaced;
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
  LogHold hold(run->log, &g->log);
  g->outcome = AcceptTic(config, run, pass, &g->tic, &g->place, std::move(g->lines), &g->area, &g->entry);
}

// The steps of the TIC file `name` up to its journal entry, or up to
// kTicPutOff: GoOnWithTic takes it on from there once the group is done.
void BeginTic(ConfigSettings* config, RunState* run, InboundPass* pass, const char* name, GroupTic* g) {
  // A node's flag is held between its forwards only for a short while,
  // however long reading and checking the TIC files takes.
  ReleaseBusyFlags(run->log, run->route->held, false);
  ClearFileStatus(name);
  g->name = name;
  LogHold hold(run->log, &g->log);
  if (!JoinPathInto(g->tic.ticPath, sizeof g->tic.ticPath, config->infiles, name)) {
    WriteLog(run->log, 1, "ERROR: Path too long for '%s'", name);
    return;
  }
  WriteLog(run->log, 1, "Processing '%s'", g->tic.ticPath);
  ShowBusy();
  g->outcome = ReadAndClaim(run->log, pass, &g->tic, &g->lines);
  GoOnWithTic(config, run, pass, g);
}

// The steps of an accepted TIC file once the group's entries are synced (or
// could not be), and the end of every other, their lines held in g's log. 1
// as ProcessTicFiles counts it.
int SettleTic(const ConfigSettings* config, RunState* run, InboundPass* pass, GroupTic* g, int synced) {
  LogHold hold(run->log, &g->log);
  TicInfo* tic = &g->tic;
  MovePlace placed;
  if (g->outcome == kTicAccepted && !synced) {
    WriteLog(run->log, 1, "ERROR: Forwards of '%s' cannot be recorded", tic->file);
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
    SetDuplicateAside(run->log, config, pass, tic, &g->place, g->area);
  } else if (g->outcome == kTicFailed) {
    RenameToBic(run->log, tic->ticPath);
  } else if (g->outcome == kTicLeft && tic->ticPath[0]) {
    WriteLog(run->log, 1, "-> Left as '%s' for the next run", tic->ticPath);
    run->localFailed++;
  }
  done |= g->outcome == kTicWaiting;  // no failure: its file is on its way
  ReleaseBusyFlags(run->log, run->route->held, false);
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
      LogHold hold(run->log, &g->log);
      recorded = JournalWrite(&run->journal, &g->entry);
    }
    if (!EndTic(config, run, pass, g.get(), recorded)) run->ticFailed++;
    LogWriteText(run->log, g->log);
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

