// The reader of zovek.cfg: one keyword table applied line by line, which
// builds `cfg` and its lists of areas, links and own addresses.
#pragma once

#include <cstddef>

// Longest configuration line taken whole (room for a keyword and a whole
// Linux path); the rest of a longer line is ignored, never read as a line.
constexpr size_t kConfigLineMax = 8191;

// How an empty password is written on a LINK or node line, so that the group
// or flag letters after it are not taken for the password. The reader takes
// this token for an empty password (no password of the model can hold it).
constexpr const char* kEmptyPasswordToken = "\"\"";

// Reads the configuration file at path into cfg, creating the three lists
// first (any lists from before are freed). 1 when it was read without error;
// 0 when it cannot be opened, a list cannot be created or an entry cannot be
// allocated (with its ERROR line; cfg.configError set).
int ReadConfig(const char* path);
