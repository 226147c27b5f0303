// The area manager's look at the netmail directory: which messages may be
// requests, in the order they were written, and which requests a stored
// reply answered already (a run that ended before it deleted them).
#pragma once

#include <string>
#include <vector>

#include "model/config.h"
#include "processor/areamgr.h"
#include "toolbox/log.h"

// The control line of a reply that names the request it answers (its file
// name and the CRC-32 of its bytes): a run killed after the reply was stored
// but before the request was deleted finds it and answers the request no
// second time.
constexpr const char* kAnswersKludge = "\x01ZVREQUEST: ";

// One pass over the headers of the netmail directory: the requests named by
// stored replies go into amgr->answeredBefore, and the names of the messages
// that may be requests (to an area-manager name, or with a header that could
// not be read, which ProcessAreaRequest then logs) into candidates (unless
// nullptr). The number of messages, or -1 when the directory cannot be read.
long ScanNetmail(Log* log, const ConfigSettings* config, AreaManagerRun* amgr, std::vector<std::string>* candidates);
// The "name crc" that a reply's control line holds for the request at path.
std::string RequestKey(const char* fileName, const char* path);
// Requests in the order their senders wrote them, the order of their message
// numbers: a %RESUME written after a %PAUSE must be answered after it. A name
// that is no number ("x.msg") comes after the numbered ones, by its name.
void SortByMessageNumber(std::vector<std::string>* names);
// 1 when name is one of the eight area-manager names (ASCII case ignored), else 0.
int IsAreaManagerName(const char* name);
