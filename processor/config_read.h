// The reader of zovek.cfg: one keyword table applied line by line, which
// builds `cfg` and its lists of areas, links and own addresses.
#pragma once

#include <cstddef>

// Longest configuration line taken whole (room for a keyword and a whole
// Linux path); the rest of a longer line is ignored, never read as a line.
constexpr size_t kConfigLineMax = 8191;

// Reads the configuration file at path into cfg, creating the three lists
// first (any lists from before are freed). 1 when it was read without error;
// 0 when it cannot be opened, a list cannot be created or an entry cannot be
// allocated (with its ERROR line; cfg.configError set).
int ReadConfig(const char* path);
