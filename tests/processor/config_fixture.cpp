// The configuration model as text, and the fixture of the configuration tests.
#include "tests/processor/config_fixture.h"

#include <unistd.h>

#include <cstdio>

#include "processor/config.h"
#include "processor/config_read.h"
#include "toolbox/log.h"

// Gives the configuration tests a fresh directory, an empty model and a record of what was logged.
// SetUp enters the directory and hooks the log, Read puts a text there as zovek.cfg and parses it
// into the global cfg, and DescribeModel turns cfg back into text that tests compare as one
// string. The messages are static because the log calls a plain function that has no fixture
// object at hand, so SetUp must clear them for each test.
std::vector<std::string> ConfigTest::messages;

namespace {

std::string Address(const FidoAddress& a) {
  char text[kAddressTextSize];
  FormatAddress(&a, text);
  return text;
}

// An empty value gives no line, so an unset setting and one set to nothing look the same in the
// description.
void Item(std::string& out, const char* name, const char* value) {
  if (value[0]) out += std::string(name) + "=" + value + "\n";
}

void CollectMessage(const char*, const char* message) { ConfigTest::messages.push_back(message); }

}  // namespace

// The order of the lines is fixed and lists keep their own order, so two models compare equal only
// when their areas, links and nodes stand in the same sequence. A setting takes part in a
// comparison only if it has a line here.
std::string DescribeModel() {
  std::string out;
  Item(out, "WILDCAT", cfg.wildcat);
  if (cfg.wc3) out += "WC3\n";
  Item(out, "INFILES", cfg.infiles);
  Item(out, "OUTFILES", cfg.outfiles);
  Item(out, "MAIL", cfg.mail);
  Item(out, "MAINADDRESS", cfg.mainAddressText);
  // The address appears twice, as typed and as parsed, so a parsing error shows even when the text
  // survived.
  if (cfg.mainAddressText[0]) out += "main=" + Address(cfg.mainAddress) + "\n";
  Item(out, "NEWFILESLIST", cfg.newfileslist);
  Item(out, "SYSOP", cfg.sysop);
  Item(out, "REPORT", cfg.report);
  Item(out, "LOGO", cfg.logo);
  Item(out, "BSO", cfg.bso);
  for (auto* aka = static_cast<FidoAddress*>(ListFirst(cfg.akas)); aka;
       aka = static_cast<FidoAddress*>(ListNext(aka))) {
    out += "aka " + Address(*aka) + "\n";
  }
  for (auto* link = static_cast<LinkEntry*>(ListFirst(cfg.links)); link;
       link = static_cast<LinkEntry*>(ListNext(link))) {
    char letters[33];
    out += "link " + Address(link->address) + " pw=" + link->password +
           " groups=" + FormatGroupLetters(link->groups, letters) + "\n";
  }
  for (auto* area = static_cast<AreaEntry*>(ListFirst(cfg.areas)); area;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    char letters[33];
    out += "area " + std::string(area->tag) + " dir=" + area->directory +
           " number=" + std::to_string(area->number) + " flags=" + std::to_string(area->flags) +
           " groups=" + FormatGroupLetters(area->groups, letters) + " aka=" + Address(area->aka) +
           " report=" + area->report + " desc=" + area->desc + "\n";
    for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node;
         node = static_cast<AreaLink*>(ListNext(node))) {
      char flags[6];
      out += "  node " + Address(node->address) + " pw=" + node->password +
             " flags=" + FormatNodeFlags(node->flags, flags) + "\n";
    }
  }
  return out;
}

void ConfigTest::SetUp() {
  char cwd[4096];
  // The old directory must be known before chdir, since TearDown returns to it.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldCwd = cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  messages.clear();
  ResetConfig();
  LogSetLevel(3);
  LogSetEcho(CollectMessage);
}

void ConfigTest::TearDown() {
  // Unhooked first, so nothing logged during the clean-up is collected.
  LogSetEcho(nullptr);
  FreeConfigLists();
  ResetConfig();
  ASSERT_EQ(chdir(oldCwd.c_str()), 0);
}

// Turns each line end into CR LF, so "WC3\n" is stored as "WC3\r\n"; callers pass plain "\n". The
// relative name works because SetUp made the test directory current.
int ConfigTest::Read(const std::string& text) {
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  WriteFile(dir / "zovek.cfg", dos);
  return ReadConfig("zovek.cfg");
}

// Matches whole messages only, and counts those from anywhere in the current test, not just from
// the last call.
bool ConfigTest::Logged(const std::string& message) const {
  for (const std::string& m : messages) {
    if (m == message) return true;
  }
  return false;
}
