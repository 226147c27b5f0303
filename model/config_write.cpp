// WriteConfig and WriteAreaBlock. The written file reads back to the same
// model: empty passwords are written as kEmptyPasswordToken so that the
// letters after them keep their meaning.
#include "model/config_write.h"

#include <cstring>

#include "toolbox/date.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Turns the settings, links and areas held in memory into keyword lines and puts them in place of
// the old configuration once the writes, the sync and the close have all succeeded. WriteConfig
// drives the work: the global settings go first, then the links, then one block per area, all into
// the same open temporary file. The helpers add up their write results with &=, so one failure
// anywhere reaches WriteConfig, which then deletes the temporary file instead of renaming it. The
// model itself is not changed.
constexpr const char* kConfigName = "zovek.cfg";
constexpr const char* kNewConfigName = "zovek.gfc";

// Without the token, the line of a link with no password and groups AB would show AB in the
// password's place. The result points at the argument or the constant; nothing is copied.
const char* WrittenPassword(const char* password) {
  return password[0] ? password : kEmptyPasswordToken;
}

int WriteGlobals(const ConfigSettings* config, TextFile* f) {
  char date[kDateTextSize];
  int ok = TextPrintf(f, "; Zovek configuration file\n; Created automagically %s\n\n",
                      FormatMsgDate(date));
  // These five lines are written even when a value is empty, unlike the optional settings below.
  ok &= TextPrintf(f, "MAINADDRESS %s\nINFILES %s\nOUTFILES %s\nMAIL %s\nWILDCAT %s\n",
                   config->mainAddressText, config->infiles, config->outfiles, config->mail, config->wildcat);
  if (config->bso[0]) ok &= TextPrintf(f, "BSO %s\n", config->bso);
  if (config->wc3) ok &= TextWrite(f, "WC3\n");
  if (config->newfileslist[0]) ok &= TextPrintf(f, "NEWFILESLIST %s\n", config->newfileslist);
  if (config->dupeDays > 0) {
    // 14 days with dupeDelete set gives "DUPEDAYS 14 DELETE"; at 0 days no line is written,
    // whatever dupeDelete holds.
    ok &= TextPrintf(f, "DUPEDAYS %d%s\n", config->dupeDays, config->dupeDelete ? " DELETE" : "");
  }
  if (!config->loopCheck) ok &= TextWrite(f, "LOOPCHECK OFF\n");
  if (config->longDesc) ok &= TextWrite(f, "LONGDESC\n");
  if (strcmp(config->longDescMark, "|") != 0) {
    ok &= TextPrintf(f, "LONGDESCMARK %s\n", config->longDescMark);
  }
  // A value equal to its default gets no line, so changing the constant also changes what files
  // already written mean.
  if (config->execTimeout != kDefaultExecTimeout) {
    ok &= TextPrintf(f, "EXECTIMEOUT %d\n", config->execTimeout);
  }
  if (config->report[0]) ok &= TextPrintf(f, "REPORT %s\n", config->report);
  if (config->logo[0]) ok &= TextPrintf(f, "LOGO %s\n\n", config->logo);
  if (config->resendLimit != kDefaultResendLimit) {
    ok &= TextPrintf(f, "RESENDLIMIT %d\n", static_cast<int>(config->resendLimit));
  }
  for (const AnnounceTarget& target : config->announces) {
    // The space belongs to the tag: without an area tag the line ends right after the name.
    ok &= TextPrintf(f, "ANNOUNCE %s %s%s%s\n", target.directory, target.to,
                     target.areaTag[0] ? " " : "", target.areaTag);
    char letters[33];
    if (target.groups) {
      // This line names no target, so it must directly follow the ANNOUNCE line it belongs to.
      ok &= TextPrintf(f, "ANNOUNCEGROUP %s\n", FormatGroupLetters(target.groups, letters));
    }
  }
  if (config->waitFileHours != kDefaultWaitFileHours) {
    ok &= TextPrintf(f, "WAITFILE %ld\n", static_cast<long>(config->waitFileHours));
  }
  if (config->retryDays != kDefaultRetryDays) {
    ok &= TextPrintf(f, "RETRYDAYS %ld\n", static_cast<long>(config->retryDays));
  }
  ok &= TextPrintf(f, "SYSOP %s\n\n", config->sysop);
  return ok;
}

int WriteLinks(const ConfigSettings* config, TextFile* f) {
  int ok = 1;
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(config->links)); link;
       link = static_cast<const LinkEntry*>(ListNext(link))) {
    char address[kAddressTextSize];
    char letters[33];
    FormatAddress(&link->address, address);
    ok &= TextPrintf(f, "LINK %s %s %s\n", address, WrittenPassword(link->password),
                     FormatGroupLetters(link->groups, letters));
  }
  ok &= TextWrite(f, "\n");
  return ok;
}

}  // namespace

int WriteAreaBlock(const ConfigSettings* config, const AreaEntry* area, TextFile* f) {
  char letters[33];
  FormatGroupLetters(area->groups, letters);
  int ok;
  // Passthrough is tested first: with both flags set the area is written as P, and neither its
  // number nor the C appears. A copy area with number 5 gets "5C", a plain one "5".
  if (area->flags & AREA_PASSTHROUGH) {
    ok = TextPrintf(f, "AREA %s %s P %s\n", area->directory, area->tag, letters);
  } else if (area->flags & AREA_COPY) {
    ok = TextPrintf(f, "AREA %s %s %d%c %s\n", area->directory, area->tag, area->number, 'C',
                    letters);
  } else {
    ok = TextPrintf(f, "AREA %s %s %d %s\n", area->directory, area->tag, area->number, letters);
  }
  // No AKA line means that the area uses the main address.
  if (CompareAddress(&area->aka, &config->mainAddress) != 0) {
    char aka[kAddressTextSize];
    FormatAddress(&area->aka, aka);
    ok &= TextPrintf(f, "AKA %s\n", aka);
  }
  // REPORT is a global keyword too; its place after an AREA line makes it this area's own.
  if (area->flags & AREA_OWN_REPORT) ok &= TextPrintf(f, "REPORT %s\n", area->report);
  if (area->desc[0]) ok &= TextPrintf(f, "DESC %s\n", area->desc);
  if (area->flags & AREA_REPLACE) ok &= TextWrite(f, "REPLACE\n");
  // A null exec, not an empty text, means that there is no command.
  if (area->exec) ok &= TextPrintf(f, "EXEC %s\n", area->exec);
  if (area->flags & AREA_HIDDEN) ok &= TextWrite(f, "HIDDEN\n");
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    char address[kAddressTextSize];
    char flags[kNodeFlagsTextSize];
    FormatAddress(&node->address, address);
    // A node line has no keyword and belongs to the AREA line above it.
    ok &= TextPrintf(f, "\t%s %s %s\n", address, WrittenPassword(node->password),
                     FormatNodeFlags(node->flags, flags));
  }
  ok &= TextWrite(f, "\n");
  return ok;
}

int WriteConfig(const ConfigSettings* config) {
  // A zovek.cfg that is a symbolic link is rewritten where it leads, so that
  // the file the link names stays the one in use; the new file is written
  // beside it, so that the rename stays within its file system.
  char target[kPathMax], temp[kPathMax];
  // The order matters: the second call needs the target that the first one fills in.
  if (!PathFinalTarget(kConfigName, target, sizeof target) ||
      !JoinPathInto(temp, sizeof temp, DirectoryOf(target).c_str(), kNewConfigName)) {
    WriteLog(1, "ERROR while writing configuration, keeping old: %s", LastErrorText());
    return 0;
  }
  // It holds the passwords: made for this user alone, until it gets the old
  // file's own rights. One left by a failed rewrite is replaced.
  PathDelete(temp);
  TextFile* f = TextOpen(temp, "x", 0600);
  if (!f) {
    WriteLog(1, "ERROR while writing configuration, keeping old: %s", LastErrorText());
    return 0;
  }
  WriteLog(3, "Writing configuration");
  int ok = WriteGlobals(config, f);
  ok &= WriteLinks(config, f);
  for (auto* area = static_cast<const AreaEntry*>(ListFirst(config->areas)); area;
       area = static_cast<const AreaEntry*>(ListNext(area))) {
    ok &= WriteAreaBlock(config, area, f);
  }
  // zovek.cfg is replaced only by a file that is complete on the disk.
  ok &= TextSync(f);
  // The close is made even after a failed write, so that f is released before the file is deleted,
  // and its own failure counts too.
  ok &= TextClose(f);
  if (!ok) {
    WriteLog(1, "ERROR while writing configuration, keeping old: %s", LastErrorText());
    PathDelete(temp);
    return 0;
  }
  // The rights are copied before the rename, so the new file already has them when it takes the
  // name. Without an old file it keeps 0600. A failure here is logged but does not stop the
  // replacement.
  if (FileSize(target) != -1 && !PathKeepAttributes(temp, target)) {
    WriteLog(1, "Configuration written without the owner of '%s': %s", target, LastErrorText());
  }
  // The temporary file is complete by now, so a failed rename leaves it in place; the next
  // WriteConfig deletes it before writing.
  if (!PathReplace(temp, target)) {
    WriteLog(1, "ERROR renaming config - name is now ZOVEK.GFC: %s", LastErrorText());
    return 0;
  }
  return 1;
}
