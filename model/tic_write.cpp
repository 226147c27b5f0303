// The TIC files this system writes: a hatch's lines, the forward rewritten
// line by line from a received TIC file, and the Seenby lines both carry.
#include "model/tic_write.h"

#include <cstdio>
#include <string>
#include <vector>

#include "toolbox/address.h"
#include "toolbox/date.h"
#include "toolbox/list.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// What the rewrite has written so far: the one File line, and a Pw line.
struct Written {
  bool file = false;
  bool pw = false;
};

void WriteOwnPath(TextFile* out, const TicRewrite* r) {
  char date[kDateTextSize];
  TextPrintf(out, "Path %s %ld %s Zovek %s\n", r->akaText, static_cast<long>(NowSeconds()),
             FormatMsgDate(date), kVersionText);
}

// The text of line after its first two words (the keyword and its value),
// the blank before it included.
const char* AfterValue(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') p++;
  for (int word = 0; word < 2; word++) {
    while (*p && *p != ' ' && *p != '\t') p++;
    if (word == 0) {
      while (*p == ' ' || *p == '\t') p++;
    }
  }
  return p;
}

// One line of a hatch TIC file written for another node of the area: the
// hatch's one Path line is ours, as are its Origin and From.
void RewriteHatchLine(TextFile* out, const char* line, const TicRewrite* r) {
  if (IsTicKeyword(line, "Origin") || IsTicKeyword(line, "From") || IsTicKeyword(line, "Path")) {
    char keyword[1][256];
    SplitTokens(line, keyword, 1, nullptr);
    TextPrintf(out, "%s %s%s\n", keyword[0], r->akaText, AfterValue(line));
  } else if (IsTicKeyword(line, "To")) {
    TextPrintf(out, "To %s\n", r->nodeText);
  } else if (IsTicKeyword(line, "Pw")) {
    TextPrintf(out, "Pw %s\n", r->node->password);
  } else {
    TextPrintf(out, "%s\n", line);
  }
}

// One cleaned line of the received TIC file, its keywords found as the TIC
// reader finds them, so that the Pw line it read the sender's password from
// is the one replaced here.
void RewriteLine(TextFile* out, const char* line, const TicRewrite* r, Written* w) {
  if (IsTicKeyword(line, "File")) {
    // A received TIC file may name more than one file: the node is sent one,
    // and its TIC file must name only that one.
    if (!w->file) TextPrintf(out, "File %s\n", r->file);
    w->file = true;
  } else if (IsTicKeyword(line, "From")) {
    TextPrintf(out, "From %s\n", r->akaText);
  } else if (IsTicKeyword(line, "To")) {
    TextPrintf(out, "To %s\n", r->nodeText);
  } else if (IsTicKeyword(line, "Created")) {
    TextPrintf(out, "Created by Zovek %s %s\n", kVersionText, kCopyrightNotice);
  } else if (IsTicKeyword(line, "Pw")) {
    TextPrintf(out, "Pw %s\n", r->node->password);
    w->pw = true;
  } else if (IsTicKeyword(line, "Magic")) {
    // A magic name is the sender's to serve: a downlink asking this system
    // for it would get nothing, so the line goes no further.
  } else {
    TextWrite(out, line);
    TextWrite(out, "\n");
  }
}

// Index of the last line of lines with keyword, or lines.size() when none has it.
size_t LastLineOf(const std::vector<std::string>& lines, const char* keyword) {
  for (size_t i = lines.size(); i-- > 0;) {
    if (IsTicKeyword(lines[i].c_str(), keyword)) return i;
  }
  return lines.size();
}

// The received lines in their order, the own Path line after the last Path
// line and the area's Seenby lines after the last Seenby line. Keywords come
// in any order, so whatever has no line to follow goes at the end: the Path
// line, the Seenby lines and, for a node with a password, its Pw line.
void WriteReceivedLines(const std::vector<std::string>& lines, TextFile* out, const TicRewrite* r) {
  Written w;
  size_t lastPath = LastLineOf(lines, "Path");
  size_t lastSeenby = LastLineOf(lines, "Seenby");
  for (size_t i = 0; i < lines.size(); i++) {
    RewriteLine(out, lines[i].c_str(), r, &w);
    if (i == lastPath) WriteOwnPath(out, r);
    if (i == lastSeenby) {
      TextWrite(out, r->seenby->c_str());
      TextWrite(out, r->ownSeenby);
    }
  }
  if (lastPath == lines.size()) WriteOwnPath(out, r);
  if (lastSeenby == lines.size()) {
    TextWrite(out, r->seenby->c_str());
    TextWrite(out, r->ownSeenby);
  }
  if (!w.pw && r->node->password[0]) TextPrintf(out, "Pw %s\n", r->node->password);
}

}  // namespace

std::vector<std::string> HatchTicLines(const TicInfo* tic, const AreaLink* node,
                                       const AreaEntry* area, const char* origin,
                                       const char* destination) {
  std::vector<std::string> lines = {
      Formatted("Area %s", tic->area),
      Formatted("Origin %s", origin),
      Formatted("From %s", origin),
      Formatted("To %s", destination),
      Formatted("File %s", tic->file),
      Formatted("Size %ld", tic->size),
      Formatted("Desc %s", tic->desc),
      Formatted("CRC %08lx", static_cast<unsigned long>(tic->crc)),
      Formatted("Created by Zovek V%d.%02d %s", kVersionMajor, kVersionMinor, kCopyrightNotice),
      Formatted("Path %s Zovek V%d.%02d ", origin, kVersionMajor, kVersionMinor)};
  std::string seenby = SeenbyLines(area);
  for (size_t at = 0, end; (end = seenby.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(seenby.substr(at, end - at));
  }
  lines.push_back(Formatted("Pw %s", node->password));
  return lines;
}

std::string SeenbyLines(const AreaEntry* area) {
  std::string text;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    char address[kAddressTextSize];
    FormatAddress(&node->address, address);
    text += "Seenby ";
    text += address;
    text += '\n';
  }
  return text;
}

std::string OwnSeenbyLine(const ConfigSettings* config, const FidoAddress* address) {
  const LinkEntry* link = FindLink(config, address);
  if (!link || !link->akaSet) return "";
  char text[kAddressTextSize];
  FormatAddress(&link->aka, text);
  return std::string("Seenby ") + text + "\n";
}

int WriteRewrittenTic(TextFile* out, const std::vector<std::string>& lines, const TicRewrite* r) {
  if (r->hatch) {
    size_t lastSeenby = LastLineOf(lines, "Seenby");
    for (size_t i = 0; i < lines.size(); i++) {
      RewriteHatchLine(out, lines[i].c_str(), r);
      if (i == lastSeenby) TextWrite(out, r->ownSeenby);
    }
  } else {
    WriteReceivedLines(lines, out, r);
  }
  return TextClose(out);
}

