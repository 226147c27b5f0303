// The configuration model as text, and the fixture of the configuration tests.
#include "tests/support/config_fixture.h"

#include <unistd.h>

#include <cstdio>

#include "model/config_read.h"
#include "toolbox/log.h"

// Static because the log calls CollectMessage, a plain function with no pointer to the running
// test. SetUp empties it, so one test does not see the messages of another.
std::vector<std::string> ConfigTest::messages;

namespace {

// The text is copied into the returned string, so the local buffer may end with the call.
std::string Address(const FidoAddress& a) {
  char text[kAddressTextSize];
  FormatAddress(&a, text);
  return text;
}

// An empty value leaves no line at all, so an unset text is simply absent from the description.
// The value must not be null, since its first character is read.
void Item(std::string& out, const char* name, const char* value) {
  if (value[0]) out += std::string(name) + "=" + value + "\n";
}

int CollectMessage(const char*, const char* message) {
  ConfigTest::messages.push_back(message);
  return 0;
}

}  // namespace

// Builds the text in one fixed order, with list entries in list order, so two models can be
// compared as plain strings. Settings at their defaults leave no line.
std::string DescribeModel(const ConfigSettings* config) {
  std::string out;
  Item(out, "WILDCAT", config->wildcat);
  if (config->wc3) out += "WC3\n";
  Item(out, "INFILES", config->infiles);
  Item(out, "OUTFILES", config->outfiles);
  Item(out, "MAIL", config->mail);
  Item(out, "MAINADDRESS", config->mainAddressText);
  // The parsed address stands beside its text, so a text that was kept correctly but parsed
  // wrongly still shows.
  if (config->mainAddressText[0]) out += "main=" + Address(config->mainAddress) + "\n";
  Item(out, "NEWFILESLIST", config->newfileslist);
  Item(out, "SYSOP", config->sysop);
  Item(out, "REPORT", config->report);
  Item(out, "LOGO", config->logo);
  Item(out, "BSO", config->bso);
  Item(out, "FILEBOXES", config->fileboxes);
  // The settings that have defaults, when they differ from them.
  if (config->dupeDays) {
    out += "DUPEDAYS=" + std::to_string(config->dupeDays) + (config->dupeDelete ? " DELETE" : "") + "\n";
  }
  if (!config->loopCheck) out += "LOOPCHECK=OFF\n";
  if (config->longDesc) out += "LONGDESC\n";
  // Item drops an empty mark too, so an empty mark reads here just like the default "|".
  if (std::string(config->longDescMark) != "|") Item(out, "LONGDESCMARK", config->longDescMark);
  if (config->execTimeout != kDefaultExecTimeout) {
    out += "EXECTIMEOUT=" + std::to_string(config->execTimeout) + "\n";
  }
  if (config->waitFileHours != kDefaultWaitFileHours) {
    out += "WAITFILE=" + std::to_string(config->waitFileHours) + "\n";
  }
  if (config->retryDays != kDefaultRetryDays) out += "RETRYDAYS=" + std::to_string(config->retryDays) + "\n";
  if (config->resendLimit != kDefaultResendLimit) {
    out += "RESENDLIMIT=" + std::to_string(config->resendLimit) + "\n";
  }
  for (const AnnounceTarget& target : config->announces) {
    char letters[33];
    out += "announce dir=" + std::string(target.directory) + " to=" + target.to +
           " area=" + target.areaTag + " groups=" + FormatGroupLetters(target.groups, letters) +
           "\n";
  }
  for (auto* aka = static_cast<FidoAddress*>(ListFirst(config->akas)); aka;
       aka = static_cast<FidoAddress*>(ListNext(aka))) {
    out += "aka " + Address(*aka) + "\n";
  }
  for (auto* link = static_cast<LinkEntry*>(ListFirst(config->links)); link;
       link = static_cast<LinkEntry*>(ListNext(link))) {
    char letters[33];
    out += "link " + Address(link->address) + " pw=" + link->password +
           " groups=" + FormatGroupLetters(link->groups, letters);
    if (link->akaSet) out += " aka=" + Address(link->aka);
    // A null filebox means that none was set and leaves the word out; the same holds for exec of
    // an area below.
    if (link->filebox) out += std::string(" filebox=") + link->filebox;
    out += "\n";
  }
  for (const UplinkEntry& uplink : config->uplinks) {
    char letters[33];
    out += "uplink " + Address(uplink.address) + " robot=" + uplink.robot + " pw=" + uplink.password +
           " list=" + uplink.list + " groups=" + FormatGroupLetters(uplink.groups, letters) +
           (uplink.leave ? " leave" : "") + "\n";
  }
  for (auto* area = static_cast<AreaEntry*>(ListFirst(config->areas)); area;
       area = static_cast<AreaEntry*>(ListNext(area))) {
    char letters[33];
    out += "area " + std::string(area->tag) + " dir=" + area->directory +
           " number=" + std::to_string(area->number) + " flags=" + std::to_string(area->flags) +
           " groups=" + FormatGroupLetters(area->groups, letters) + " aka=" + Address(area->aka) +
           " report=" + area->report + " desc=" + area->desc + "\n";
    if (area->exec) out += "  exec " + std::string(area->exec) + "\n";
    // Nodes are indented by two blanks, like the exec line, which ties them to the area line above
    // them.
    for (auto* node = static_cast<AreaLink*>(ListFirst(area->nodes)); node;
         node = static_cast<AreaLink*>(ListNext(node))) {
      char flags[kNodeFlagsTextSize];
      out += "  node " + Address(node->address) + " pw=" + node->password +
             " flags=" + FormatNodeFlags(node->flags, flags) + "\n";
    }
  }
  return out;
}

// Moves the process into the temporary directory, so that relative names such as "zovek.cfg" are
// found there. The old directory is saved first because TearDown must go back to it.
void ConfigTest::SetUp() {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  oldCwd = cwd;
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  messages.clear();
  log.level = 3;
  log.echo = CollectMessage;
}

// Runs before the fixture's members are destroyed, so the process has left the temporary directory
// by the time dir goes.
void ConfigTest::TearDown() {
  FreeConfigLists(&config);
  ASSERT_EQ(chdir(oldCwd.c_str()), 0);
}

// A CR goes before every LF, so "a\nb\n" is stored as "a\r\nb\r\n". Text passed in must therefore
// use bare LF, or its lines would end in two CRs.
int ConfigTest::Read(const std::string& text) {
  std::string dos;
  for (char c : text) {
    if (c == '\n') dos += '\r';
    dos += c;
  }
  WriteFile(dir / "zovek.cfg", dos);
  return ReadPath("zovek.cfg");
}

// Hands over config and read as they stand, without clearing them, so a second read in one test
// starts from what the first one left.
int ConfigTest::ReadPath(const char* path) { return ReadConfig(&log, path, &config, &read); }

// Compares whole messages; a part of a message does not count as a match.
bool ConfigTest::Logged(const std::string& message) const {
  for (const std::string& m : messages) {
    if (m == message) return true;
  }
  return false;
}
