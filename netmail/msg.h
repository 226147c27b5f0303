// Stored netmail messages: the 190-byte FTS-0001 header (little-endian, written
// and read byte by byte), message numbers, file-attach messages, the head of an
// area-manager reply, and the reading of headers and addresses.
#pragma once

#include <cstdint>

#include "toolbox/address.h"

constexpr int kMsgHeaderSize = 190;

constexpr uint16_t MSG_PRIVATE = 0x0001;
constexpr uint16_t MSG_CRASH = 0x0002;
constexpr uint16_t MSG_FILE_ATTACHED = 0x0010;
constexpr uint16_t MSG_KILL_SENT = 0x0080;
constexpr uint16_t MSG_LOCAL = 0x0100;
constexpr uint16_t MSG_HOLD = 0x0200;

struct MsgHeader {
  char fromUserName[36];
  char toUserName[36];
  char subject[72];
  char dateTime[20];
  uint16_t timesRead;
  uint16_t destNode;
  uint16_t origNode;
  uint16_t cost;
  uint16_t origNet;
  uint16_t destNet;
  uint16_t destZone;
  uint16_t origZone;
  uint16_t destPoint;
  uint16_t origPoint;
  uint16_t replyTo;
  uint16_t attribute;
  uint16_t nextReply;
};

// Header <-> its 190 bytes. Unpacking cuts every text field to its width.
void PackMsgHeader(const MsgHeader* header, unsigned char* bytes);
void UnpackMsgHeader(const unsigned char* bytes, MsgHeader* header);

// The number for a new message: above every *.MSG name (any case) in dir.
int32_t NextMsgNumber(const char* dir);
// Writes a file-attach message into cfg.mail (or, with BSO set, a flow-file
// line); 1 when written, 0 with an ERROR line.
int WriteFileAttach(const char* filePath, const FidoAddress* orig, const FidoAddress* dest,
                    uint16_t attribute, const char* flags);
// Header and control lines of an area-manager reply into handle h.
void WriteReplyHead(int h, const FidoAddress* ours, const FidoAddress* sender,
                    const char* recipientName, uint16_t attribute);
// 1 only when all 190 bytes were read.
int ReadMsgHeader(const char* path, MsgHeader* header);
// Origin and destination from the header and the INTL/FMPT/TOPT lines; 0 when
// the file cannot be opened.
int ReadMsgAddresses(const char* path, const MsgHeader* header, FidoAddress* orig,
                     FidoAddress* dest);
