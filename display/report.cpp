// The run report: entry texts collected per area while files arrive, written
// at the end of the run into the report files, one section per area, the
// areas that share a report file (its name compared ignoring case) together.
#include "display/report.h"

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
// a character and the blank or line end after it.
constexpr int kMaxDescLines = 128;

int HasEntries(const AreaEntry* area) {
  return area->reportLines && ListCount(area->reportLines) > 0;
}

// The first area after `after` (from the first when none), in configuration
// order, that has entries and whose report is `report` ignoring case (any
// report when none); none when there is no such area.
AreaEntry* NextAreaWithEntries(AreaEntry* after, const char* report) {
  auto* area = static_cast<AreaEntry*>(after ? ListNext(after) : ListFirst(cfg.areas));
  for (; area; area = static_cast<AreaEntry*>(ListNext(area)))
    if (HasEntries(area) && (!report || CompareNoCase(area->report, report) == 0)) return area;
  return nullptr;
}

int CompareEntries(const void* a, const void* b) {
  return CompareNoCase(static_cast<const char*>(a), static_cast<const char*>(b));
}

void WriteSection(TextFile* out, AreaEntry* area) {
  ListSort(area->reportLines, CompareEntries);
  TextPrintf(out, "[%s] %s\n\n", area->tag, area->desc);
  for (auto* entry = static_cast<const char*>(ListFirst(area->reportLines)); entry;
       entry = static_cast<const char*>(ListNext(entry)))
    TextWrite(out, entry);
  TextWrite(out, "\n\n");
  ListClear(area->reportLines);
}

// Writes the report file of `first` (the first area with entries) with the
// sections of every area that shares it, or drops their entries when the
// file cannot be opened.
void WriteReportFile(AreaEntry* first) {
  const char* report = first->report;
  if (FileSize(report) == -1 && cfg.logo[0]) CopyFile(cfg.logo, report, 0);
  TextFile* out = TextOpen(report, "a");
  if (!out) {
    for (AreaEntry* area = first; area; area = NextAreaWithEntries(area, report))
      ListClear(area->reportLines);
    return;
  }
  WriteLog(1, "Creating report '%s'", report);
  for (AreaEntry* area = first; area; area = NextAreaWithEntries(area, report)) WriteSection(out, area);
  TextPrintf(out, "- Zovek %s - WildCat! TIC Processor\n", cfg.version);
  TextPrintf(out, "-- %s\n\n", kCopyrightNotice);
  // A report that did not reach the disk whole (a full disk) must not pass
  // for written.
  if (!TextClose(out)) WriteLog(1, "ERROR writing report '%s'", report);
}

}  // namespace

void AddReportEntry(const TicInfo* tic, AreaEntry* area) {
  if (!area->report[0]) return;
  static char lines[kMaxDescLines][128];
  int count = WrapText(tic->desc, kDescWidth, lines, kMaxDescLines);
  if (count > kMaxDescLines) count = kMaxDescLines;

  char sizeText[24];
  FormatSize(static_cast<uint64_t>(tic->size), kSizeWidth, sizeText);
  char head[kNameMax + 32];
  int headLen = std::snprintf(head, sizeof head, "%-12s %5s ", tic->file, sizeText);
  if (headLen < 0) return;

  size_t length = static_cast<size_t>(headLen) + (count == 0 ? 1 : 0);  // the bare line end
  for (int i = 0; i < count; ++i) length += (i ? kDescIndent : 0) + std::strlen(lines[i]) + 1;
  if (!area->reportLines) area->reportLines = ListCreate();
  if (!area->reportLines) return;
  auto* entry = static_cast<char*>(ListAllocElement(length + 1));
  if (!entry) return;

  char* p = entry;
  std::memcpy(p, head, static_cast<size_t>(headLen)), p += headLen;
  for (int i = 0; i < count; ++i) {
    if (i) std::memset(p, ' ', kDescIndent), p += kDescIndent;
    size_t n = std::strlen(lines[i]);
    std::memcpy(p, lines[i], n), p += n;
    *p++ = '\n';
  }
  if (count == 0) *p++ = '\n';
  *p = '\0';
  ListAppend(area->reportLines, entry);
}

void WriteReports() {
  if (!cfg.areas) return;
  while (AreaEntry* first = NextAreaWithEntries(nullptr, nullptr)) WriteReportFile(first);
}
