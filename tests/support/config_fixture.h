// Shared pieces of the configuration tests: the model as text (so that a
// table row can say what a configuration must read as), and a fixture that
// works in a temporary directory and collects the log messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/config.h"
#include "model/config_read.h"
#include "tests/support/testsupport.h"
#include "toolbox/log.h"

// Every field of config that the configuration sets, one item per line:
// globals that are set, then akas, links and areas with their nodes.
std::string DescribeModel(const ConfigSettings* config);

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes text as zovek.cfg ('\n' becomes CR LF) and reads it; ReadConfig's result.
  int Read(const std::string& text);
  // Reads the file at path into config; ReadConfig's result.
  int ReadPath(const char* path);
  bool Logged(const std::string& message) const;

  TempDir dir;
  std::string oldCwd;
  ConfigSettings config{};
  ConfigRead read{};
  Log log;  // every message into messages, none into a file

 public:
  static std::vector<std::string> messages;  // of the current test
};
