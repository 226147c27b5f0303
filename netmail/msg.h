// The stored netmail message's format: the 190-byte FTS-0001 header
// (little-endian, written and read byte by byte), the one header builder and
// the control lines this system writes. Files and directories are the other
// msg_* modules'.
#pragma once

#include <cstdint>
#include <string>

#include "netmail/attach.h"
#include "netmail/msgid.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

constexpr int kMsgHeaderSize = 190;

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

// The one header builder: header all zero, then the names and subject (each
// cut to its field), the date now, net and node of both addresses, the
// attribute, and zones and points only when zonesAndPoints is set (a reply
// leaves them 0).
void FillMsgHeader(MsgHeader* header, const char* from, const char* to, const char* subject,
                   const FidoAddress* orig, const FidoAddress* dest, uint16_t attribute,
                   bool zonesAndPoints);
// The header's 190 bytes as a string.
std::string MsgHeaderBytes(const MsgHeader* header);
// The control lines INTL, FMPT, TOPT, MSGID (its serial from serials), PID
// and (when flags is given) FLAGS; the PID line ends with CR only when
// closePid is set.
std::string MsgControlLines(Log* log, MsgIdSerials* serials, const FidoAddress* orig, const FidoAddress* dest,
                            const char* flags, bool closePid);
