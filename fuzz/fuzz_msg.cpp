// The netmail header and address reader over any bytes as a stored message.
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "netmail/msg_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FuzzFile("1.msg", data, size);
  MsgHeader header;
  if (!ReadMsgHeader(path.c_str(), &header)) return 0;
  // Each text field is cut to its width even when the file holds no zero byte.
  if (strnlen(header.fromUserName, sizeof header.fromUserName) == sizeof header.fromUserName ||
      strnlen(header.toUserName, sizeof header.toUserName) == sizeof header.toUserName ||
      strnlen(header.subject, sizeof header.subject) == sizeof header.subject ||
      strnlen(header.dateTime, sizeof header.dateTime) == sizeof header.dateTime) {
    std::abort();
  }
  FidoAddress orig{}, dest{};
  ReadMsgAddresses(path.c_str(), &header, &orig, &dest);
  return 0;
}
