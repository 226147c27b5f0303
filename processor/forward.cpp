// Forwarding to links: the received TIC file is copied line by line into a new
// outbound TIC file with this system's From, To, Created, Pw, Path and Seenby
// lines, then the file and the TIC file are attached to netmail for the node.
#include "processor/forward.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/status.h"
#include "netmail/sendfile.h"
#include "toolbox/date.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

struct Rewrite {
  const AreaLink* node;
  const char* file;  // the file sent: the one File line of the outbound TIC file
  const char* akaText;
  const char* nodeText;
  const std::string* seenby;  // the area's Seenby lines
  bool afterPath;
  bool afterSeenby;
  bool fileWritten;
};

void WriteOwnPath(TextFile* out, const Rewrite* r) {
  char date[kDateTextSize];
  TextPrintf(out, "Path %s %ld %s Zovek %s\n", r->akaText, static_cast<long>(NowSeconds()),
             FormatMsgDate(date), kVersionText);
}

// One cleaned line of the received TIC file: the own Path line goes after the
// last Path line, the area's Seenby lines after the last Seenby line.
void RewriteLine(TextFile* out, const char* line, Rewrite* r) {
  if (IsTicKeyword(line, "Path")) {
    r->afterPath = true;
  } else if (r->afterPath) {
    r->afterPath = false;
    WriteOwnPath(out, r);
  }
  if (IsTicKeyword(line, "Seenby")) {
    r->afterSeenby = true;
  } else if (r->afterSeenby) {
    r->afterSeenby = false;
    TextWrite(out, r->seenby->c_str());
  }
  // The keywords as the TIC reader takes them, so that the Pw line it read
  // the sender's password from is the one replaced here.
  if (IsTicKeyword(line, "File")) {
    // A received TIC file may name more than one file: the node is sent one,
    // and its TIC file must name only that one.
    if (!r->fileWritten) TextPrintf(out, "File %s\n", r->file);
    r->fileWritten = true;
  } else if (IsTicKeyword(line, "From")) {
    TextPrintf(out, "From %s\n", r->akaText);
  } else if (IsTicKeyword(line, "To")) {
    TextPrintf(out, "To %s\n", r->nodeText);
  } else if (IsTicKeyword(line, "Created")) {
    TextPrintf(out, "Created by Zovek %s %s\n", kVersionText, kCopyrightNotice);
  } else if (IsTicKeyword(line, "Pw")) {
    TextPrintf(out, "Pw %s\n", r->node->password);
  } else {
    TextWrite(out, line);
    TextWrite(out, "\n");
  }
}

// 1 when the whole outbound TIC file reached the disk's cache and was closed.
int CopyRewritten(const std::vector<std::string>& lines, TextFile* out, Rewrite* r) {
  for (const std::string& line : lines) RewriteLine(out, line.c_str(), r);
  return TextClose(out);
}

// The cleaned lines of the received TIC file, read once for every node of the
// area; 0 when it cannot be opened or read to its end.
int ReadReceivedLines(const char* path, std::vector<std::string>* lines) {
  TextFile* in = OpenReceivedTic(path);
  if (!in) return 0;
  char buf[kTicLineMax + 1];
  size_t bytes = 0;
  const char* line;
  // The file was measured when it was opened; one that grows beyond a TIC
  // file's size since is not held line by line.
  while ((line = ReadTicLine(in, buf)) && bytes <= static_cast<size_t>(kTicFileMax)) {
    lines->emplace_back(line);
    bytes += lines->back().size() + 2;
  }
  if (line) WriteLog(1, "ERROR: TIC file '%s' grew beyond %ld bytes while read", path, kTicFileMax);
  // A TIC file read in part would go out without its later lines.
  int whole = !TextFailed(in) && !line;
  if (!whole) WriteLog(1, "ERROR reading '%s': %s", path, LastErrorText());
  TextClose(in);  // harmless when it fails: the file was only read
  return whole;
}

// Forwards the file of tic, at fileOnDisk (its final path as it is on disk;
// none when it could not be looked up), to node over the lines of its TIC file read before (none when it could not
// be read). 1 when the outbound TIC file and the attaches were written; 0
// with a log line, and no outbound TIC file left.
int ForwardLines(const ConfigSettings* config, RunState* run, const TicInfo* tic,
                 const char* fileOnDisk, const AreaLink* node, const AreaEntry* area,
                 const std::vector<std::string>* lines, const std::string& seenby) {
  char akaText[kAddressTextSize];
  char nodeText[kAddressTextSize];
  FormatAddress(&area->aka, akaText);
  FormatAddress(&node->address, nodeText);
  ShowBusy();
  if (CompareAddress(&node->address, &tic->from) == 0) {
    WriteLog(3, "DEBUG: Linked node %s has already seen this file", nodeText);
    return 0;
  }
  if (!lines) {
    WriteLog(1, "ERROR: Forward failed - cannot open [r] '%s'", tic->ticPath);
    return 0;
  }
  char outPath[kPathMax];
  TextFile* out =
      MakeOutboundTicName(&run->ticNames, &kForwardTicNames, config->outfiles, outPath, sizeof outPath);
  WriteLog(1, "Forward from %s to %s (%s)", akaText, nodeText, outPath);
  if (!out) {
    WriteLog(1, "ERROR: Forward failed - cannot open [w] '%s': %s", outPath, LastErrorText());
    return 0;
  }
  Rewrite rewrite{node, tic->file, akaText, nodeText, &seenby, false, false, false};
  if (!CopyRewritten(*lines, out, &rewrite)) {
    WriteLog(1, "ERROR: Forward failed - cannot write '%s': %s", outPath, LastErrorText());
  } else {
    const char* failed =
        fileOnDisk ? AttachFileAndTic(&run->route, fileOnDisk, outPath, area, node, true)
                   : AttachFileAndTic(&run->route, tic->finalPath, outPath, area, node);
    if (!failed) {
      ShowStatus(STATUS_OUT);
      return 1;
    }
    WriteLog(1, "ERROR: Forward failed - cannot send file '%s'", failed);
  }
  PathDelete(outPath);
  return 0;
}

}  // namespace

void ForwardToNodes(const ConfigSettings* config, RunState* run, const TicInfo* tic,
                    const AreaEntry* area) {
  std::vector<std::string> lines;
  int readable = ReadReceivedLines(tic->ticPath, &lines);
  std::string seenby = SeenbyLines(area);
  // Looked up once for all nodes; one that does not fit fails each attach.
  char host[kPathMax];
  const char* fileOnDisk = PathToHost(tic->finalPath, host, sizeof host) ? host : nullptr;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (!(node->flags & NODE_NO_FILES)) {
      if (!ForwardLines(config, run, tic, fileOnDisk, node, area, readable ? &lines : nullptr,
                        seenby) &&
          CompareAddress(&node->address, &tic->from) != 0) {
        run->forwardsFailed++;
      }
    }
  }
}
