// The configuration model: the allocation of areas and node entries into its
// lists, the lookups of areas, links and own addresses, the letter forms
// of group masks and node flags, and the checks of its directories that
// every program makes before it works in them.
#include "model/config.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

// The first area in file order for each upper-cased tag, so that a hub with
// thousands of areas does not compare every tag for every TIC file. Areas are
// only appended; a lookup takes in those appended since the last one.
// Node-based, so that the text of an element never moves.
struct TextPool {
  // SetNodePassword hands out c_str() pointers into these elements. No text is removed singly, so
  // a password that a node no longer uses stays here until FreeConfigLists deletes the whole pool.
  std::unordered_set<std::string> texts;
};

struct AreaTagIndex {
  // The values point at elements of config->areas and own nothing, so an area must be out of this
  // map before it is freed.
  std::unordered_map<std::string, AreaEntry*> first;
  AreaEntry* last = nullptr;  // the last area taken in
  // Counts areas, not tags: two areas with one tag add 2 here but one entry to first. That makes
  // it comparable with ListCount.
  uint32_t taken = 0;
};

namespace {

// Works through the tagIndex pointer, so even a lookup on a const config brings the index up to
// date. With 3 areas taken in and 5 in the list, the walk starts at the fourth and touches two.
void TakeInNewAreas(const ConfigSettings* config) {
  AreaTagIndex* index = config->tagIndex;
  // A list shorter than the count taken in has lost areas, so last and the map may point at freed
  // ones; everything is then indexed again from the head.
  if (ListCount(config->areas) < index->taken) *index = AreaTagIndex{};
  void* next = index->last ? ListNext(index->last) : ListFirst(config->areas);
  for (auto* area = static_cast<AreaEntry*>(next); area;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    index->first.emplace(UpperName(area->tag), area);  // an earlier area keeps the tag
    index->last = area;
    index->taken++;
  }
}

// Also serves NewArea for a half-built area, whose unset texts are null from the memset, which
// delete[] accepts. Node passwords are not freed here, because they belong to the pool or are a
// literal.
void FreeArea(void* element) {
  AreaEntry* area = static_cast<AreaEntry*>(element);
  ListFree(area->nodes);
  delete[] area->exec;
  delete[] area->directory;
  delete[] area->report;
  ListFreeElement(area);
}

void FreeLink(void* element) {
  delete[] static_cast<LinkEntry*>(element)->filebox;
  ListFreeElement(element);
}

// 1 when a and b name one directory: the same one on disk, or the same path
// once resolved (a directory not made yet).
int SameDirectory(const char* a, const char* b) {
  char hostA[kPathMax], hostB[kPathMax];
  // A path that cannot be resolved counts as different from every other, so callers get 0 and no
  // separate error.
  if (!HostDirectory(a, hostA) || !HostDirectory(b, hostB)) return 0;
  return strcmp(hostA, hostB) == 0 || PathSameFile(hostA, hostB);
}

// The directory that holds the last component of host ("." for a bare
// name, "/" for one in the root) and that component.
void SplitLast(const char* host, std::string* parent, std::string* name) {
  // "/var/out" gives "/var" and "out", "/out" gives "/" and "out", and a bare "out" gives "." and
  // "out".
  const char* slash = strrchr(host, '/');
  *name = slash ? slash + 1 : host;
  *parent = !slash ? "." : (slash == host ? "/" : std::string(host, static_cast<size_t>(slash - host)));
}

// 1 when dir is "<bso>.zzz" (three hex digits) beside bso: a zone outbound.
int IsZoneOutbound(const char* dir, const char* bso) {
  char hostDir[kPathMax], hostBso[kPathMax];
  if (!HostDirectory(dir, hostDir) || !HostDirectory(bso, hostBso)) return 0;
  std::string dirParent, dirName, bsoParent, bsoName;
  SplitLast(hostDir, &dirParent, &dirName);
  SplitLast(hostBso, &bsoParent, &bsoName);
  // For bso "/var/out" and dir "/var/out.002" the names have 3 and 7 characters, and 7 == 3 + 4.
  // The exact length also guarantees that the four characters read through zone below exist.
  if (dirName.size() != bsoName.size() + 4 || dirName.compare(0, bsoName.size(), bsoName) != 0) return 0;
  const char* zone = dirName.c_str() + bsoName.size();
  // The casts matter: isxdigit is undefined for a negative char, which a byte above 0x7f can be.
  return zone[0] == '.' && isxdigit(static_cast<unsigned char>(zone[1])) &&
         isxdigit(static_cast<unsigned char>(zone[2])) && isxdigit(static_cast<unsigned char>(zone[3])) &&
         SameDirectory(dirParent.c_str(), bsoParent.c_str());
}

}  // namespace

int CreateConfigLists(ConfigSettings* config) {
  // This reads the list pointers before setting them, so they must be null or valid; in an
  // unzeroed ConfigSettings it would free garbage.
  FreeConfigLists(config);
  config->areas = ListCreate();
  config->links = ListCreate();
  config->akas = ListCreate();
  config->tagIndex = new (std::nothrow) AreaTagIndex;
  config->passwords = new (std::nothrow) TextPool;
  if (config->areas && config->links && config->akas && config->tagIndex && config->passwords) {
    return 1;
  }
  FreeConfigLists(config);
  return 0;
}

void FreeConfigLists(ConfigSettings* config) {
  if (config->areas) ListFreeWith(config->areas, FreeArea);
  if (config->links) ListFreeWith(config->links, FreeLink);
  ListFree(config->akas);
  delete config->tagIndex;
  delete config->passwords;
  // Null pointers make a second call harmless and let lookups such as FindAreaByTag and FindLink
  // answer none. The uplinks vector is not touched here.
  config->areas = nullptr;
  config->links = nullptr;
  config->akas = nullptr;
  config->tagIndex = nullptr;
  config->passwords = nullptr;
}

AreaEntry* FindAreaByTag(const ConfigSettings* config, const char* tag) {
  if (!config->areas || !config->tagIndex) return nullptr;
  TakeInNewAreas(config);
  auto found = config->tagIndex->first.find(UpperName(tag));
  return found == config->tagIndex->first.end() ? nullptr : found->second;
}

void DiscardArea(ConfigSettings* config, AreaEntry* area) {
  // The whole index goes, not just one entry: a later area with the same tag may now be the first,
  // and last may point at this area. The next lookup walks the full list again.
  if (config->tagIndex) *config->tagIndex = AreaTagIndex{};
  ListUnlink(config->areas, area);
  FreeArea(area);
}

LinkEntry* FindLink(const ConfigSettings* config, const FidoAddress* address) {
  if (!config->links) return nullptr;
  for (auto* link = static_cast<LinkEntry*>(ListFirst(config->links)); link;
       link = static_cast<LinkEntry*>(ListNext(link))) {
    if (CompareAddress(&link->address, address) == 0) return link;
  }
  return nullptr;
}

const UplinkEntry* FindUplink(const ConfigSettings* config, const FidoAddress* address) {
  for (const UplinkEntry& uplink : config->uplinks) {
    if (CompareAddress(&uplink.address, address) == 0) return &uplink;
  }
  return nullptr;
}

const FidoAddress* OwnAddressFor(const ConfigSettings* config, const AreaEntry* area,
                                 const FidoAddress* address) {
  // The result points into the link or the area itself, so it is good only while that entry lives.
  const LinkEntry* link = FindLink(config, address);
  return link && link->akaSet ? &link->aka : &area->aka;
}

std::string FileboxOf(const ConfigSettings* config, const FidoAddress* address, bool hold) {
  const LinkEntry* link = FindLink(config, address);
  // A link's own FILEBOX wins and ignores hold: both kinds of files go into the same folder.
  if (link && link->filebox) return link->filebox;
  if (!config->fileboxes[0]) return "";
  // The long names of the mailer's T-Mail style boxes (its filebox setting):
  // binkd sends a hold box only as ".H", in capitals.
  char name[64];
  std::snprintf(name, sizeof name, "%d.%d.%d.%d%s", address->zone, address->net, address->node,
                address->point, hold ? ".H" : "");
  char path[kPathMax];
  return JoinPathInto(path, sizeof path, config->fileboxes, name) ? path : "";
}

int SetLinkFilebox(LinkEntry* link, const char* path) { return SetAreaText(&link->filebox, path); }

FidoAddress* FindAka(const ConfigSettings* config, const FidoAddress* address) {
  if (!config->akas) return nullptr;
  for (auto* aka = static_cast<FidoAddress*>(ListFirst(config->akas)); aka;
       aka = static_cast<FidoAddress*>(ListNext(aka))) {
    if (CompareAddress(aka, address) == 0) return aka;
  }
  return nullptr;
}

void AddAka(ConfigSettings* config, const FidoAddress* address) {
  if (!config->akas || FindAka(config, address)) return;
  auto* aka = static_cast<FidoAddress*>(ListAllocElement(sizeof(FidoAddress)));
  if (!aka) return;  // harmless: the address is then only missing from the own-address checks
  CopyAddress(aka, address);
  ListAppend(config->akas, aka);
}

uint32_t ParseGroupLetters(const char* token) {
  uint32_t groups = 0;
  for (const char* p = token; *p; p++) {
    char c = *p;
    // Folding comes before the range test because 'a' to 'z' lie above '_'. "ac" becomes 'A' and
    // 'C', bits 1 and 3, so the mask is 10; characters outside the range add nothing.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c >= '@' && c <= '_') groups |= uint32_t{1} << (c - '@');
  }
  return groups;
}

// Reverses ParseGroupLetters: mask 10 gives "AC". All 32 bits set give 32 letters, hence the 33
// bytes asked of out.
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
    {'H', NODE_HOLD},     {'T', NODE_NO_TIC},   {'P', NODE_PAUSED},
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

std::string UnknownNodeFlags(const char* token) {
  std::string unknown;
  for (const char* p = token; *p; p++) {
    // Each character is parsed as a token of its own; 0 means unknown, which works because no flag
    // in the table is 0.
    if (!ParseNodeFlags(std::string(1, *p).c_str())) unknown += *p;
  }
  return unknown;
}

// The table sets the order, so "h*" parsed and formatted again reads "*H". Six letters and the
// zero byte fill kNodeFlagsTextSize; another table entry needs a larger size.
char* FormatNodeFlags(uint16_t flags, char* out) {
  char* p = out;
  for (const auto& entry : kNodeFlagLetters) {
    if (flags & entry.flag) *p++ = entry.letter;
  }
  *p = '\0';
  return out;
}

int CopyPasswordWord(char* dest, const char* word) {
  // Tested before copying so that CopyBounded never has to cut: 127 characters pass, 128 are
  // refused.
  if (std::strlen(word) >= kPasswordSize) {
    dest[0] = '\0';
    return 0;
  }
  CopyBounded(dest, std::strcmp(word, kEmptyPasswordToken) == 0 ? "" : word, kPasswordSize);
  return 1;
}

LinkEntry* NewLink(ConfigSettings* config) {
  if (!config->links) return nullptr;
  auto* link = static_cast<LinkEntry*>(ListAllocElement(sizeof(LinkEntry)));
  if (!link) return nullptr;
  // The zeroes carry meaning: akaSet 0 selects the area's AKA, and a null filebox is what FreeLink
  // and SetLinkFilebox can release.
  std::memset(link, 0, sizeof *link);
  ListAppend(config->links, link);
  return link;
}

AreaEntry* NewArea(ConfigSettings* config, int* internalError) {
  if (!config->areas) return nullptr;
  auto* area = static_cast<AreaEntry*>(ListAllocElement(sizeof(AreaEntry)));
  if (!area) {
    if (internalError) *internalError = 3;
    return nullptr;
  }
  std::memset(area, 0, sizeof *area);
  area->nodes = ListCreate();
  if (!area->nodes || !SetAreaText(&area->directory, "") || !SetAreaText(&area->report, "")) {
    // A missing nodes list reports 2; when the list exists, one of the two texts failed, and that
    // shares 3 with the entry itself.
    if (internalError) *internalError = area->nodes ? 3 : 2;
    FreeArea(area);
    return nullptr;
  }
  // Appended last, so the list never holds a half-built area. The tag is still empty here: a
  // FindAreaByTag before the caller fills it would index the area under "" for good.
  ListAppend(config->areas, area);
  return area;
}

int SetAreaText(char** field, const char* text) {
  size_t length = std::strlen(text);
  // The copy is made before the old text is freed, so a failure leaves the field as it was, and
  // text may even be the field's present value.
  char* copy = new (std::nothrow) char[length + 1];
  if (!copy) return 0;
  std::memcpy(copy, text, length + 1);
  delete[] *field;
  *field = copy;
  return 1;
}

AreaLink* NewAreaLink(AreaEntry* area) {
  if (!area || !area->nodes) return nullptr;
  auto* node = static_cast<AreaLink*>(ListAllocElement(sizeof(AreaLink)));
  if (!node) return nullptr;
  std::memset(node, 0, sizeof *node);
  // A literal, so password is never null and nothing has to free it.
  node->password = "";
  ListAppend(area->nodes, node);
  return node;
}

int SetNodePassword(ConfigSettings* config, AreaLink* node, const char* password) {
  if (!config->passwords) return 0;
  // emplace returns the existing element when the text is already held, so nodes with equal
  // passwords share one pointer. Growth of the set does not move it.
  node->password = config->passwords->texts.emplace(password).first->c_str();
  return 1;
}

int MainAddressUsable(Log* log, const ConfigSettings* config) {
  if (IsAddressText(config->mainAddressText)) return 1;
  if (!config->mainAddressText[0]) {
    WriteLog(log, 1, "ERROR MAINADDRESS is not set in zovek.cfg, nothing processed");
  } else {
    WriteLog(log, 1, "ERROR MAINADDRESS '%s' is no address (zone:net/node[.point]), nothing processed",
             config->mainAddressText);
  }
  return 0;
}

int RunDirectoriesUsable(Log* log, const ConfigSettings* config, unsigned needs) {
  struct Directory {
    unsigned need;
    const char* keyword;
    const char* path;
  };
  // Row order decides which problem is reported first. A null path means the row does not apply,
  // while an empty one means a required setting is missing. With BSO set, needs of NEED_INFILES |
  // NEED_MAIL_UNLESS_BSO checks INFILES alone.
  const Directory directories[] = {
      {NEED_INFILES, "INFILES", config->infiles},
      {NEED_OUTFILES, "OUTFILES", config->outfiles},
      {NEED_MAIL, "MAIL", config->mail},
      {NEED_MAIL_UNLESS_BSO, "MAIL", config->bso[0] ? nullptr : config->mail},
      {NEED_BSO, "BSO", config->bso[0] ? config->bso : nullptr},
      {NEED_BSO, "FILEBOXES", config->fileboxes[0] ? config->fileboxes : nullptr},
  };
  for (const Directory& d : directories) {
    if (!(needs & d.need) || !d.path) continue;
    if (!d.path[0]) {
      WriteLog(log, 1, "ERROR %s is not set in zovek.cfg, nothing processed", d.keyword);
      return 0;
    }
    PathKind kind = PathKindOf(d.path);
    // LastErrorText is used only for a missing path; where something else stands there, the reason
    // is spelled out instead.
    if (kind != PATH_DIRECTORY) {
      WriteLog(log, 1, "ERROR %s '%s' is no directory (%s), nothing processed", d.keyword, d.path,
               kind == PATH_MISSING ? LastErrorText() : "Not a directory");
      return 0;
    }
  }
  return 1;
}

const char* OutfilesSharedWith(const ConfigSettings* config) {
  const char* out = config->outfiles;
  // The first match is the answer, so an OUTFILES shared with several settings is reported under
  // the earliest one tested here.
  if (SameDirectory(out, config->infiles)) return "INFILES";
  if (SameDirectory(out, config->mail)) return "MAIL";
  if (SameDirectory(out, config->bso)) return "BSO";
  if (IsZoneOutbound(out, config->bso)) return "BSO zone";
  // The mailer deletes what it sent from a filebox: no place for a cleanup.
  if (SameDirectory(out, config->fileboxes)) return "FILEBOXES";
  for (auto* link = static_cast<const LinkEntry*>(ListFirst(config->links)); link;
       link = static_cast<const LinkEntry*>(ListNext(link))) {
    // The null test comes first because a link without a FILEBOX has no path to resolve.
    if (link->filebox && SameDirectory(out, link->filebox)) return "FILEBOX";
  }
  return nullptr;
}
