// FidoNet addresses: parsing any text, the "%d:%d/%d.%d" form and the order.
#include "toolbox/address.h"

#include <cstdio>
#include <cstring>

#include "toolbox/text.h"

namespace {

// The number after the first `separator` of text, 0 when there is none.
int16_t NumberAfter(const char* text, char separator) {
  const char* at = std::strchr(text, separator);
  return at ? DecimalInt16(at + 1) : 0;
}

int Order(int16_t a, int16_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

}  // namespace

void ParseAddress(const char* text, FidoAddress* address) {
  // The separators are looked for independently: "1.2:3" is zone 1, net 3, point 2.
  address->zone = DecimalInt16(text);
  address->net = NumberAfter(text, ':');
  address->node = NumberAfter(text, '/');
  address->point = NumberAfter(text, '.');
}

int FormatAddress(const FidoAddress* address, char* text) {
  return std::snprintf(text, 32, "%d:%d/%d.%d", address->zone, address->net, address->node,
                       address->point);
}

int CompareAddress(const FidoAddress* a, const FidoAddress* b) {
  if (int c = Order(a->zone, b->zone)) return c;
  if (int c = Order(a->net, b->net)) return c;
  if (int c = Order(a->node, b->node)) return c;
  return Order(a->point, b->point);
}

void CopyAddress(FidoAddress* dest, const FidoAddress* src) { *dest = *src; }
