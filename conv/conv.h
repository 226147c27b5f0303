// The area list converter: turns a file network's area lists <NET>.NA and
// <NET>.NO into AREA blocks of passthrough areas in <NET>.CFG, with a node
// line for the network's uplink in planet mode.
#pragma once

#include <cstddef>

// Planet mode takes the uplink from the environment, so that the password
// never shows in the process list and is never built in.
constexpr const char* kUplinkVariable = "ZOVEKCONV_UPLINK";      // zone:net/node
constexpr const char* kPasswordVariable = "ZOVEKCONV_PASSWORD";  // the link password
// The node password field of the configuration holds 15 characters.
constexpr size_t kUplinkPasswordSize = 16;

// The node line of planet mode.
struct Uplink {
  char address[32];                     // "zone:net/node"
  char password[kUplinkPasswordSize];   // one word
};

// Fills uplink from the two environment variables. 0 when one is missing or
// not of its form (an address zone:net/node; a password of 1 to 15 printable
// characters without blanks).
int ReadUplinkSettings(Uplink* uplink);

// Appends the AREA block of every area entry of the list listName to cfgName,
// with the node line of uplink when it is given (planet mode), and prints the
// progress dots and the "Areas converted" line. 0 when a file cannot be
// opened (reported on the console), else 1.
int ConvertList(const char* listName, const char* cfgName, const Uplink* uplink);
