// FindOrCreateArea: the passthrough areas that links with "@" may open by
// sending a file; the new area is written back with the configuration. The
// area manager makes the areas it requests from uplinks the same way.
#include "processor/autocreate.h"

#include "display/status.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

// Where a passthrough area's files would lie: never used, as they only pass.
constexpr const char* kPassthroughDirectory = "C:\\NOT\\IMPORT.ANT";

}  // namespace

AreaEntry* NewPassthroughArea(ConfigSettings* config, const char* tag) {
  AreaEntry* area = NewArea(config);
  if (!area) return nullptr;
  ShowStatus(STATUS_AREAS);
  CopyBounded(area->tag, tag, sizeof area->tag);
  UpperCase(area->tag);
  if (!SetAreaText(&area->directory, kPassthroughDirectory)) {
    DiscardArea(config, area);
    return nullptr;
  }
  area->flags = AREA_PASSTHROUGH;
  CopyAddress(&area->aka, &config->mainAddress);
  return area;
}

AreaEntry* FindOrCreateArea(ConfigSettings* config, RunState* run, const char* tag,
                            const TicInfo* tic) {
  if (AreaEntry* area = FindAreaByTag(config, tag)) return area;
  const LinkEntry* link = FindLink(config, &tic->from);
  if (!link || !(link->groups & 1)) return nullptr;
  // The From line is only a claim: a TIC file that does not carry the password
  // of the new node entry would add an area for a forged sender and then fail.
  if (tic->pwTooLong || CompareNoCase(tic->pw, link->password) != 0) return nullptr;

  WriteLog(run->log, 1, "Auto-creating area %s as passthrough", tag);
  AreaEntry* area = NewPassthroughArea(config, tag);
  AreaLink* node = area ? NewAreaLink(area) : nullptr;
  if (!node) {
    if (area) DiscardArea(config, area);
    return nullptr;
  }

  ShowStatus(STATUS_LINKS);
  CopyAddress(&node->address, &tic->from);
  SetNodePassword(config, node, link->password);
  node->flags = NODE_MAY_SEND | NODE_NO_FILES;

  NoteAreaCreated(&run->configEdits, area);
  return area;
}
