// WriteConfig, WriteAreaBlock and FindOrCreateArea. The written file reads
// back to the same model: empty passwords are written as kEmptyPasswordToken
// so that the letters after them keep their meaning.
#include "processor/config_write.h"

#include <cstring>

#include "display/status.h"
#include "processor/config_read.h"
#include "toolbox/date.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Writes the model in cfg back to disk and adds passthrough areas to it on demand. WriteConfig
// puts the globals, the links and then one block per area into kNewConfigName, and moves that over
// kConfigName only when every step succeeded. The global lines must come first, because the reader
// copies the main address and report into each area as it meets the AREA line. FindOrCreateArea
// changes only the model and sets cfg.configChanged.
constexpr const char* kConfigName = "zovek.cfg";
constexpr const char* kNewConfigName = "zovek.gfc";
constexpr const char* kPassthroughDirectory = "C:\\NOT\\IMPORT.ANT";

const char* WrittenPassword(const char* password) {
  // Without the token, a link with no password and the group letter "@" would read back with "@"
  // as its password and no groups.
  return password[0] ? password : kEmptyPasswordToken;
}

int WriteGlobals(TextFile* f) {
  char date[kDateTextSize];
  // Results are joined with &=, so later writes are still tried but one failure sticks. This needs
  // writers that return exactly 0 or 1.
  int ok = TextPrintf(f, "; Zovek configuration file\n; Created automagically %s\n\n",
                      FormatMsgDate(date));
  // These lines are written even when a value is empty: the reader wants two tokens, so a lone
  // keyword is ignored and the setting stays empty.
  ok &= TextPrintf(f, "MAINADDRESS %s\nINFILES %s\nOUTFILES %s\nMAIL %s\nWILDCAT %s\n",
                   cfg.mainAddressText, cfg.infiles, cfg.outfiles, cfg.mail, cfg.wildcat);
  if (cfg.bso[0]) ok &= TextPrintf(f, "BSO %s\n", cfg.bso);
  if (cfg.wc3) ok &= TextWrite(f, "WC3\n");
  if (cfg.newfileslist[0]) ok &= TextPrintf(f, "NEWFILESLIST %s\n", cfg.newfileslist);
  if (cfg.report[0]) ok &= TextPrintf(f, "REPORT %s\n", cfg.report);
  if (cfg.logo[0]) ok &= TextPrintf(f, "LOGO %s\n\n", cfg.logo);
  ok &= TextPrintf(f, "SYSOP %s\n\n", cfg.sysop);
  return ok;
}

int WriteLinks(TextFile* f) {
  int ok = 1;
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(cfg.links)); link;
       link = static_cast<const LinkEntry*>(ListNext(link))) {
    char address[kAddressTextSize];
    // Room for one letter per bit of the 32-bit mask and the terminator.
    char letters[33];
    FormatAddress(&link->address, address);
    ok &= TextPrintf(f, "LINK %s %s %s\n", address, WrittenPassword(link->password),
                     FormatGroupLetters(link->groups, letters));
  }
  ok &= TextWrite(f, "\n");
  return ok;
}

}  // namespace

AreaEntry* FindOrCreateArea(const char* tag, const TicInfo* tic) {
  if (AreaEntry* area = FindAreaByTag(tag)) return area;
  const LinkEntry* link = FindLink(&tic->from);
  // Bit 0 is the letter "@", as ParseGroupLetters counts from there.
  if (!link || !(link->groups & 1)) return nullptr;
  // The From line is only a claim: a TIC file that does not carry the password
  // of the new node entry would add an area for a forged sender and then fail.
  char password[sizeof AreaLink{}.password];
  // Cut to the size of the node's field first, so that the TIC is compared with exactly the
  // password the new node will hold.
  CopyBounded(password, link->password, sizeof password);
  if (CompareNoCase(tic->pw, password) != 0) return nullptr;

  WriteLog(1, "Auto-creating area %s as passthrough", tag);
  AreaEntry* area = NewArea();
  if (!area) return nullptr;
  AreaLink* node = NewAreaLink(area);
  if (!node) {
    // NewArea has already put the area into cfg.areas, so it must be taken out again or an area
    // without a tag would remain.
    DiscardArea(area);
    return nullptr;
  }

  ShowStatus(STATUS_AREAS);
  // The tag must be in place before the next FindAreaByTag, which indexes each appended area once,
  // under the tag it has then.
  CopyBounded(area->tag, tag, sizeof area->tag);
  UpperCase(area->tag);
  CopyBounded(area->directory, kPassthroughDirectory, sizeof area->directory);
  area->flags = AREA_PASSTHROUGH;
  CopyAddress(&area->aka, &cfg.mainAddress);

  ShowStatus(STATUS_LINKS);
  CopyAddress(&node->address, &tic->from);
  CopyBounded(node->password, password, sizeof node->password);
  node->flags = NODE_MAY_SEND | NODE_NO_FILES;

  cfg.configChanged = 1;
  return area;
}

int WriteAreaBlock(const AreaEntry* area, TextFile* f) {
  char letters[33];
  FormatGroupLetters(area->groups, letters);
  int ok;
  if (area->flags & AREA_PASSTHROUGH) {
    ok = TextPrintf(f, "AREA %s %s P %s\n", area->directory, area->tag, letters);
  } else if (area->flags & AREA_COPY) {
    // Number 12 with the copy flag is written as "12C", the form ApplyArea splits again.
    ok = TextPrintf(f, "AREA %s %s %d%c %s\n", area->directory, area->tag, area->number, 'C',
                    letters);
  } else {
    ok = TextPrintf(f, "AREA %s %s %d %s\n", area->directory, area->tag, area->number, letters);
  }
  // An area without an AKA line gets the main address when read, so only a different one needs
  // writing.
  if (CompareAddress(&area->aka, &cfg.mainAddress) != 0) {
    char aka[kAddressTextSize];
    FormatAddress(&area->aka, aka);
    ok &= TextPrintf(f, "AKA %s\n", aka);
  }
  // Writing an inherited report here would turn it into the area's own at the next read.
  if (area->flags & AREA_OWN_REPORT) ok &= TextPrintf(f, "REPORT %s\n", area->report);
  if (area->desc[0]) ok &= TextPrintf(f, "DESC %s\n", area->desc);
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    char address[kAddressTextSize];
    // Five flag letters at most, and the terminator.
    char flags[6];
    FormatAddress(&node->address, address);
    ok &= TextPrintf(f, "\t%s %s %s\n", address, WrittenPassword(node->password),
                     FormatNodeFlags(node->flags, flags));
  }
  ok &= TextWrite(f, "\n");
  return ok;
}

int WriteConfig() {
  TextFile* f = TextOpen(kNewConfigName, "w");
  if (!f) {
    WriteLog(1, "ERROR while writing configuration, keeping old");
    return 0;
  }
  WriteLog(3, "Writing configuration");
  int ok = WriteGlobals(f);
  ok &= WriteLinks(f);
  for (auto* area = static_cast<const AreaEntry*>(ListFirst(cfg.areas)); area;
       area = static_cast<const AreaEntry*>(ListNext(area))) {
    ok &= WriteAreaBlock(area, f);
  }
  // zovek.cfg is replaced only by a file that is complete on the disk.
  ok &= TextSync(f);
  // Closed even after a failed write, and its result counts too, since buffered text may fail to
  // reach the file only now.
  ok &= TextClose(f);
  if (!ok) {
    cfg.configError = 1;
    WriteLog(1, "ERROR while writing configuration, keeping old");
    return 0;
  }
  if (!PathReplace(kNewConfigName, kConfigName)) {
    WriteLog(1, "ERROR renaming config - name is now ZOVEK.GFC");
    return 0;
  }
  return 1;
}
