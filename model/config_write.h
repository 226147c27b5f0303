// The configuration writer: the whole model back into zovek.cfg in its
// canonical layout (written to zovek.gfc, synced, then put over zovek.cfg in
// one rename).
#pragma once

#include "model/config.h"
#include "platform/platform.h"

// Writes the model to "zovek.gfc" in the current directory and, when that was
// written and synced completely, replaces "zovek.cfg" by it in one step.
// Failures are logged; zovek.cfg is then left as it was. 1 when zovek.cfg
// holds the model, 0 otherwise.
int WriteConfig(const ConfigSettings* config);

// Writes the block of one area (AREA line, AKA, REPORT, DESC, node lines and
// an empty line) to f. 1 when every write succeeded, else 0.
int WriteAreaBlock(const ConfigSettings* config, const AreaEntry* area, TextFile* f);
