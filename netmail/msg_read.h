// Reading a stored message: its header, its text line by line, and the
// addresses its header and INTL, FMPT and TOPT lines give.
#pragma once

#include "netmail/msg.h"
#include "toolbox/address.h"
#include "toolbox/fileops.h"

// 1 only when all 190 bytes were read.
int ReadMsgHeader(const char* path, MsgHeader* header);

// The message text, read line by line: a line ends at CR or LF and holds at
// most 253 bytes (a longer one comes in pieces); buffers hold kMsgLineSize.
constexpr int kMsgLineSize = 254;
// Opens the message at path for reading, past its header, into text (read in
// blocks); 1, or 0 when it cannot be opened. CloseMsgText closes it.
int OpenMsgText(const char* path, LineReader* text);
// The next line into line; returns its length (0 for an empty line). *atEnd
// becomes 1 once no further line follows (also after a read error).
int ReadMsgTextLine(LineReader* text, char* line, int* atEnd);
void CloseMsgText(LineReader* text);
// Origin and destination from the header and the INTL/FMPT/TOPT lines; 0 when
// the file cannot be opened.
int ReadMsgAddresses(const char* path, const MsgHeader* header, FidoAddress* orig,
                     FidoAddress* dest);
