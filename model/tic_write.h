// The TIC files this system writes for one node of an area, beside the one
// reader (model/tic.h): the lines of a hatch, the forward rewritten from the
// cleaned lines of a received (or hatched) TIC file, and the Seenby lines of
// the area that both carry. Where the file goes and under what name is the
// caller's.
#pragma once

#include <string>
#include <vector>

#include "model/config.h"
#include "model/tic.h"
#include "platform/platform.h"

// The lines "Seenby %s" of every node entry of area in list order, nodes marked
// "&" included, each ending in '\n': the same for every node the file goes to.
std::string SeenbyLines(const AreaEntry* area);
// "Seenby %s\n" with the address the node at address knows us by when its
// LINK names one (AKA under it), for that node's TIC files beside the area's
// Seenby lines: it may know no other address of ours. "" otherwise.
std::string OwnSeenbyLine(const ConfigSettings* config, const FidoAddress* address);

// The lines of a hatch TIC file of tic (area, file, size, desc and crc
// filled) from origin to node at destination (address texts): Area, Origin,
// From, To, File, Size, Desc, CRC, Created, Path, the Seenby lines of area
// one each, and Pw.
std::vector<std::string> HatchTicLines(const TicInfo* tic, const AreaLink* node, const AreaEntry* area,
                                       const char* origin, const char* destination);

// One node's TIC file made from the lines of another; the caller owns all.
struct TicRewrite {
  const AreaLink* node;
  const char* file;  // the file sent: the one File line of the outbound TIC file
  const char* akaText;        // our address the node gets the file from
  const char* nodeText;       // the node's address
  const std::string* seenby;  // the area's Seenby lines
  bool hatch;                 // lines of a hatch TIC file: only our address, To and Pw are the node's
  const char* ownSeenby = "";  // OwnSeenbyLine of the node, after the Seenby lines
};
// Writes lines rewritten for r's node into out and closes it. A received TIC
// file keeps its lines in order, keywords found as the TIC reader finds
// them: File (one only, naming r->file), From, To, Created and Pw replaced
// by ours, Magic left out, our Path line after the last Path line and the
// Seenby lines after the last Seenby line (at the end where there is none),
// and the node's Pw line at the end where none was replaced. A hatch's lines
// get only our address for the node (in Origin, From and our Path line),
// its To and Pw. Both get r->ownSeenby after their last Seenby line. 1 when
// the whole file reached the disk's cache and was closed.
int WriteRewrittenTic(TextFile* out, const std::vector<std::string>& lines, const TicRewrite* r);
