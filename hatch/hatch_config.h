// ZovekHatch's own reading of zovek.cfg: the directories (BSO included), the main address,
// the sysop, the LINKs and the areas with their AKA, DESC and node lines, read
// from the raw lines (only the line end removed) into the global cfg.
#pragma once

// Creates cfg's lists and reads the file at path into them. 1 once the file
// could be opened, whatever it holds (lines without memory are skipped, a
// "WARNING! Low memory" line for areas and node entries); 0 when the lists
// cannot be created or the file opened ("ERROR opening [r] '%s'" logged).
int ReadHatchConfig(const char* path);
