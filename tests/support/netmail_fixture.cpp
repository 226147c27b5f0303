// The netmail tests' tree and log capture, and stored messages built byte by byte.
#include "tests/support/netmail_fixture.h"

#include <cstring>

#include "toolbox/log.h"
#include "toolbox/text.h"

std::vector<std::string> logged;

namespace {
// A plain function without state of its own, so SetUp can hang it on log.echo; the texts go into
// the global list and the first argument is dropped.
int Capture(const char*, const char* message) {
  logged.push_back(message);
  return 0;
}
}  // namespace

bool Logged(const std::string& message) {
  for (const auto& m : logged)
    if (m == message) return true;
  return false;
}

bool LoggedAnywhere(const std::string& text) {
  for (const auto& m : logged)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

// Built anew at each call, so a test that changes config must call again; the next call overwrites
// what the pointer shows.
const NetmailRoute* NetmailTest::Route() {
  route = RouteOf(&log, &config, &serials, &messages);
  return &route;
}

void NetmailTest::SetUp() {
  ASSERT_EQ(CreateConfigLists(&config), 1);
  mail = tmp / "netmail";
  MakeDirs(mail);
  serials.path = tmp / kMsgIdFileName;
  CopyBounded(config.mail, mail.c_str(), sizeof config.mail);
  logged.clear();
  log.echo = Capture;
}

void NetmailTest::TearDown() {
  FreeConfigLists(&config);
}

FidoAddress Addr(const char* text) {
  FidoAddress address;
  ParseAddress(text, &address);
  return address;
}

uint16_t WordAt(const std::string& bytes, size_t offset) {
  // Where char is signed, 0xF0 would spread its sign over the high byte: F0 00 must read as 240,
  // not 0xFFF0.
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes.at(offset)) |
                               static_cast<unsigned char>(bytes.at(offset + 1)) << 8);
}

std::string TextAt(const std::string& bytes, size_t offset, size_t width) {
  std::string field = bytes.substr(offset, width);
  return field.substr(0, field.find('\0'));
}

std::string MessageBytes(const MessageSpec& spec) {
  std::string bytes(190, '\0');
  // Replaces as many bytes as it writes, so the header stays 190 long; a text wider than its field
  // (36 bytes for from) would run into the next one.
  auto put = [&](size_t offset, const std::string& text) { bytes.replace(offset, text.size(), text); };
  auto word = [&](size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
  };
  put(0, spec.from);
  put(36, spec.to);
  put(72, spec.subject);
  put(144, "05 Feb 95  13:56:16");
  word(166, spec.destNode);
  word(168, spec.origNode);
  word(172, spec.origNet);
  word(174, spec.destNet);
  word(186, spec.attribute);
  return bytes + spec.text;
}
