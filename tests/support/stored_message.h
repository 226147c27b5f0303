// Stored netmail messages as the end-to-end tests read them back: the header
// fields they check and the FLAGS line, taken byte by byte from the file
// (independently of netmail/msg*.cpp).
#pragma once

#include <string>
#include <vector>

struct StoredMessage {
  std::string from, to, subject, date;  // each up to its first zero byte
  unsigned attribute = 0;
  std::string dest, orig;  // "zone:net/node.point"
  std::string flags;       // text of the FLAGS line, empty without one
  std::string text;        // after the header, up to the zero byte that ends it
  bool textEnded = false;  // a zero byte ends the text
};

// The message at path; every field empty when the file is shorter than a header.
StoredMessage ReadStoredMessage(const std::string& path);
// The messages of dir in the order of their numbers (every name in dir is a
// message number).
std::vector<StoredMessage> StoredMessages(const std::string& dir);
