// MSGID serials that stay unique across the runs and programs of one system:
// the last serial given out is kept in a small file of the run directory,
// and each program reserves a block of serials from it under the file's lock.
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/log.h"

// The serial file, in the run directory of every program.
constexpr const char* kMsgIdFileName = "zovek.sid";
// Serials reserved with one update of the file.
constexpr uint32_t kMsgIdBlock = 64;

// The serials of one program, made by the program and handed down with its
// route: the file at path and the block [next, end) reserved from it.
struct MsgIdSerials {
  std::string path;
  uint32_t next = 0;
  uint32_t end = 0;
  bool unkept = false;  // the file could not be kept: told once, serials from the clock
};

// The next serial: above the time now, above every serial the file names and
// above every one this program gave. A block is reserved when the last is
// used up: the file (created when missing) is locked, read, set to the
// block's last serial and synced. When it cannot be, an ERROR line is logged
// once and the program goes on with the clock and its own serials alone.
uint32_t NextMsgIdSerial(Log* log, MsgIdSerials* serials);
