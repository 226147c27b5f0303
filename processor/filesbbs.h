// The file lists a TIC run writes for the BBS: files.bbs in the Wildcat!
// home, written anew by every run with a line for each file it imported (the
// list WCFILE reads), the BBS areas those files went to, marked for WCFILE,
// and the new-files list, which takes the same lines appended.
#pragma once

#include <cstdint>

#include "model/config.h"
#include "model/tic.h"
#include "platform/platform.h"
#include "toolbox/log.h"

// Wildcat! area numbers that can be marked for WCFILE.
constexpr int kRescanMarks = 4096;

// files.bbs while a run writes it, and the areas of its lines.
struct FilesBbs {
  char path[kPathMax] = "";
  TextFile* file = nullptr;  // open from OpenFilesBbs to CloseFilesBbs
  uint8_t rescanMarks[kRescanMarks] = {};
};

// Opens files.bbs of config->wildcat anew; 0 with an ERROR line when it
// cannot be.
int OpenFilesBbs(Log* log, const ConfigSettings* config, FilesBbs* list);

// The line of the file of tic, named name, with its LDesc lines when
// config->longDesc; area marked for WCFILE (numbers below kRescanMarks). 0
// when the line could not be written (an ERROR line); nothing is written
// while list is not open.
int AddToFilesBbs(Log* log, const ConfigSettings* config, FilesBbs* list, const TicInfo* tic, const AreaEntry* area,
                  const char* name);

// Closes files.bbs; 0 with an ERROR line when what it holds could not be
// written.
int CloseFilesBbs(Log* log, FilesBbs* list);

// Appends the line of the file of tic at onDisk, with its LDesc lines when
// config->longDesc, to config->newfileslist when there is one; a list that
// cannot be opened is skipped without a log line, as it is optional.
void AppendNewFile(const ConfigSettings* config, const TicInfo* tic, const char* onDisk);
