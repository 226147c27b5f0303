// Area lists that file networks and uplinks publish, one reader per form: the
// list lines zovekconv converts ("AREA" lines, the description from byte 28)
// and the FILEECHO.NA form of one "<tag> <description>" a line. ReadAreaList
// takes either, line by line, and keeps no junk of a list from another system.
#pragma once

#include <string>
#include <vector>

// Cleans line in place and, for an "AREA" line of at least four words,
// stores its tag (256 bytes, as written) and points desc at its description
// (the cleaned line from byte 28 on). 0 for every other line; empty lines and
// lines that start with '%' are comments.
int ParseAreaListEntry(char* line, char* tag, const char** desc);

// One area of a list: its tag upper-cased, its description cut to the
// model's field.
struct ListedArea {
  std::string tag;
  std::string desc;
};

// What ReadAreaList found: the areas in list order, each tag once, and the
// lines skipped as junk (a blank or over-long tag, a control byte or a byte
// above 0x7e in the tag, a wildcard * or ? in it or a + - % before it, a
// control byte anywhere, an "AREA" line without its words, a tag listed
// before).
struct AreaListRead {
  std::vector<ListedArea> areas;
  long junk = 0;
};

// Reads the list at path into read; comments (';' or '%' first) and empty
// lines are no entries. 1, or 0 when it cannot be opened or read (the cause
// in LastErrorText; read then holds the lines read before).
int ReadAreaList(const char* path, AreaListRead* read);
