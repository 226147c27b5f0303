// The configuration writer: the changes a run made to its model (node lines
// added, removed or given other flags, areas created) put into zovek.cfg as
// it is when the run ends, every other line left as the sysop wrote it; the
// new text written to zovek.gfc, synced, then put over zovek.cfg in one rename.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/config.h"
#include "toolbox/log.h"

// A node the run changed in an area: the area's tag, the address, and the
// flags of each of the area's entries of that address before the first
// change (none: the area had none).
struct NodeEdit {
  std::string tag;
  FidoAddress address;
  std::vector<uint16_t> flagsBefore;
};

// What a run changed in its model of zovek.cfg. Made empty with the run and
// filled by the steps that change the model, before each change.
struct ConfigEdits {
  std::vector<NodeEdit> nodes;             // each entry once, by its first change
  std::unordered_set<std::string> noted;   // "TAG address" of the entries in nodes
  std::vector<std::string> areas;          // tags of the areas created
};

// Notes how the entries of address in area stand before the run's first
// change of them (later changes note nothing). The run adds an entry only
// where there is none and removes the first one.
void NoteNodeEdit(ConfigEdits* edits, const AreaEntry* area, const FidoAddress* address);
// Notes an area the run created (its block is written whole).
void NoteAreaCreated(ConfigEdits* edits, const AreaEntry* area);
// 1 when the run changed its model, else 0.
int ConfigEdited(const ConfigEdits* edits);

// Puts the changes of edits into "zovek.cfg" of the current directory (or
// the file a symbolic link of that name leads to) as it is now: read again,
// each node line the run added goes after the last line of its area's block,
// one it removed is taken out, one whose flags it changed gets those flags
// (any the sysop changed meanwhile stay), each area it created is appended
// as a block; every other byte stays. A change the text no longer allows (its
// area gone, the entry already there or removed by the sysop) is not made and
// logged. When zovek.cfg changes while it is being rewritten the rewrite
// starts again from the new text; when it cannot be read as a whole model
// now, it is left untouched. 1 when zovek.cfg holds the changes it can take,
// 0 (logged; zovek.cfg as it was) otherwise.
int RewriteConfig(Log* log, const ConfigSettings* config, const ConfigEdits* edits);
