// One file attach, whichever store takes it (a stored message or a flow-file
// line): the file with its FLAGS text, the attribute word of netmail whose
// Crash and Hold bits also choose a flow file's flavour, and the file's path
// on disk as the mailer opens it.
#pragma once

#include <cstdint>

constexpr uint16_t MSG_PRIVATE = 0x0001;
constexpr uint16_t MSG_CRASH = 0x0002;
constexpr uint16_t MSG_FILE_ATTACHED = 0x0010;
constexpr uint16_t MSG_KILL_SENT = 0x0080;
constexpr uint16_t MSG_LOCAL = 0x0100;
constexpr uint16_t MSG_HOLD = 0x0200;

// The attribute word of a file attach to a node: Private, FileAttached,
// KillSent and Local, plus Crash for NODE_CRASH, else HoldForPickup for NODE_HOLD.
uint16_t FileAttachAttribute(uint16_t nodeFlags);

// One file to attach and the FLAGS text of its attach; onDisk: filePath is
// the path as it is on disk already, looked up by the caller (or made by it).
struct FileAttach {
  const char* filePath;
  const char* flags;
  bool onDisk = false;
};
// The path on disk of attach's file into host (kPathMax bytes): as it stands
// when onDisk, else looked up; 0 when it does not fit.
int AttachHostPath(const FileAttach* attach, char* host);
// path as an absolute path on disk (looked up unless onDisk, the current
// directory put before a relative one) into host (kPathMax bytes); 0 when
// it does not fit.
int AbsoluteHostPath(const char* path, char* host, bool onDisk = false);
