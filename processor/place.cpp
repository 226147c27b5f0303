// The placing of a received file: a copy into the area's directory when the
// file goes on to the outbound, then the move out of the inbound.
#include "processor/place.h"

#include <cstring>

#include "display/status.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Logs that the copy or move to path failed, with its cause: the system's, or
// that the file is empty (such a file is never placed).
void LogPlaceFailure(Log* log, const char* what, const TicInfo* tic, const char* path) {
  const char* cause = tic->size == 0 ? "File is empty" : LastErrorText();
  WriteLog(log, 1, "ERROR: %s to '%s' failed%s%s", what, path, cause[0] ? ": " : "", cause);
}

}  // namespace

int PlanPlacement(const ConfigSettings* config, const AreaEntry* area, const char* file,
                  FilePlacement* place) {
  const char* importDir = (area->flags & AREA_PASSTHROUGH) ? config->outfiles : area->directory;
  const char* finalDir =
      (area->flags & (AREA_PASSTHROUGH | AREA_COPY)) ? config->outfiles : area->directory;
  return JoinPathInto(place->sourcePath, sizeof place->sourcePath, config->infiles, file) &&
         JoinPathInto(place->importPath, sizeof place->importPath, importDir, file) &&
         JoinPathInto(place->finalPath, sizeof place->finalPath, finalDir, file);
}

int PlaceFile(Log* log, const TicInfo* tic, const FilePlacement* place, MovePlace* placed) {
  bool copies = strcmp(place->importPath, place->finalPath) != 0;
  // The move tells what it replaced; the copy is asked before.
  int copyReplaces = copies && FileSize(place->importPath) != -1;
  if (copies) {
    ShowStatus(STATUS_PATH, place->importPath);
    WriteLog(log, 3, "Copying to '%s'", place->importPath);
    // The file leaves the inbound next: a power loss must not take the copy.
    if (!CopyFile(place->sourcePath, place->importPath, COPY_RECEIVED | COPY_SYNC)) {
      LogPlaceFailure(log, "Copy", tic, place->importPath);
      return 0;
    }
  }
  // MoveFile refuses a move onto the same file (an area directory that is the
  // inbound directory), so the only copy is never deleted.
  ShowStatus(STATUS_PATH, place->finalPath);
  WriteLog(log, 3, "Moving to '%s'", place->finalPath);
  if (!MoveFile(place->sourcePath, place->finalPath, COPY_RECEIVED, placed)) {
    LogPlaceFailure(log, "Move", tic, place->finalPath);
    return 0;
  }
  if (copies) placed->replaced = copyReplaces;
  WriteLog(log, 2, "Placed as '%s'", place->importPath);
  return 1;
}

void ImportedOnDisk(const FilePlacement* place, const MovePlace* placed, char* out) {
  if (strcmp(place->importPath, place->finalPath) == 0 && placed->host[0]) {
    CopyBounded(out, placed->host, kPathMax);
  } else if (!PathToHost(place->importPath, out, kPathMax)) {
    CopyBounded(out, place->importPath, kPathMax);
  }
}
