// The lookup of a file area by its tag.
#include "netmail/areas.h"

#include "toolbox/list.h"
#include "toolbox/text.h"

AreaEntry* FindAreaByTag(const char* tag) {
  if (cfg.areas == nullptr) return nullptr;
  for (auto* area = static_cast<AreaEntry*>(ListFirst(cfg.areas)); area != nullptr;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    if (CompareNoCase(area->tag, tag) == 0) return area;
  }
  return nullptr;
}
