// %RESEND and %RESCAN: the checks of the name and the link, the choice of
// the area's files, and the hatch.
#include "processor/areamgr_resend.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "model/tic.h"
#include "netmail/sendfile.h"
#include "platform/platform.h"
#include "processor/areamgr_links.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// A name that joined to an area's directory names a file in it, and nothing
// that a shell or the directory search would widen.
bool IsResendName(const char* name) {
  // Wildcards are refused even where the disk could hold such a name: "NEW*.ZIP" fails, "NEW1.ZIP"
  // passes.
  if (!IsPlainFileName(name) || strpbrk(name, "*?[]") != nullptr) return false;
  for (const char* p = name; *p; p++) {
    // Where char is signed, a byte from 0x80 up would be negative and count as a control byte; the
    // cast lets such letters pass.
    if (static_cast<unsigned char>(*p) < 0x20) return false;
  }
  return true;
}

// The days of a %RESCAN: 1 to kRescanDaysMax, written in decimal digits only.
bool ParseRescanDays(const char* text, long* days) {
  long value = 0;
  for (const char* p = text; *p; p++) {
    // Testing value before it grows keeps it far from overflow: it is at most 3650 before the
    // multiplication, so at most 36509 after. "99999" reaches 9999 and is refused at the fifth
    // digit.
    if (*p < '0' || *p > '9' || value > kRescanDaysMax) return false;
    value = value * 10 + (*p - '0');
  }
  // Catches what the loop lets through: "0", an empty text, and a last digit that goes over the
  // limit, as in "3651". On refusal *days keeps the caller's value.
  if (value < 1 || value > kRescanDaysMax) return false;
  *days = value;
  return true;
}

// Holds its own copy of the name, since one FoundFile is reused for the whole directory walk.
struct AreaFile {
  std::string name;
  int64_t modified;
};

// The files of dir last changed at since or later, oldest first (by name
// when as old). A file is changed when it is placed: its move or copy into
// the area gives it that time. 0 when dir cannot be read.
bool FilesSince(const char* dir, int64_t since, std::vector<AreaFile>* files) {
  char pattern[kPathMax];
  // A path too long for the buffer counts as a directory that cannot be read.
  DirScan* scan = JoinPathInto(pattern, sizeof pattern, dir, "*.*") ? DirOpen(pattern) : nullptr;
  if (scan == nullptr) return false;
  FoundFile found;
  while (DirNext(scan, &found)) {
    if (found.modified >= since) files->push_back({found.name, found.modified});
  }
  DirClose(scan);
  // The order decides who loses to the limit: with room for 10 of 12 files, the two newest are
  // left out. The name breaks ties, so the result does not hang on the directory's order.
  std::sort(files->begin(), files->end(), [](const AreaFile& a, const AreaFile& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
  });
  // A directory with no matching file is a success with an empty list, which RescanArea reports as
  // 0 files.
  return true;
}

}  // namespace

// Each check answers the sender and returns, so nothing is hatched until all have passed.
// RescanArea calls this for every file it sends, so the same checks and the same counting apply
// there.
void ResendFile(const ConfigSettings* config, RunState* run, const char* file, const char* tag,
                const FidoAddress* sender, AmgrReply* reply, int* resends) {
  // A line with a word missing is turned away before the count and uses up nothing of the limit.
  if (!file[0] || !tag[0]) {
    ReplyPrintf(reply, "%-32s  Give a file name and an area tag\r\n", "%RESEND");
    return;
  }
  // The count rises before the other checks, so a line refused further down has used its place.
  // With a limit of 2, the third line makes the count 3 and is refused, even if the first two sent
  // nothing.
  if (++*resends > config->resendLimit) {
    ReplyPrintf(reply, "%-32s  Not sent, at most %d files per request\r\n", file,
                static_cast<int>(config->resendLimit));
    WriteLog(run->log, 1, "AMGR: %%RESEND of %s refused, over the limit of %d", file,
             static_cast<int>(config->resendLimit));
    return;
  }
  if (!IsResendName(file)) {
    ReplyPrintf(reply, "%-32s  Refused, not a plain file name\r\n", file);
    WriteLog(run->log, 1, "AMGR: %%RESEND of '%s' refused, not a plain file name", file);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  // An unknown tag and an area the sender is not linked to end in the same nullptr and get the
  // same answer.
  AreaLink* node = area != nullptr ? FirstNodeOf(area, sender) : nullptr;
  if (node == nullptr) {
    ReplyPrintf(reply, "%-32s  Not sent, you are not linked to %s\r\n", file, tag);
    WriteLog(run->log, 1, "AMGR: %%RESEND of %s refused, not linked to %s", file, tag);
    return;
  }
  if (area->flags & AREA_PASSTHROUGH) {
    ReplyPrintf(reply, "%-32s  Not sent, %s is a passthrough area\r\n", file, area->tag);
    WriteLog(run->log, 1, "AMGR: %%RESEND of %s refused, %s is a passthrough area", file, area->tag);
    return;
  }
  TicInfo tic{};
  char path[kPathMax];
  // A path that does not fit is answered like a missing file. The test must come before the CRC
  // and size are taken below.
  if (!JoinPathInto(path, sizeof path, area->directory, file) || FileSize(path) == -1) {
    ReplyPrintf(reply, "%-32s  Not sent, no such file in %s\r\n", file, area->tag);
    WriteLog(run->log, 1, "AMGR: %%RESEND of %s refused, no such file in %s", file, area->tag);
    return;
  }
  // The TIC file names the file as it lies on the disk, not as the link wrote it.
  char hostPath[kPathMax];
  // The sender's spelling stays in use when the host path cannot be found. Otherwise name points
  // into hostPath: "/files/New.zip" gives "New.zip".
  const char* name = file;
  if (PathToHost(path, hostPath, sizeof hostPath)) {
    const char* slash = strrchr(hostPath, '/');
    name = slash != nullptr ? slash + 1 : hostPath;
  }
  CopyBounded(tic.file, name, sizeof tic.file);
  CopyBounded(tic.area, area->tag, sizeof tic.area);
  CopyBounded(tic.desc, "no description", sizeof tic.desc);
  // CRC and size are taken from the file as it is now, so the TIC describes what is sent this
  // time.
  tic.crc = FileCrc32(path);
  tic.size = FileSize(path);
  WriteLog(run->log, 1, "AMGR: Sending %s of %s again", file, area->tag);
  JournalEntry waiting;
  if (HatchToNode(config, run->route, run->ticNames, &tic, path, node, area, &waiting)) {
    ReplyPrintf(reply, "%-32s  Sent again from %s\r\n", file, area->tag);
    return;
  }
  // Counted whether or not the journal takes the hatch; the journal's result only decides if the
  // sender is promised another try.
  run->forwardsFailed++;
  if (JournalFailedHatches(&run->journal, &waiting, area, &tic, path)) {
    ReplyPrintf(reply, "%-32s  Not sent yet, tried again by the next run\r\n", file);
  } else {
    ReplyPrintf(reply, "%-32s  Not sent, an error here; your sysop has been told\r\n", file);
  }
}

// Makes the link and passthrough checks once for the whole area, before the directory is read,
// then leaves each file to ResendFile.
void RescanArea(const ConfigSettings* config, RunState* run, const char* tag, const char* daysText,
                const FidoAddress* sender, AmgrReply* reply, int* resends) {
  if (!tag[0]) {
    ReplyPrintf(reply, "%-32s  Give an area tag\r\n", "%RESCAN");
    return;
  }
  long days = kRescanDays;
  // The days may be left out, and then the default set above stands; a text that is given but does
  // not parse is refused and not replaced by the default.
  if (daysText[0] && !ParseRescanDays(daysText, &days)) {
    ReplyPrintf(reply, "%-32s  Refused, not a number of days from 1 to %ld\r\n", daysText,
                kRescanDaysMax);
    WriteLog(run->log, 1, "AMGR: %%RESCAN of %s refused, '%s' is no number of days", tag, daysText);
    return;
  }
  AreaEntry* area = FindAreaByTag(config, tag);
  if (area == nullptr || FirstNodeOf(area, sender) == nullptr) {
    ReplyPrintf(reply, "%-32s  Not rescanned, you are not linked to it\r\n", tag);
    WriteLog(run->log, 1, "AMGR: %%RESCAN of %s refused, not linked", tag);
    return;
  }
  if (area->flags & AREA_PASSTHROUGH) {
    ReplyPrintf(reply, "%-32s  Not rescanned, a passthrough area keeps no files\r\n", area->tag);
    WriteLog(run->log, 1, "AMGR: %%RESCAN of %s refused, a passthrough area", area->tag);
    return;
  }
  std::vector<AreaFile> files;
  // The largest value, 3650 days, is 315360000 seconds, which fits a 32-bit long.
  if (!FilesSince(area->directory, NowSeconds() - days * 24 * 60 * 60, &files)) {
    WriteLog(run->log, 1, "AMGR: ERROR reading directory '%s' of %s: %s", area->directory, area->tag,
             LastErrorText());
    ReplyPrintf(reply, "%-32s  Not rescanned, an error here; your sysop has been told\r\n",
                area->tag);
    run->localFailed++;
    return;
  }
  // This is the number found, before the limit is applied, so it can be higher than the number
  // sent.
  ReplyPrintf(reply, "%-32s  %zu files of the last %ld days\r\n", area->tag, files.size(), days);
  WriteLog(run->log, 1, "AMGR: %%RESCAN of %s: %zu files of the last %ld days", area->tag, files.size(), days);
  size_t leftOut = 0;
  for (const AreaFile& file : files) {
    // Tested here because ResendFile does the counting. With a limit of 5 and 3 places used by
    // earlier lines, two files go out and the rest get the line below, without a log line for
    // each.
    if (*resends < config->resendLimit) {
      // A file can still be refused there, for instance for a bracket in its name; it gets its own
      // result line and uses a place.
      ResendFile(config, run, file.name.c_str(), area->tag, sender, reply, resends);
      continue;
    }
    ReplyPrintf(reply, "%-32s  Not sent, at most %d files per request\r\n", file.name.c_str(),
                static_cast<int>(config->resendLimit));
    leftOut++;
  }
  if (leftOut > 0) {
    WriteLog(run->log, 1, "AMGR: %%RESCAN of %s: %zu files left out, over the limit of %d", area->tag,
             leftOut, static_cast<int>(config->resendLimit));
  }
}
