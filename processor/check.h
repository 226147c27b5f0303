// zovek check: zovek.cfg read line by line with the one reader, and every
// setting tried against the system the way a run would use it, so that a
// mistake shows before a run works in the wrong place.
#pragma once

#include <string>
#include <vector>

#include "model/config_read.h"
#include "toolbox/log.h"

// Every problem of the configuration at path, in line order (line 0: the file
// as a whole, or a setting that is missing): what the reader could not take,
// duplicate area tags and node lines, directories that are unset, missing or
// not writable, an OUTFILES shared with another directory, report, logo and
// new-files list files that cannot be written or read, and wcfile missing
// from PATH while WILDCAT is set. An unreadable file is one problem.
// With notes, what is no mistake but changes what a run does is added there,
// one line each (a hub without WILDCAT updates no BBS database).
std::vector<ConfigProblem> FindConfigProblems(Log* log, const char* path,
                                              std::vector<std::string>* notes = nullptr);
