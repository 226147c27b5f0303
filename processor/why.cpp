// zovek why: the log read line by line on the texts the processor, the
// forwards and the hatch write (inbound.cpp, forward.cpp, netmail's
// sendfile.cpp, route and filebox.cpp), then the journal's waiting forwards.
#include "processor/why.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/journal.h"
#include "platform/platform.h"
#include "toolbox/date.h"
#include "toolbox/exitstatus.h"
#include "toolbox/log.h"

namespace {

// A line: the date text (kDateTextSize - 1 characters), two blanks, the message.
constexpr size_t kDateLength = kDateTextSize - 1;
constexpr size_t kMessageStart = kDateLength + 2;
// Longer lines are no lines of this log (which cuts its lines far shorter):
// they are passed over, so that a damaged log costs no memory.
constexpr size_t kLineMax = 4096;
constexpr size_t kBlock = 256 * 1024;

using Text = std::string_view;

bool Take(Text* text, Text prefix) {
  if (text->substr(0, prefix.size()) != prefix) return false;
  text->remove_prefix(prefix.size());
  return true;
}

// The text of *text up to separator, *text then past it; false when there is none.
bool TakeUntil(Text* text, Text separator, Text* part) {
  size_t at = text->find(separator);
  if (at == Text::npos) return false;
  *part = text->substr(0, at);
  text->remove_prefix(at + separator.size());
  return true;
}

// The text between a message's prefix and its last quote ("Placed as '...'").
bool TakeQuoted(Text message, Text prefix, Text* quoted) {
  if (!Take(&message, prefix)) return false;
  size_t end = message.rfind('\'');
  if (end == Text::npos) return false;
  *quoted = message.substr(0, end);
  return true;
}

bool SameName(Text a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

Text BaseName(Text path) {
  size_t slash = path.find_last_of("/\\");
  return slash == Text::npos ? path : path.substr(slash + 1);
}

FidoAddress AddressOf(Text text) {
  char buf[64];
  size_t n = text.size() < sizeof buf - 1 ? text.size() : sizeof buf - 1;
  memcpy(buf, text.data(), n);
  buf[n] = '\0';
  FidoAddress address;
  ParseAddress(buf, &address);
  return address;
}

std::string Str(Text text) { return std::string(text); }

WhyArrival* Current(WhyReading* r) { return r->current >= 0 ? &r->arrivals[r->current] : nullptr; }

// A new arrival of the file, the current one from now on.
WhyArrival* StartArrival(WhyReading* r, Text when) {
  r->arrivals.emplace_back();
  r->current = static_cast<int>(r->arrivals.size()) - 1;
  r->open = -1;
  r->lastError.clear();
  WhyArrival* a = &r->arrivals.back();
  a->when = r->inTic ? r->ticWhen : Str(when);
  a->file = r->file;
  if (r->inTic) a->ticPath = r->ticPath;
  return a;
}

// The arrival of a TIC file's line that names the file; a line of an older
// log without the TIC file's first line starts it.
WhyArrival* ArrivalOfTic(WhyReading* r, Text when) {
  WhyArrival* a = Current(r);
  return a ? a : StartArrival(r, when);
}

void AddEvent(WhyReading* r, Text node, std::string text, bool open) {
  WhyArrival* a = Current(r);
  WhyEvent event;
  event.hasNode = true;
  event.node = AddressOf(node);
  event.text = std::move(text);
  a->events.push_back(std::move(event));
  r->open = open ? static_cast<int>(a->events.size()) - 1 : -1;
  if (open) r->lastError.clear();  // a cause from here on is this forward's
}

// The arrival a later line about the forward to node belongs to: the last
// one that made a forward to it, else the last one not refused (of area,
// when given); -1 when there is none.
int ForwardedArrival(const WhyReading* r, Text node, Text area) {
  FidoAddress address = AddressOf(node);
  for (size_t i = r->arrivals.size(); i-- > 0;) {
    for (const WhyEvent& e : r->arrivals[i].events) {
      if (e.hasNode && CompareAddress(&e.node, &address) == 0 && e.text.rfind("not forwarded", 0) != 0) {
        return static_cast<int>(i);
      }
    }
  }
  for (size_t i = r->arrivals.size(); i-- > 0;) {
    const WhyArrival& a = r->arrivals[i];
    if (a.refused.empty() && (area.empty() || SameName(area, a.area))) return static_cast<int>(i);
  }
  return -1;
}

// The lines that name the file; true when the line was one of them.
bool TakeNamingLine(WhyReading* r, Text when, Text m) {
  Text name;
  Text rest = m;
  if (Take(&rest, "TIC file for '") && TakeUntil(&rest, "' in area ", &name)) {
    if (!r->inTic || !SameName(name, r->file)) return true;
    WhyArrival* a = StartArrival(r, when);
    a->file = Str(name);
    Text area;
    if (TakeUntil(&rest, " from ", &area)) {
      a->area = Str(area);
      a->from = Str(rest);
    }
    return true;
  }
  rest = m;
  if (Take(&rest, "File: ") && TakeUntil(&rest, " (", &name)) {
    if (!SameName(name, r->file)) return true;
    WhyArrival* a = ArrivalOfTic(r, when);
    a->file = Str(name);
    Text size, area;
    if (TakeUntil(&rest, " bytes) in area ", &size) && TakeUntil(&rest, ", from ", &area)) {
      a->size = Str(size);
      a->area = Str(area);
      a->from = Str(rest);
    }
    return true;
  }
  rest = m;
  if (Take(&rest, "Duplicate file '") && TakeUntil(&rest, "' in area ", &name)) {
    if (!SameName(name, r->file)) return true;
    WhyArrival* a = ArrivalOfTic(r, when);
    a->file = Str(name);
    Text area;
    if (TakeUntil(&rest, " from ", &area)) {
      a->area = Str(area);
      a->from = Str(rest);
    }
    a->refused = "a duplicate";
    return true;
  }
  rest = m;
  if (Take(&rest, "Hatching '") && TakeUntil(&rest, "' in area ", &name)) {
    if (!SameName(name, r->file)) return true;
    r->inTic = false;
    WhyArrival* a = StartArrival(r, when);
    a->file = Str(name);
    a->hatched = true;
    a->area = Str(rest);
    return true;
  }
  // The forwards a later run made again from the journal: of the last arrival.
  rest = m;
  Text node;
  if (Take(&rest, "Retrying forward of '") && TakeUntil(&rest, "' to ", &name)) {
    if (!SameName(name, r->file)) return true;
    r->inTic = false;
    r->current = ForwardedArrival(r, rest, "");
    if (r->current >= 0) AddEvent(r, rest, "tried again " + Str(when), true);
    return true;
  }
  rest = m;
  if (Take(&rest, "Forward of '") && TakeUntil(&rest, "' ", &name)) {
    if (!SameName(name, r->file)) return true;
    if (Take(&rest, "to ") && (TakeUntil(&rest, " done on retry", &node) || TakeUntil(&rest, " dropped: ", &node))) {
      r->current = ForwardedArrival(r, node, "");
      bool done = rest.empty();
      if (r->current >= 0) AddEvent(r, node, done ? "forwarded on retry " + Str(when) : "dropped " + Str(when) + ": " + Str(rest), false);
    } else if (Take(&rest, "dropped: ") && !r->arrivals.empty()) {
      r->arrivals.back().notes.push_back("every forward dropped " + Str(when) + ": " + Str(rest));
    }
    r->current = -1;
    return true;
  }
  // A file missing or late is named by its path in the inbound only.
  Text path;
  if (r->inTic && r->current < 0 &&
      (TakeQuoted(m, "File '", &path) || TakeQuoted(m, "ERROR: File '", &path)) &&
      SameName(BaseName(path), r->file)) {
    WhyArrival* a = StartArrival(r, when);
    a->file = Str(BaseName(path));
    if (m.find("not yet received") != Text::npos) {
      a->notes.push_back("its file had not arrived yet: the TIC file waits for it");
    } else {
      a->refused = "its file was missing";
    }
    return true;
  }
  return false;
}

// The box of a line telling a file put into a filebox (or found there,
// put by an interrupted run).
bool TakeFileboxPut(Text m, Text* box) {
  Text rest = m;
  Text file;
  if (!Take(&rest, "Putting '") || !TakeUntil(&rest, "' into filebox '", &file)) {
    rest = m;
    if (!Take(&rest, "File '") || !TakeUntil(&rest, "' found in filebox '", &file)) return false;
  }
  return TakeUntil(&rest, "'", box);
}

// How the forward being made went (a flow file, a filebox), told once.
void AddHow(WhyReading* r, const std::string& how) {
  if (r->open < 0) return;
  std::string* text = &r->arrivals[r->current].events[r->open].text;
  if (text->find(how) == std::string::npos) *text += how;
}

// The lines of the current arrival that do not name the file.
void TakeArrivalLine(WhyReading* r, Text when, Text m) {
  WhyArrival* a = Current(r);
  Text rest = m;
  Text part;
  if (TakeQuoted(m, "Placed as '", &part)) {
    a->placed = Str(part);
  } else if (Take(&rest, "Forward from ") && TakeUntil(&rest, " to ", &part)) {
    Text node = rest;
    std::string text = "forwarded " + Str(when);
    Text tic;
    if (TakeUntil(&rest, " (", &node) && TakeUntil(&rest, ")", &tic)) {
      text += ", outbound TIC file '" + Str(tic) + "'";
    }
    // Of a retry, the event already open is the one of this try.
    if (r->open >= 0 && a->events[r->open].text.rfind("tried again", 0) == 0) {
      if (!tic.empty()) a->events[r->open].text += ", outbound TIC file '" + Str(tic) + "'";
    } else {
      AddEvent(r, node, text, true);
    }
  } else if (TakeQuoted(m, "Creating file attach message '", &part)) {
    if (r->open >= 0) a->events[r->open].text += ", message " + Str(BaseName(part));
  } else if (TakeQuoted(m, "Creating file attach line in flow file '", &part)) {
    AddHow(r, ", flow file '" + Str(part) + "'");
  } else if (TakeFileboxPut(m, &part)) {
    AddHow(r, ", into filebox '" + Str(part) + "'");
  } else if (Take(&rest, "ERROR filebox '") && TakeUntil(&rest, "' holds another file '", &part)) {
    // Not a fault: the forward waits until the mailer has sent the box's file.
    if (r->open >= 0) {
      a->events[r->open].text += "; waits: filebox '" + Str(part) + "' still holds another file of that name";
    }
    r->open = -1;
  } else if (Take(&rest, "ERROR: Forward failed - ") || Take(&rest, "ERROR: FORWARD failed - ")) {
    if (r->open >= 0) {
      std::string cause = r->lastError.empty() ? Str(m) : r->lastError;
      a->events[r->open].text += "; failed: " + cause;
    }
    r->open = -1;
    r->lastError.clear();
  } else if (Take(&rest, "Not forwarded to ") && TakeUntil(&rest, ": ", &part)) {
    AddEvent(r, part, "not forwarded: " + Str(rest), false);
  } else if (Take(&rest, "SECURITY: Path of '") && TakeUntil(&rest, "' already holds ", &part)) {
    Text own;
    if (!TakeUntil(&rest, " - not forwarded", &own)) own = rest;
    a->notes.push_back("forwarded to no node: its Path holds our address " + Str(own) + " (a loop)");
  } else if (TakeQuoted(m, "-> Renaming to '", &part)) {
    a->renamed = Str(part);
    if (a->refused.empty()) a->refused = r->lastError.empty() ? "refused" : r->lastError;
    r->current = -1;
  } else if (TakeQuoted(m, "-> Left as '", &part)) {
    a->notes.push_back("left in the inbound for the next run" +
                       (r->lastError.empty() ? std::string() : ": " + r->lastError));
    r->current = -1;
  } else if (m.substr(0, 5) == "ERROR") {
    // The first cause tells most: later lines say what followed from it. A
    // SECURITY line gives way to an error (the sender check writes one for
    // every other node of the area).
    if (r->lastError.empty() || r->lastError.rfind("SECURITY:", 0) == 0) r->lastError = Str(m);
  } else if (m.substr(0, 9) == "SECURITY:" && r->lastError.empty()) {
    r->lastError = Str(m);
  }
}

}  // namespace

void WhyTakeLine(WhyReading* r, const char* line, size_t length) {
  if (length > 0 && line[length - 1] == '\r') length--;
  if (length < kMessageStart || line[kDateLength] != ' ' || line[kDateLength + 1] != ' ') return;
  Text when(line, kDateLength);
  Text m(line + kMessageStart, length - kMessageStart);
  if (m.substr(0, 4) == ">>> " || m.substr(0, 4) == "<<< ") {
    r->current = r->open = -1;
    r->inTic = false;
    return;
  }
  Text tic;
  if (TakeQuoted(m, "Processing '", &tic)) {
    r->current = r->open = -1;
    r->inTic = true;
    r->ticPath = Str(tic);
    r->ticWhen = Str(when);
    return;
  }
  if (TakeNamingLine(r, when, m)) return;
  if (r->current >= 0) TakeArrivalLine(r, when, m);
}

namespace {

bool SameNode(const WhyEvent& e, const FidoAddress* node) {
  return !node || (e.hasNode && CompareAddress(&e.node, node) == 0);
}

std::string NodeText(const FidoAddress* address) {
  char text[32];
  FormatAddress(address, text);
  return text;
}

void TellArrival(const WhyArrival& a, const FidoAddress* node,
                 std::vector<std::string>* lines) {
  std::string head = a.file;
  if (a.hatched) {
    head += " hatched " + a.when + " in area " + a.area;
  } else {
    head += " arrived " + a.when;
    if (!a.from.empty()) head += " from " + a.from;
    if (!a.area.empty()) head += " for area " + a.area;
    if (!a.size.empty()) head += ", " + a.size + " bytes";
    if (!a.ticPath.empty()) head += " (TIC file '" + a.ticPath + "')";
  }
  lines->push_back(head);
  if (!a.refused.empty()) {
    std::string text = "  refused: " + a.refused;
    if (!a.renamed.empty()) text += "; TIC file renamed to '" + a.renamed + "'";
    lines->push_back(text);
  }
  if (!a.placed.empty()) lines->push_back("  placed as '" + a.placed + "'");
  for (const std::string& note : a.notes) lines->push_back("  " + note);
  bool told = false;
  for (const WhyEvent& e : a.events) {
    if (!SameNode(e, node)) continue;
    lines->push_back("  " + (e.hasNode ? NodeText(&e.node) + ": " : "") + e.text);
    told = true;
  }
  // A node the log tells nothing of for a file that went out.
  if (node && !told && a.refused.empty() && a.notes.empty()) {
    FidoAddress from = AddressOf(a.from);
    bool sender = !a.from.empty() && CompareAddress(&from, node) == 0;
    lines->push_back("  " + NodeText(node) + ": " +
                     (sender ? "not forwarded: the sender"
                             : "not forwarded: not linked to area " + a.area + " at the time"));
  }
}

}  // namespace

std::vector<std::string> WhyStory(const WhyReading& r, const FidoAddress* node) {
  std::vector<std::string> lines;
  for (const WhyArrival& a : r.arrivals) TellArrival(a, node, &lines);
  return lines;
}

namespace {

// Reads the log at path into reading; true when it was there. A read that
// fails is told with the line and byte it stopped at.
bool ReadLog(const char* path, WhyReading* reading) {
  UnpackedFile* f = UnpackedOpen(path);
  if (!f) return false;
  std::vector<char> buf(kBlock);
  std::string carry;  // a line begun in the block before
  bool overlong = false;
  long lineNumber = 0;
  long skipped = 0;
  long n;
  while ((n = UnpackedRead(f, buf.data(), buf.size())) > 0) {
    const char* at = buf.data();
    const char* end = at + n;
    while (at < end) {
      const char* nl = static_cast<const char*>(memchr(at, '\n', static_cast<size_t>(end - at)));
      size_t piece = static_cast<size_t>((nl ? nl : end) - at);
      if (!nl) {
        if (carry.size() + piece > kLineMax) overlong = true;
        if (!overlong) carry.append(at, piece);
        break;
      }
      lineNumber++;
      if (overlong || carry.size() + piece > kLineMax) {
        skipped++;
      } else if (carry.empty()) {
        WhyTakeLine(reading, at, piece);
      } else {
        carry.append(at, piece);
        WhyTakeLine(reading, carry.data(), carry.size());
      }
      carry.clear();
      overlong = false;
      at = nl + 1;
    }
  }
  if (n < 0) {
    std::fprintf(stderr, "zovek why: '%s' read up to line %ld (byte %lld of the file), no further: %s\n", path,
                 lineNumber, static_cast<long long>(UnpackedOffset(f)), LastErrorText());
  } else if (!carry.empty()) {
    // The last line of a log cut short.
    WhyTakeLine(reading, carry.data(), carry.size());
  }
  if (skipped > 0) {
    std::fprintf(stderr, "zovek why: '%s': %ld lines longer than a log line passed over\n", path, skipped);
  }
  UnpackedClose(f);
  return true;
}

// The forwards of the file that wait in the journal, each told with the last
// arrival of its area (or on its own when the log no longer holds it). Read
// only: a journal file that cannot be read is told, not mended.
void AddJournalWaits(WhyReading* r) {
  Journal journal;
  for (const std::string& path : JournalEntryPaths()) {
    std::vector<JournalEntry> entries;
    if (!JournalRead(&journal, path.c_str(), &entries)) continue;
    for (const JournalEntry& entry : entries) {
      if (!SameName(entry.fileName, r->file)) continue;
      char since[kDateTextSize];
      FormatMsgDateOf(since, entry.created);
      r->current = ForwardedArrival(r, "", entry.area);
      if (r->current < 0) {
        r->inTic = false;
        WhyArrival* a = StartArrival(r, since);
        a->hatched = entry.kind == JOURNAL_HATCH;
        a->area = entry.area;
        a->ticPath = entry.received;
        a->notes.push_back("its arrival is no longer in the log");
      }
      for (const JournalNode& waiting : entry.nodes) {
        if (waiting.done || waiting.dropped) continue;
        char nodeText[32];
        FormatAddress(&waiting.address, nodeText);
        AddEvent(r, nodeText, "waits in the journal since " + std::string(since), false);
      }
    }
  }
}

// A log that is there but could not be opened, told on standard error; false
// when it is simply missing.
bool NotOpened(const char* path) {
  if (PathKindOf(path) == PATH_MISSING) return false;
  std::fprintf(stderr, "zovek why: cannot read '%s': %s\n", path, LastErrorText());
  return true;
}

}  // namespace

int RunWhy(const char* file, const FidoAddress* node) {
  WhyReading reading;
  reading.file = file;
  // The rotated log first, as it is or compressed: the older lines.
  const std::string rotated = std::string(kLogFileName) + ".1";
  bool unread = false;
  if (!ReadLog(rotated.c_str(), &reading)) {
    unread = NotOpened(rotated.c_str());
    if (!ReadLog((rotated + ".gz").c_str(), &reading)) unread |= NotOpened((rotated + ".gz").c_str());
  }
  reading.current = -1;
  reading.inTic = false;
  if (!ReadLog(kLogFileName, &reading)) unread |= NotOpened(kLogFileName);
  AddJournalWaits(&reading);
  std::vector<std::string> lines = WhyStory(reading, node);
  if (lines.empty()) {
    std::printf("%s: not in the log nor in the forward journal\n", file);
    // Not found in a log that could not be read is no answer: cron must see it.
    return unread ? kExitFailed : kExitNotFound;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return 0;
}
