// Shared pieces of the netmail tests: a configuration with its netmail
// directory in a fresh temporary tree, the log lines of the test, and stored
// messages built and taken apart byte by byte (independently of netmail/msg*.cpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/config.h"
#include "netmail/msg_numbers.h"
#include "netmail/route.h"
#include "netmail/sendfile.h"
#include "tests/support/testsupport.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// Every message logged since the fixture started.
extern std::vector<std::string> logged;
bool Logged(const std::string& message);
// True when some logged message holds text.
bool LoggedAnywhere(const std::string& text);

class NetmailTest : public ::testing::Test {
 protected:
  TempDir tmp;
  std::string mail;
  ConfigSettings config{};
  NetmailRoute route{};
  MsgIdSerials serials;  // in tmp
  MessageDir messages;   // of mail, through route
  Log log;               // every message into logged
  // The route of config as it is now.
  const NetmailRoute* Route();
  void SetUp() override;
  void TearDown() override;
};

FidoAddress Addr(const char* text);

// A little-endian 16-bit word of bytes at offset.
uint16_t WordAt(const std::string& bytes, size_t offset);
// The zero-ended text of a field at offset of width bytes.
std::string TextAt(const std::string& bytes, size_t offset, size_t width);

struct MessageSpec {
  std::string from = "Ann Link";
  std::string to = "Zovek";
  std::string subject;
  uint16_t origNet = 240, origNode = 5, destNet = 240, destNode = 1;
  uint16_t attribute = 0x0101;
  std::string text;  // everything after the header, byte by byte
};
// The 190 header bytes and the text of a stored message.
std::string MessageBytes(const MessageSpec& spec);
