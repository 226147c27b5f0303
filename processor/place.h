// Placing the file of a received TIC file: the three paths it takes, from the
// inbound to the area's directory and, for a passthrough or COPY area, on to
// the outbound, and the copy and move that put it there.
#pragma once

#include "model/config.h"
#include "model/tic.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"

// Where the file of one TIC file goes.
struct FilePlacement {
  char sourcePath[kPathMax];  // in the inbound, as received
  char importPath[kPathMax];  // the area's directory; the outbound for a passthrough area
  char finalPath[kPathMax];   // the outbound for a passthrough or COPY area; else importPath
};

// The paths of the file named file in area by the kind of area into place;
// 0 when one of them does not fit.
int PlanPlacement(const ConfigSettings* config, const AreaEntry* area, const char* file,
                  FilePlacement* place);

// Puts the file of tic at place->sourcePath to place->importPath (a copy,
// when it differs from finalPath) and moves it to place->finalPath. 1 when it
// lies at both places, with placed telling its path on disk at finalPath and
// whether it replaced an ordinary file at importPath; 0 with an ERROR line,
// the file still at sourcePath (and, when only the move failed, also at
// importPath).
int PlaceFile(Log* log, const TicInfo* tic, const FilePlacement* place, MovePlace* placed);

// place->importPath as it is on disk into out (kPathMax bytes): the name of a
// file it was placed over, in that file's case, and a DOS-form directory in
// its Linux form, which programs and the BBS can open.
void ImportedOnDisk(const FilePlacement* place, const MovePlace* placed, char* out);
