// files.bbs and the new-files list: one line per file, its LDesc lines below
// it as continuation lines under the description.
#include "processor/filesbbs.h"

#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Where the description starts on a files.bbs line: after a name of 12 and a blank.
constexpr int kFilesBbsDescColumn = 13;

// The LDesc lines of tic as continuation lines: blanks up to the description
// column, the mark, a blank and the text. 1 when all were written.
int WriteLongDesc(TextFile* out, const ConfigSettings* config, const TicInfo* tic) {
  int ok = 1;
  for (auto* line = static_cast<const char*>(ListFirst(tic->ldesc)); line;
       line = static_cast<const char*>(ListNext(line))) {
    ok &= TextPrintf(out, "%*s%s%s%s\n", kFilesBbsDescColumn, "", config->longDescMark,
                     line[0] ? " " : "", line);
  }
  return ok;
}

}  // namespace

int OpenFilesBbs(Log* log, const ConfigSettings* config, FilesBbs* list) {
  int joined = JoinPathInto(list->path, sizeof list->path, config->wildcat, "files.bbs");
  list->file = joined ? TextOpen(list->path, "w") : nullptr;
  if (list->file) return 1;
  WriteLog(log, 1, "ERROR opening [w] '%s': %s", list->path, LastErrorText());
  return 0;
}

int AddToFilesBbs(Log* log, const ConfigSettings* config, FilesBbs* list, const TicInfo* tic, const AreaEntry* area,
                  const char* name) {
  if (area->number >= 0 && area->number < kRescanMarks) list->rescanMarks[area->number] = 1;
  if (!list->file) return 1;
  int ok = TextPrintf(list->file, "%-12s %s\n", name, tic->desc);
  if (config->longDesc) ok &= WriteLongDesc(list->file, config, tic);
  if (ok) return 1;
  WriteLog(log, 1, "ERROR writing '%s': %s", list->path, LastErrorText());
  return 0;
}

int CloseFilesBbs(Log* log, FilesBbs* list) {
  int closed = TextClose(list->file);
  list->file = nullptr;
  if (closed) return 1;
  WriteLog(log, 1, "ERROR writing '%s': %s", list->path, LastErrorText());
  return 0;
}

void AppendNewFile(const ConfigSettings* config, const TicInfo* tic, const char* onDisk) {
  if (!config->newfileslist[0]) return;
  TextFile* list = TextOpen(config->newfileslist, "a");
  if (!list) return;  // skipped without a log line, as the sysop's list is optional
  TextPrintf(list, "%s\n", onDisk);
  if (config->longDesc) WriteLongDesc(list, config, tic);
  TextClose(list);
}
