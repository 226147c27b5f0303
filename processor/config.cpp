// The configuration model: the one run-state record `cfg`, the allocation of
// areas and node entries into its lists, the lookups of links and own
// addresses, and the letter forms of group masks and node flags.
#include "processor/config.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "toolbox/notice.h"
#include "toolbox/text.h"

ConfigSettings cfg;

namespace {

// The first area in file order for each upper-cased tag, so that a hub with
// thousands of areas does not compare every tag for every TIC file. Areas are
// only appended; a lookup takes in those appended since the last one.
struct TagIndex {
  std::unordered_map<std::string, AreaEntry*> first;
  const NodeList* list = nullptr;  // the cfg.areas indexed
  AreaEntry* last = nullptr;       // the last area taken in
  uint32_t taken = 0;
};
TagIndex tagIndex;

std::string UpperTag(const char* tag) {
  std::string upper(tag);
  UpperCase(upper.data());
  return upper;
}

void ForgetTagIndex() { tagIndex = TagIndex{}; }

void TakeInNewAreas() {
  if (tagIndex.list != cfg.areas || ListCount(cfg.areas) < tagIndex.taken) ForgetTagIndex();
  tagIndex.list = cfg.areas;
  void* next = tagIndex.last ? ListNext(tagIndex.last) : ListFirst(cfg.areas);
  for (auto* area = static_cast<AreaEntry*>(next); area;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    tagIndex.first.emplace(UpperTag(area->tag), area);  // an earlier area keeps the tag
    tagIndex.last = area;
    tagIndex.taken++;
  }
}

}  // namespace

void ResetConfig() {
  std::memset(&cfg, 0, sizeof cfg);
  std::snprintf(cfg.version, sizeof cfg.version, "%d.%02d", kVersionMajor, kVersionMinor);
}

int CreateConfigLists() {
  FreeConfigLists();
  ForgetTagIndex();
  cfg.areas = ListCreate();
  cfg.links = ListCreate();
  cfg.akas = ListCreate();
  if (cfg.areas && cfg.links && cfg.akas) return 1;
  FreeConfigLists();
  return 0;
}

static void FreeArea(void* element) {
  AreaEntry* area = static_cast<AreaEntry*>(element);
  ListFree(area->nodes);
  ListFree(area->reportLines);
  ListFreeElement(area);
}

void FreeConfigLists() {
  ForgetTagIndex();
  if (cfg.areas) ListFreeWith(cfg.areas, FreeArea);
  ListFree(cfg.links);
  ListFree(cfg.akas);
  cfg.areas = nullptr;
  cfg.links = nullptr;
  cfg.akas = nullptr;
}

AreaEntry* FindAreaByTag(const char* tag) {
  if (!cfg.areas) return nullptr;
  TakeInNewAreas();
  auto found = tagIndex.first.find(UpperTag(tag));
  return found == tagIndex.first.end() ? nullptr : found->second;
}

void DiscardArea(AreaEntry* area) {
  ForgetTagIndex();
  ListUnlink(cfg.areas, area);
  FreeArea(area);
}

LinkEntry* FindLink(const FidoAddress* address) {
  if (!cfg.links) return nullptr;
  for (auto* link = static_cast<LinkEntry*>(ListFirst(cfg.links)); link;
       link = static_cast<LinkEntry*>(ListNext(link))) {
    if (CompareAddress(&link->address, address) == 0) return link;
  }
  return nullptr;
}

FidoAddress* FindAka(const FidoAddress* address) {
  if (!cfg.akas) return nullptr;
  for (auto* aka = static_cast<FidoAddress*>(ListFirst(cfg.akas)); aka;
       aka = static_cast<FidoAddress*>(ListNext(aka))) {
    if (CompareAddress(aka, address) == 0) return aka;
  }
  return nullptr;
}

void AddAka(const FidoAddress* address) {
  if (!cfg.akas || FindAka(address)) return;
  auto* aka = static_cast<FidoAddress*>(ListAllocElement(sizeof(FidoAddress)));
  if (!aka) return;  // harmless: the address is then only missing from the own-address checks
  CopyAddress(aka, address);
  ListAppend(cfg.akas, aka);
}

uint32_t ParseGroupLetters(const char* token) {
  uint32_t groups = 0;
  for (const char* p = token; *p; p++) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= '@' && c <= '_') groups |= uint32_t{1} << (c - '@');
  }
  return groups;
}

char* FormatGroupLetters(uint32_t groups, char* out) {
  char* p = out;
  for (int bit = 0; bit < 32; bit++) {
    if (groups & (uint32_t{1} << bit)) *p++ = static_cast<char>('@' + bit);
  }
  *p = '\0';
  return out;
}

// The flag letters in their written order.
static const struct {
  char letter;
  uint16_t flag;
} kNodeFlagLetters[] = {
    {'*', NODE_MAY_SEND}, {'&', NODE_NO_FILES}, {'C', NODE_CRASH},
    {'H', NODE_HOLD},     {'T', NODE_NO_TIC},
};

uint16_t ParseNodeFlags(const char* token) {
  uint16_t flags = 0;
  for (const char* p = token; *p; p++) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const auto& entry : kNodeFlagLetters) {
      if (entry.letter == c) flags |= entry.flag;
    }
  }
  return flags;
}

char* FormatNodeFlags(uint16_t flags, char* out) {
  char* p = out;
  for (const auto& entry : kNodeFlagLetters) {
    if (flags & entry.flag) *p++ = entry.letter;
  }
  *p = '\0';
  return out;
}

void CopyPasswordToken(char* dest, const char* token, size_t size) {
  CopyBounded(dest, std::strcmp(token, kEmptyPasswordToken) == 0 ? "" : token, size);
}

LinkEntry* NewLink() {
  if (!cfg.links) return nullptr;
  auto* link = static_cast<LinkEntry*>(ListAllocElement(sizeof(LinkEntry)));
  if (!link) return nullptr;
  std::memset(link, 0, sizeof *link);
  ListAppend(cfg.links, link);
  return link;
}

AreaEntry* NewArea(int* internalError) {
  if (!cfg.areas) return nullptr;
  auto* area = static_cast<AreaEntry*>(ListAllocElement(sizeof(AreaEntry)));
  if (!area) {
    if (internalError) *internalError = 3;
    return nullptr;
  }
  std::memset(area, 0, sizeof *area);
  area->nodes = ListCreate();
  if (!area->nodes) {
    ListFreeElement(area);
    if (internalError) *internalError = 2;
    return nullptr;
  }
  ListAppend(cfg.areas, area);
  return area;
}

AreaEntry* NewArea() { return NewArea(nullptr); }

AreaLink* NewAreaLink(AreaEntry* area) {
  if (!area || !area->nodes) return nullptr;
  auto* node = static_cast<AreaLink*>(ListAllocElement(sizeof(AreaLink)));
  if (!node) return nullptr;
  std::memset(node, 0, sizeof *node);
  ListAppend(area->nodes, node);
  return node;
}
