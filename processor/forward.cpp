// Forwarding to links: the received TIC file is copied line by line into a new
// outbound TIC file with this system's From, To, Created, Pw, Path and Seenby
// lines, then the file and the TIC file are attached to netmail for the node.
#include "processor/forward.h"

#include <bitset>
#include <cstdio>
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

constexpr int32_t kTicNameBound = 0xFFFFF;
constexpr int32_t kNameJumps = 64;

// The outbound TIC numbers of one outbound directory known to be taken.
struct TicNamesTaken {
  std::string dir;
  std::bitset<kTicNameBound> numbers;
};

TicNamesTaken* TakenNamesOf(const char* dir) {
  static TicNamesTaken taken;  // 128 KiB, however full the outbound
  if (taken.dir != dir) {
    taken.dir = dir;
    taken.numbers.reset();
  }
  return &taken;
}

struct Rewrite {
  const AreaLink* node;
  const char* akaText;
  const char* nodeText;
  const std::string* seenby;  // the area's Seenby lines
  bool afterPath;
  bool afterSeenby;
};

void WriteOwnPath(TextFile* out, const Rewrite* r) {
  char date[kDateTextSize];
  TextPrintf(out, "Path %s %ld %s Zovek %s\n", r->akaText, static_cast<long>(NowSeconds()),
             FormatMsgDate(date), cfg.version);
}

// One cleaned line of the received TIC file: the own Path line goes after the
// last Path line, the area's Seenby lines after the last Seenby line.
void RewriteLine(TextFile* out, const char* line, Rewrite* r) {
  if (!CompareNoCaseN(line, "Path", 4)) {
    r->afterPath = true;
  } else if (r->afterPath) {
    r->afterPath = false;
    WriteOwnPath(out, r);
  }
  if (!CompareNoCaseN(line, "Seenby", 6)) {
    r->afterSeenby = true;
  } else if (r->afterSeenby) {
    r->afterSeenby = false;
    TextWrite(out, r->seenby->c_str());
  }
  if (!CompareNoCaseN(line, "from", 4)) {
    TextPrintf(out, "From %s\n", r->akaText);
  } else if (!CompareNoCaseN(line, "to", 2)) {
    TextPrintf(out, "To %s\n", r->nodeText);
  } else if (!CompareNoCaseN(line, "created", 7)) {
    TextPrintf(out, "Created by Zovek %s %s\n", cfg.version, kCopyrightNotice);
  } else if (!CompareNoCaseN(line, "pw", 2)) {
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
// area; 0 when it cannot be opened.
int ReadReceivedLines(const char* path, std::vector<std::string>* lines) {
  TextFile* in = TextOpen(path, "r");
  if (!in) return 0;
  char buf[kTicLineMax + 1];
  while (const char* line = ReadTicLine(in, buf)) lines->emplace_back(line);
  TextClose(in);  // harmless when it fails: the file was only read
  return 1;
}

// ForwardToNode over the lines read before; none when the file could not be read.
int ForwardLines(TicInfo* tic, const AreaLink* node, const AreaEntry* area,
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
  TextFile* out = MakeOutboundTicName(outPath, sizeof outPath);
  WriteLog(1, "Forward from %s to %s (%s)", akaText, nodeText, outPath);
  if (!out) {
    WriteLog(1, "ERROR: Forward failed - cannot open [w] '%s'", outPath);
    return 0;
  }
  Rewrite rewrite{node, akaText, nodeText, &seenby, false, false};
  if (!CopyRewritten(*lines, out, &rewrite)) {
    WriteLog(1, "ERROR: Forward failed - cannot write '%s'", outPath);
  } else {
    const char* failed = AttachFileAndTic(tic->finalPath, outPath, area, node);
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

int ForwardToNode(TicInfo* tic, const AreaLink* node, const AreaEntry* area) {
  std::vector<std::string> lines;
  int readable = CompareAddress(&node->address, &tic->from) == 0 ||
                 ReadReceivedLines(tic->ticPath, &lines);
  return ForwardLines(tic, node, area, readable ? &lines : nullptr, SeenbyLines(area));
}

void ForwardToNodes(TicInfo* tic, const AreaEntry* area) {
  std::vector<std::string> lines;
  int readable = ReadReceivedLines(tic->ticPath, &lines);
  std::string seenby = SeenbyLines(area);
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    if (!(node->flags & NODE_NO_FILES)) ForwardLines(tic, node, area, readable ? &lines : nullptr, seenby);
  }
}

TextFile* MakeOutboundTicName(char* path, size_t size) {
  CopyBounded(path, cfg.outfiles, size);
  // The generator yields only 10,000 different numbers, fewer than a hub's
  // outbound holds. A taken name moves on by a fresh draw (the sums reach every
  // number, so runs of taken names do not grow), and after kNameJumps taken
  // names by one, so that every free name below the bound is found. The
  // exclusive create is the test of a name: ZovekHatch writes into the same
  // directory, so a name seen free could be taken before the create anyway.
  // Names this run created or found taken are passed over without asking the
  // disk: with 100,000 files in the outbound most draws meet one of them.
  TicNamesTaken* taken = TakenNamesOf(cfg.outfiles);
  int32_t number = RandomBelow(kTicNameBound);
  for (int32_t tries = 0; tries < kTicNameBound; tries++) {
    if (!taken->numbers.test(static_cast<size_t>(number))) {
      char name[16];
      snprintf(name, sizeof name, "ZV%06lX.TIC", static_cast<unsigned long>(number));
      if (!JoinPathInto(path, size, cfg.outfiles, name)) return nullptr;
      TextFile* out = TextOpen(path, "x");
      if (out || FileSize(path) == -1) {
        if (out) taken->numbers.set(static_cast<size_t>(number));
        return out;
      }
      taken->numbers.set(static_cast<size_t>(number));
    }
    int32_t jump = tries < kNameJumps ? RandomBelow(kTicNameBound) : 0;
    number = static_cast<int32_t>((int64_t{number} + 1 + jump) % kTicNameBound);
  }
  return nullptr;
}
