// ReplayJournal: an entry whose received TIC file is still in the inbound
// tells from where its file lies how far the run that wrote it came.
#include "processor/replay.h"

#include "model/journal.h"
#include "platform/platform.h"
#include "processor/forward.h"
#include "processor/inbound.h"
#include "processor/placed.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"

namespace {

// An entry written before its TIC file was deleted: 1 when its file was
// placed (*ticThere: its TIC file is still in the inbound), 0 when the
// inbound handles the TIC file again (entry ended).
int SettleReceived(Journal* journal, JournalEntry* entry, bool* ticThere) {
  const char* received = entry->received.c_str();
  *ticThere = FileSize(received) != -1;
  if (!*ticThere) return 1;
  if (entry->source != entry->filePath && FileSize(entry->source.c_str()) != -1) {
    WriteLog(journal->log, 2, "'%s' of an interrupted run is processed again", received);
    JournalEnd(journal, entry);
    return 0;
  }
  if (FileSize(entry->filePath.c_str()) == -1) {
    JournalEnd(journal, entry);  // the file is nowhere: the inbound tells it
    return 0;
  }
  WriteLog(journal->log, 1, "Completing '%s' of an interrupted run", received);
  return 1;
}

}  // namespace

void ReplayJournal(const ConfigSettings* config, RunState* run, InboundPass* pass) {
  for (const std::string& path : JournalEntryPaths()) {
    std::vector<JournalEntry> entries;
    if (!JournalRead(&run->journal, path.c_str(), &entries)) continue;  // kept for the sysop, logged
    if (entries.empty()) {
      JournalDeleteFile(&run->journal, path.c_str());  // left by a run that ended before it could delete it
      continue;
    }
    WriteLog(run->log, 2, "Forward journal '%s': %zu entries", path.c_str(), entries.size());
    for (JournalEntry& entry : entries) {
      // A stop between two entries leaves the rest in the journal, as a
      // killed run would.
      if (StopRequested()) return;
      bool ticThere = false;
      if (!entry.received.empty() && !SettleReceived(&run->journal, &entry, &ticThere)) continue;
      // Its log lines are written once it is done, as a TIC file's are: a
      // step's journal mark is the next change after the step.
      std::string log;
      {
        LogHold hold(run->log, &log);
        CompletePlacedFile(config, run, pass, &entry, ticThere);
      }
      LogWriteText(run->log, log);
    }
    JournalSettle(&run->journal);
  }
}
