// FidoAddress: zone:net/node.point, four signed 16-bit numbers, with its text
// form "%d:%d/%d.%d" (the point always shown).
#pragma once

#include <cstdint>

struct FidoAddress {
  int16_t zone, net, node, point;
};

// Fills address from any text; never fails (missing parts are 0). A domain
// before '#' ("fidonet#2:240/5.0") is passed over.
void ParseAddress(const char* text, FidoAddress* address);
// 1 when text is a whole address that ParseAddress reads as written:
// zone:net/node or zone:net/node.point, each a number of 0 to 32767 (the zone
// at least 1), optionally followed by @domain.
int IsAddressText(const char* text);
// Writes "%d:%d/%d.%d" into text (at least 32 bytes); returns its length.
int FormatAddress(const FidoAddress* address, char* text);
// 1 when a > b, -1 when a < b, 0 when equal (zone, net, node, point in turn).
int CompareAddress(const FidoAddress* a, const FidoAddress* b);
void CopyAddress(FidoAddress* dest, const FidoAddress* src);
