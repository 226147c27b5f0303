// NextMsgIdSerial: the serial file holds the last reserved serial as eight
// hex digits and a line end; a file that holds anything else counts as none.
#include "netmail/msgid.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/log.h"

namespace {

// The serial the file of path names, 0 when it names none.
uint32_t ReadLastSerial(const char* path) {
  char text[16];
  if (ReadFileHead(FileOpen(path, FILE_READ), text, sizeof text) <= 0) return 0;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 16);
  return end != text && (*end == '\n' || *end == '\0') && value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

// Reserves the block after first, last and the file's serial; 1/0.
int ReserveBlock(MsgIdSerials* serials, uint32_t first) {
  int h = FileOpen(serials->path.c_str(), FILE_APPEND, 0644);
  if (h == -1) return 0;
  if (!FileLockWait(h)) {
    FileClose(h);
    return 0;
  }
  // The file's serial is read only under the lock: another program may have
  // reserved a block since this one's last.
  uint32_t last = ReadLastSerial(serials->path.c_str());
  if (last >= first) first = last + 1;
  uint32_t blockLast = first + kMsgIdBlock - 1;
  char text[16];
  int length = std::snprintf(text, sizeof text, "%08lx\n", static_cast<unsigned long>(blockLast));
  // Reserved before it is used: a killed program never gave a serial the
  // file does not name.
  int ok = FileTruncate(h, 0) && FileWrite(h, text, static_cast<size_t>(length)) == length &&
           FileSync(h);
  ok &= FileClose(h);
  if (!ok) return 0;
  serials->next = first;
  serials->end = blockLast + 1;
  return 1;
}

}  // namespace

uint32_t NextMsgIdSerial(Log* log, MsgIdSerials* serials) {
  uint32_t now = static_cast<uint32_t>(NowSeconds());
  if (serials->next == serials->end && !serials->unkept) {
    uint32_t first = now > serials->next ? now : serials->next;
    if (!ReserveBlock(serials, first)) {
      WriteLog(log, 1, "ERROR keeping MSGID serials in '%s': %s, serials from the clock alone",
               serials->path.c_str(), LastErrorText());
      serials->unkept = true;
    }
  }
  if (serials->unkept && now > serials->next) serials->next = now;
  return serials->next++;
}
