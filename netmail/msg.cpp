// The stored message's header as bytes and back, its builder, and the
// control lines of the messages this system writes.
#include "netmail/msg.h"

#include <cstring>
#include <string>

#include "toolbox/date.h"
#include "toolbox/notice.h"
#include "toolbox/text.h"

namespace {

// Field offsets of the header on disk.
constexpr int kFromOffset = 0;
constexpr int kToOffset = 36;
constexpr int kSubjectOffset = 72;
constexpr int kDateOffset = 144;
// Each offset is the one before plus that field's width: 36 + 36 = 72, + 72 = 144, + 20 = 164.
// Thirteen words of two bytes then end at 190, kMsgHeaderSize.
constexpr int kWordsOffset = 164;  // the thirteen 16-bit words, in struct order

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void PutWord(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

uint16_t GetWord(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// A text field from disk: up to the first zero byte, never more than width - 1
// bytes, the rest of the field zero (outside input need not hold a zero byte).
void UnpackText(const unsigned char* src, size_t width, char* dest) {
  size_t n = 0;
  // The bound is tested before src is read, so a 36-byte field without a zero byte gives 35
  // characters and its last byte is dropped.
  while (n + 1 < width && src[n] != 0) {
    dest[n] = static_cast<char>(src[n]);
    n++;
  }
  // n is at most width - 1 here, so at least one zero is written and dest always ends as a string.
  memset(dest + n, 0, width - n);
}

}  // namespace

// Text fields are copied at full width, so whatever follows a terminator in the struct reaches the
// disk too; the header should be zeroed before it is filled.
void PackMsgHeader(const MsgHeader* header, unsigned char* bytes) {
  memset(bytes, 0, kMsgHeaderSize);
  memcpy(bytes + kFromOffset, header->fromUserName, sizeof header->fromUserName);
  memcpy(bytes + kToOffset, header->toUserName, sizeof header->toUserName);
  memcpy(bytes + kSubjectOffset, header->subject, sizeof header->subject);
  memcpy(bytes + kDateOffset, header->dateTime, sizeof header->dateTime);
  // This order is the disk format and must match the list in UnpackMsgHeader. Note that origNet
  // comes before destNet, though destNode comes before origNode. attribute, at index 11, lands at
  // 164 + 22 = 186.
  const uint16_t words[] = {header->timesRead, header->destNode,  header->origNode,
                            header->cost,      header->origNet,   header->destNet,
                            header->destZone,  header->origZone,  header->destPoint,
                            header->origPoint, header->replyTo,   header->attribute,
                            header->nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
    PutWord(bytes + kWordsOffset + 2 * i, words[i]);
}

void UnpackMsgHeader(const unsigned char* bytes, MsgHeader* header) {
  UnpackText(bytes + kFromOffset, sizeof header->fromUserName, header->fromUserName);
  UnpackText(bytes + kToOffset, sizeof header->toUserName, header->toUserName);
  UnpackText(bytes + kSubjectOffset, sizeof header->subject, header->subject);
  UnpackText(bytes + kDateOffset, sizeof header->dateTime, header->dateTime);
  uint16_t* words[] = {&header->timesRead, &header->destNode,  &header->origNode,
                       &header->cost,      &header->origNet,   &header->destNet,
                       &header->destZone,  &header->origZone,  &header->destPoint,
                       &header->origPoint, &header->replyTo,   &header->attribute,
                       &header->nextReply};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
    *words[i] = GetWord(bytes + kWordsOffset + 2 * i);
}

void FillMsgHeader(MsgHeader* header, const char* from, const char* to, const char* subject,
                   const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute,
                   bool zonesAndPoints) {
  // Clears the words not set below, such as cost and replyTo. The texts passed in must not lie in
  // header itself, as they would be wiped here.
  memset(header, 0, sizeof *header);
  CopyBounded(header->fromUserName, from, sizeof header->fromUserName);
  CopyBounded(header->toUserName, to, sizeof header->toUserName);
  CopyBounded(header->subject, subject, sizeof header->subject);
  char date[kDateTextSize];
  CopyBounded(header->dateTime, FormatMsgDate(date), sizeof header->dateTime);
  // The casts keep the low 16 bits, so -1 becomes 65535; MessageAttaches casts the same way, so
  // its keys match what is read back.
  header->destNode = static_cast<uint16_t>(dest->node);
  header->destNet = static_cast<uint16_t>(dest->net);
  header->origNode = static_cast<uint16_t>(orig->node);
  header->origNet = static_cast<uint16_t>(orig->net);
  if (zonesAndPoints) {
    header->destZone = static_cast<uint16_t>(dest->zone);
    header->destPoint = static_cast<uint16_t>(dest->point);
    header->origZone = static_cast<uint16_t>(orig->zone);
    header->origPoint = static_cast<uint16_t>(orig->point);
  }
  header->attribute = attribute;
}

std::string MsgControlLines(Log* log, MsgIdSerials* serials, const FidoAddress* orig, const FidoAddress* dest,
                            const char* flags, bool closePid) {
  std::string text;
  // INTL names the destination first and carries no points; those follow in FMPT and TOPT when not
  // 0.
  text += Formatted("\x01INTL %d:%d/%d %d:%d/%d\r", dest->zone, dest->net, dest->node, orig->zone,
                    orig->net, orig->node);
  // The literal is split because F is a hex digit and would be taken into the \x01 escape; the T
  // of TOPT is not.
  if (orig->point != 0) text += Formatted("\x01" "FMPT %d\r", orig->point);
  if (dest->point != 0) text += Formatted("\x01TOPT %d\r", dest->point);
  text += Formatted("\x01MSGID: %d:%d/%d.%d %08lx\r", orig->zone, orig->net, orig->node,
                    orig->point, static_cast<unsigned long>(NextMsgIdSerial(log, serials)));
  // With closePid unset the text stops inside this line, so flags should be given only with
  // closePid set.
  text += Formatted("\x01PID: Zovek %s", kVersionText);
  if (closePid) text += '\r';
  // FLAGS stays last, even when its text is empty: WholeAttachMessage takes it and the final CR as
  // proof that a message is whole.
  if (flags != nullptr) text += Formatted("\x01" "FLAGS %s\r", flags);
  return text;
}

std::string MsgHeaderBytes(const MsgHeader* header) {
  unsigned char bytes[kMsgHeaderSize];
  PackMsgHeader(header, bytes);
  // The length is given because the header holds zero bytes, at which a plain C string would end.
  return std::string(reinterpret_cast<const char*>(bytes), kMsgHeaderSize);
}
