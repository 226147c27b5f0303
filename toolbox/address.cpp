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

// Reads the digits at *p as a number of at most 32767 and steps past them; 0
// when there are none or the number is larger.
int TakeNumber(const char** p, long* value) {
  const char* start = *p;
  long n = 0;
  while (**p >= '0' && **p <= '9') {
    n = n * 10 + (**p - '0');
    if (n > 32767) return 0;
    ++*p;
  }
  *value = n;
  return *p != start;
}

int Order(int16_t a, int16_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// text past the domain of a fully qualified address ("fidonet#2:240/5.0");
// text itself when it has none: a name of letters, digits, '-' and '_', then '#'.
const char* PastDomain(const char* text) {
  const char* p = text;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
         *p == '_') {
    p++;
  }
  return *p == '#' && p != text ? p + 1 : text;
}

}  // namespace

void ParseAddress(const char* text, FidoAddress* address) {
  text = PastDomain(text);
  // The separators are looked for independently: "1.2:3" is zone 1, net 3, point 2.
  address->zone = DecimalInt16(text);
  address->net = NumberAfter(text, ':');
  address->node = NumberAfter(text, '/');
  address->point = NumberAfter(text, '.');
}

int IsAddressText(const char* text) {
  const char* p = text;
  long zone, net, node, point;
  if (!TakeNumber(&p, &zone) || zone < 1 || *p++ != ':') return 0;
  if (!TakeNumber(&p, &net) || *p++ != '/' || !TakeNumber(&p, &node)) return 0;
  if (*p == '.' && (++p, !TakeNumber(&p, &point))) return 0;
  if (*p == '@') return p[1] != '\0' && !std::strpbrk(p + 1, ":/.@");
  return *p == '\0';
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
