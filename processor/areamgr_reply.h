// The text of an area-manager reply as the commands build it: the request's
// handling stores it whole, once, when the request is answered.
#pragma once

#include <string>

// With replay set (a request whose reply is stored already) the changes are
// made again and nothing is added or sent.
struct AmgrReply {
  std::string text;
  bool replay = false;
};

// Adds the formatted text to reply; nothing with replay set.
void ReplyPrintf(AmgrReply* reply, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
