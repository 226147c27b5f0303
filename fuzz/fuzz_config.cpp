// The configuration reader over any bytes as zovek.cfg, and the rewrite over
// what it read: changes to every area (its first node paused, its last one
// removed, a node added) and a new area leave a file that reads whole, with
// the areas and node entries of the changed model.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/config.h"
#include "model/config_read.h"
#include "model/config_write.h"
#include "toolbox/list.h"
#include "toolbox/log.h"
#include "toolbox/text.h"

namespace {

std::string startDir;

// What a run may do to every area of config, noted in edits.
void ChangeEveryArea(ConfigSettings* config, ConfigEdits* edits) {
  FidoAddress added = {2, 9999, 9999, 0};
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    // A run changes the area its tag finds (a second area of the same tag
    // is a mistake zovek check reports), and adds a node only where none is.
    if (FindAreaByTag(config, area->tag) != area) continue;
    bool hasAdded = false;
    for (void* n = ListFirst(area->nodes); n; n = ListNext(n)) {
      hasAdded = hasAdded || CompareAddress(&static_cast<AreaLink*>(n)->address, &added) == 0;
    }
    if (auto* first = static_cast<AreaLink*>(ListFirst(area->nodes))) {
      NoteNodeEdit(edits, area, &first->address);
      first->flags ^= NODE_NO_FILES | NODE_PAUSED;
      AreaLink* last = first;
      for (void* n = ListNext(first); n; n = ListNext(n)) last = static_cast<AreaLink*>(n);
      if (last != first) {
        NoteNodeEdit(edits, area, &last->address);
        ListUnlink(area->nodes, last);
        ListFreeElement(last);
      }
    }
    if (hasAdded) continue;
    NoteNodeEdit(edits, area, &added);
    if (AreaLink* node = NewAreaLink(area)) {
      node->address = added;
      SetNodePassword(config, node, "pw");
    }
  }
  if (FindAreaByTag(config, "FUZZNEW")) return;
  if (AreaEntry* area = NewArea(config)) {
    CopyBounded(area->tag, "FUZZNEW", sizeof area->tag);
    if (SetAreaText(&area->directory, "/fuzz/new")) NoteAreaCreated(edits, area);
  }
}

}  // namespace


extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) std::abort();
  startDir = cwd;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The writer works in the current directory, as zovek does; the fuzzer's
  // own paths are relative to where it was started.
  if (chdir(FuzzDir().c_str()) != 0) std::abort();
  FuzzFile("zovek.cfg", data, size);
  Log log;  // no file, no echo
  // The careful reading of zovek check takes what the plain one takes.
  static ConfigSettings careful;
  careful = ConfigSettings{};
  ConfigRead carefulRead;
  ConfigCheck check;
  int carefulResult = ReadConfig(&log, "zovek.cfg", &careful, &carefulRead, &check);
  FreeConfigLists(&careful);
  static ConfigSettings config;
  config = ConfigSettings{};
  ConfigRead read;
  int result = ReadConfig(&log, "zovek.cfg", &config, &read);
  if (result != carefulResult || read.areas != carefulRead.areas || read.nodes != carefulRead.nodes) {
    std::abort();
  }
  if (result) {
    ConfigEdits edits;
    ChangeEveryArea(&config, &edits);
    if (!RewriteConfig(&log, &config, &edits)) std::abort();
    long nodes = 0;
    for (auto* area = static_cast<AreaEntry*>(ListFirst(config.areas)); area;
         area = static_cast<AreaEntry*>(ListNext(area))) {
      nodes += static_cast<long>(ListCount(area->nodes));
    }
    static ConfigSettings again;
    again = ConfigSettings{};
    if (!ReadConfig(&log, "zovek.cfg", &again, &read)) std::abort();  // the rewrite broke the file
    FreeConfigLists(&again);
    if (read.areas != static_cast<long>(ListCount(config.areas)) || read.nodes != nodes) std::abort();
  }
  FreeConfigLists(&config);
  if (chdir(startDir.c_str()) != 0) std::abort();
  return 0;
}
