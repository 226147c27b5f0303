// Files a mailer renamed: a received file saved under another name because
// its own was taken in the inbound (binkd's "file.ext.1", "file.ex0", or
// digits in place of the last letters of the name), found again for the TIC
// file that names it by the name, the size and the CRC-32.
#pragma once

#include "model/tic.h"
#include "processor/inbound.h"
#include "toolbox/log.h"

// 1 when candidate is one of the renamed forms of name (ASCII case ignored):
// name and "." and digits; or name with its last characters (one or more) of
// the extension, or of the part before the extension, replaced by digits.
// 0 for name itself and for every other name.
int IsRenamedForm(const char* candidate, const char* name);

// The file of tic is missing from infiles: a file there of a renamed form of
// its name, whose size is the Size line's (when tic tells one) and whose
// CRC-32 is tic's, that no other TIC file of the inbound names, is renamed
// to sourcePath (logged, naming both). 1 when one was taken; 0 when none is
// there or it could not be renamed (logged).
int TakeRenamedFile(Log* log, InboundPass* pass, const TicInfo* tic, const char* infiles, const char* sourcePath);
