// Fileboxes: a folder the mailer sends whole to one node (binkd's obox of a
// node, or a box of its brakebox directory) and deletes each file from once
// sent. A file goes in whole under its own name or not at all: a hard link
// of the file sent, or, where the box lies on another file system, a copy
// written unnamed (or under a name starting with '.', which the mailer
// passes over) and named when complete; so that what the mailer deletes is
// the box's own, never the area's file.
#pragma once

#include <cstddef>
#include <string>

#include "netmail/attach.h"
#include "toolbox/log.h"

// Puts the files of attaches, in order, into the box at dir (a Linux path;
// made when missing, as the mailer may remove an empty box, its parent must
// exist), each under the name of its file on disk. An attach whose FLAGS
// hold KFS (a TIC file, the program's own) is moved in, the others are
// linked or copied. A file of that name already in the box counts as this
// one when it holds the same bytes (left by a run that ended before it
// noted it); another one makes the attach fail: the box's file goes first,
// this one with a later run. Returns the number put in before the first that
// failed (that one logged with an ERROR line).
size_t PutIntoFilebox(Log* log, const char* dir, const FileAttach* attaches, size_t count);

// 1 when the box at dir holds the file at filePath under its name: with the
// same bytes, or, when filePath is gone (a TIC file moved in), any file of
// its name.
int FileboxHolds(const char* dir, const char* filePath);

// Why attach can never go into the box at dir (the path in the box does not
// fit), as an ERROR line's text; "" when it can.
std::string FileboxAttachUnfit(const char* dir, const FileAttach* attach);
