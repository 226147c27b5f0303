// Stored messages read back field by field from their 190 header bytes.
#include "tests/support/stored_message.h"

#include <algorithm>
#include <cstring>

#include "tests/support/testsupport.h"

namespace {

// Turns a stored message file into separate fields. The file is read whole, then texts are cut at
// fixed offsets and numbers are read as 16-bit words, low byte first. The size check must come
// before the first field, as the readers themselves test no bounds. StoredMessages does the same
// for a whole directory.
unsigned Word(const std::string& bytes, size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::string Address(const std::string& b, size_t zone, size_t net, size_t node, size_t point) {
  return std::to_string(Word(b, zone)) + ":" + std::to_string(Word(b, net)) + "/" +
         std::to_string(Word(b, node)) + "." + std::to_string(Word(b, point));
}

}  // namespace

StoredMessage ReadStoredMessage(const std::string& path) {
  std::string b = ReadFile(path);
  StoredMessage m;
  if (b.size() < 190) return m;
  m.from = std::string(b.c_str(), strnlen(b.c_str(), 36));
  m.to = std::string(b.c_str() + 36, strnlen(b.c_str() + 36, 36));
  m.subject = std::string(b.c_str() + 72, strnlen(b.c_str() + 72, 72));
  m.date = std::string(b.c_str() + 144, strnlen(b.c_str() + 144, 20));
  m.attribute = Word(b, 186);
  m.dest = Address(b, 176, 174, 166, 180);
  m.orig = Address(b, 178, 172, 168, 182);
  size_t at = b.find("\x01" "FLAGS ", 190);
  // The 0x01 byte and the tag make seven bytes, so the value starts at at + 7 and runs up to the
  // carriage return.
  if (at != std::string::npos) m.flags = b.substr(at + 7, b.find('\r', at) - at - 7);
  size_t end = b.find('\0', 190);
  m.textEnded = end != std::string::npos;
  m.text = b.substr(190, m.textEnded ? end - 190 : std::string::npos);
  return m;
}

std::vector<StoredMessage> StoredMessages(const std::string& dir) {
  std::vector<std::string> names = ListDir(dir);
  // ListDir sorts as text, which puts 10 before 2; stol compares the numbers and throws on a name
  // that does not start with one.
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
  std::vector<StoredMessage> all;
  for (const auto& name : names) all.push_back(ReadStoredMessage(dir + "/" + name));
  return all;
}
