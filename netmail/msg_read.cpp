// A stored message read: header, text lines and addresses.
#include "netmail/msg_read.h"

#include <memory>

#include "platform/platform.h"
#include "toolbox/text.h"

namespace {

// The line reader takes at most this many bytes of a text line.
constexpr int kTextLineMax = kMsgLineSize - 1;

}  // namespace

// The bytes go into a local buffer first, so header stays untouched when the file cannot be opened
// or is too short.
int ReadMsgHeader(const char* path, MsgHeader* header) {
  int h = FileOpen(path, FILE_READ);
  if (h == -1) return 0;
  unsigned char bytes[kMsgHeaderSize];
  long got = FileRead(h, bytes, sizeof bytes);
  FileClose(h);
  if (got != kMsgHeaderSize) return 0;
  UnpackMsgHeader(bytes, header);
  return 1;
}

int OpenMsgText(const char* path, LineReader* text) {
  text->pos = text->len = 0;
  text->failed = false;
  text->h = FileOpen(path, FILE_READ);
  if (text->h == -1) return 0;
  // This read goes straight to the handle, past the reader's own buffer, so the first block the
  // reader fetches begins at the text.
  unsigned char skipped[kMsgHeaderSize];
  // A shorter file simply has no text: the reader then meets its end at once.
  FileRead(text->h, skipped, sizeof skipped);
  return 1;
}

int ReadMsgTextLine(LineReader* text, char* line, int* atEnd) {
  return ReadBufferedLine(text, line, kTextLineMax, atEnd);
}

void CloseMsgText(LineReader* text) {
  FileClose(text->h);
  text->h = -1;
}

// Only net and node come from the header; zone and point keep what the caller put there unless a
// control line sets them, so both need defaults beforehand.
int ReadMsgAddresses(const char* path, const MsgHeader* header, FidoAddress* orig,
                     FidoAddress* dest) {
  orig->net = static_cast<int16_t>(header->origNet);
  orig->node = static_cast<int16_t>(header->origNode);
  dest->net = static_cast<int16_t>(header->destNet);
  dest->node = static_cast<int16_t>(header->destNode);

  auto text = std::make_unique<LineReader>();
  if (!OpenMsgText(path, text.get())) return 0;
  char line[kMsgLineSize];
  int atEnd = 0;
  while (!atEnd) {
    // An empty line goes back to the loop test, which still sees atEnd; a last line with text is
    // parsed first.
    if (ReadMsgTextLine(text.get(), line, &atEnd) == 0) continue;
    char words[5][256];
    SplitTokens(Trim(line), words, 5, "\x01");
    if (CompareNoCase(words[0], "fmpt") == 0) {
      orig->point = DecimalInt16(words[1]);
    } else if (CompareNoCase(words[0], "topt") == 0) {
      dest->point = DecimalInt16(words[1]);
    } else if (CompareNoCase(words[0], "intl") == 0) {
      // INTL names the destination first: "INTL 2:280/1 1:105/6" gives dest zone 2 and orig zone
      // 1.
      dest->zone = DecimalInt16(words[1]);
      orig->zone = DecimalInt16(words[2]);
    }
  }
  CloseMsgText(text.get());
  return 1;
}
