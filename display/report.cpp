// The run report: entry texts collected per area while files arrive, written
// at the end of the run into the report files, one section per area, the
// areas that share a report file (its name compared ignoring case) together.
#include "display/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

constexpr int kDescWidth = 58;
constexpr int kSizeWidth = 5;
constexpr int kDescIndent = 19;  // "%-12s %5s " puts the description in column 20
// A description of kTicDescSize bytes has fewer lines: each but the last takes
// a character and the blank or line end after it. A longer LDesc line is cut
// after this many.
constexpr int kMaxDescLines = 128;

// The entries of area, or none when it has none.
std::vector<std::string>* EntriesOf(ReportEntries* entries, const AreaEntry* area) {
  auto found = entries->byArea.find(area);
  return found == entries->byArea.end() || found->second.empty() ? nullptr : &found->second;
}

// The first area after `after` (from the first when none), in configuration
// order, that has entries and whose report is `report` ignoring case (any
// report when none); none when there is no such area.
const AreaEntry* NextAreaWithEntries(const ConfigSettings* config, ReportEntries* entries,
                                     const AreaEntry* after, const char* report) {
  auto* area = static_cast<const AreaEntry*>(after ? ListNext(after) : ListFirst(config->areas));
  for (; area; area = static_cast<const AreaEntry*>(ListNext(area))) {
    if (EntriesOf(entries, area) && (!report || CompareNoCase(area->report, report) == 0)) {
      return area;
    }
  }
  return nullptr;
}

bool EntryBefore(const std::string& a, const std::string& b) {
  return CompareNoCase(a.c_str(), b.c_str()) < 0;
}

void WriteSection(TextFile* out, const AreaEntry* area, std::vector<std::string>* lines) {
  SortReportEntries(lines);
  TextPrintf(out, "[%s] %s\n\n", area->tag, area->desc);
  for (const std::string& entry : *lines) TextWrite(out, entry.c_str());
  TextWrite(out, "\n\n");
  lines->clear();
}

// Writes the report file of `first` (the first area with entries) with the
// sections of every area that shares it, or drops their entries when the
// file cannot be opened.
void WriteReportFile(Log* log, const ConfigSettings* config, ReportEntries* entries,
                     const AreaEntry* first, const char* version) {
  const char* report = first->report;
  if (FileSize(report) == -1 && config->logo[0]) CopyFile(config->logo, report, 0);
  TextFile* out = TextOpen(report, "a");
  if (out) WriteLog(log, 1, "Creating report '%s'", report);
  for (const AreaEntry* area = first; area;
       area = NextAreaWithEntries(config, entries, area, report)) {
    if (out) WriteSection(out, area, EntriesOf(entries, area));
    else EntriesOf(entries, area)->clear();
  }
  if (!out) return;
  TextPrintf(out, "- Zovek %s - WildCat! TIC Processor\n", version);
  TextPrintf(out, "-- %s\n\n", kCopyrightNotice);
  // A report that did not reach the disk whole (a full disk) must not pass
  // for written.
  if (!TextClose(out)) WriteLog(log, 1, "ERROR writing report '%s': %s", report, LastErrorText());
}

// Appends text wrapped to the description width, each line ended and every
// one but the first indented to the description column; the number of lines.
int AppendWrapped(std::string* entry, const char* text) {
  char lines[kMaxDescLines][128];
  int count = WrapText(text, kDescWidth, lines, kMaxDescLines);
  if (count > kMaxDescLines) count = kMaxDescLines;
  for (int i = 0; i < count; ++i) {
    if (i) entry->append(kDescIndent, ' ');
    *entry += lines[i];
    *entry += '\n';
  }
  return count;
}

}  // namespace

std::string ReportEntryText(const TicInfo* tic, const char* name, int withLongDesc) {
  char sizeText[24];
  FormatSize(static_cast<uint64_t>(tic->size), kSizeWidth, sizeText);
  char head[kNameMax + 32];
  int headLen = std::snprintf(head, sizeof head, "%-12s %5s ", name, sizeText);
  if (headLen < 0) headLen = 0;

  std::string entry(head, static_cast<size_t>(headLen));
  if (!AppendWrapped(&entry, tic->desc)) entry += '\n';
  if (withLongDesc && tic->ldesc) {
    for (auto* line = static_cast<const char*>(ListFirst(tic->ldesc)); line;
         line = static_cast<const char*>(ListNext(line))) {
      entry.append(kDescIndent, ' ');
      if (!AppendWrapped(&entry, line)) entry += '\n';
    }
  }
  return entry;
}

void SortReportEntries(std::vector<std::string>* entries) {
  std::stable_sort(entries->begin(), entries->end(), EntryBefore);
}

void AddReportEntry(ReportEntries* entries, const TicInfo* tic, const char* name, const AreaEntry* area,
                    int withLongDesc) {
  if (!area->report[0]) return;
  entries->byArea[area].push_back(ReportEntryText(tic, name, withLongDesc));
}

void WriteReports(Log* log, const ConfigSettings* config, ReportEntries* entries, const char* version) {
  if (!config->areas) return;
  while (const AreaEntry* first = NextAreaWithEntries(config, entries, nullptr, nullptr)) {
    WriteReportFile(log, config, entries, first, version);
  }
}
