// FidoNet addresses: any text parses, the text form, and the order.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/address.h"

namespace {
// Checks the exact results of parsing, formatting, comparing and copying addresses. Parsed sends a
// text through ParseAddress and FormatAddress, starting from an address of nines so that a number
// the parser leaves unset shows as 9 where the tables expect 0. The comparison table needs no text
// and is run in both directions.
std::string Parsed(const char* text) {
  FidoAddress a{9, 9, 9, 9};
  ParseAddress(text, &a);
  char out[32];
  FormatAddress(&a, out);
  return out;
}
}  // namespace

TEST(Address, ParseTakesEachNumberAfterItsSeparator) {
  struct {
    const char *text, *out;
  } cases[] = {
      {"2:240/5.1", "2:240/5.1"},
      {"2:240/5", "2:240/5.0"},
      {"240/5", "240:0/5.0"},  // the first number is always the zone
      {"2:240", "2:240/0.0"},
      {"", "0:0/0.0"},
      {"garbage", "0:0/0.0"},
      {"  2: 240/ 5. 1", "2:240/5.1"},
      {"1.2:3/4", "1:3/4.2"},          // separators found in any order
      {"2:240/5.1:7/8.9", "2:240/5.1"},  // only the first of each
      {"-2:-240/-5.-1", "-2:-240/-5.-1"},
      {"70000:65535/32768.99999999999", "4464:-1/-32768.-6145"},  // wrapped to 16 bits
      {"2:x/y.z", "2:0/0.0"},
      {"\x84\xff:\x01", "0:0/0.0"},
      {"fidonet#2:240/5.0", "2:240/5.0"},  // a fully qualified address: the domain passed over
      {"Fido-Net_2#2:240/5", "2:240/5.0"},
      {"#2:240/5", "0:240/5.0"},  // no domain before '#'
      {"fido net#2:240/5", "0:240/5.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.out) << c.text;
}

TEST(Address, FormatShowsThePointAndFitsItsBuffer) {
  FidoAddress a{2, 240, 5, 0};
  char out[32];
  EXPECT_EQ(FormatAddress(&a, out), 9);
  EXPECT_STREQ(out, "2:240/5.0");
  // Four numbers of six characters and three separators make 27; with the zero byte 28 of the 32
  // bytes are used.
  FidoAddress widest{-32768, -32768, -32768, -32768};
  EXPECT_EQ(FormatAddress(&widest, out), 27);
  EXPECT_STREQ(out, "-32768:-32768/-32768.-32768");
}

TEST(Address, CompareOrdersZoneNetNodePoint) {
  struct {
    FidoAddress a, b;
    int out;
  } cases[] = {
      {{2, 240, 5, 0}, {2, 240, 5, 1}, -1},
      {{2, 240, 5, 1}, {2, 240, 5, 1}, 0},
      {{3, 0, 0, 0}, {2, 999, 999, 999}, 1},
      {{2, 241, 0, 0}, {2, 240, 9, 9}, 1},
      {{2, 240, 4, 9}, {2, 240, 5, 0}, -1},
      {{-1, 0, 0, 0}, {1, 0, 0, 0}, -1},  // signed numbers
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareAddress(&c.a, &c.b), c.out);
    // Swapping the sides must flip the sign, and equal addresses stay at 0.
    EXPECT_EQ(CompareAddress(&c.b, &c.a), -c.out);
  }
  FidoAddress copy{};
  FidoAddress src{1, 2, 3, 4};
  CopyAddress(&copy, &src);
  EXPECT_EQ(CompareAddress(&copy, &src), 0);
}
