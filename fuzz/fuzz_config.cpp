// The configuration reader over any bytes as zovek.cfg, and the writer over
// what it read: once written, a configuration read again is written the same
// way. (The first round may still settle it: a text cut to its width can end
// in a blank, which the next reading trims.)
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "model/config.h"
#include "model/config_read.h"
#include "model/config_write.h"

namespace {

std::string Slurp(const char* path) {
  std::string text;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// The file without its header (the second line holds the time of writing).
std::string Body(const std::string& text) {
  size_t at = text.find('\n');
  at = at == std::string::npos ? at : text.find('\n', at + 1);
  return at == std::string::npos ? "" : text.substr(at + 1);
}

std::string startDir;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) std::abort();
  startDir = cwd;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The writer works in the current directory, as zovek does; the fuzzer's
  // own paths are relative to where it was started.
  if (chdir(FuzzDir().c_str()) != 0) std::abort();
  FuzzFile("zovek.cfg", data, size);
  // The careful reading of zovek check takes what the plain one takes.
  static ConfigSettings careful;
  careful = ConfigSettings{};
  ConfigRead carefulRead;
  ConfigCheck check;
  int carefulResult = ReadConfig("zovek.cfg", &careful, &carefulRead, &check);
  FreeConfigLists(&careful);
  static ConfigSettings config;
  config = ConfigSettings{};
  ConfigRead read;
  int result = ReadConfig("zovek.cfg", &config, &read);
  if (result != carefulResult || read.areas != carefulRead.areas || read.nodes != carefulRead.nodes) {
    std::abort();
  }
  if (result) {
    WriteConfig(&config);
    if (!ReadConfig("zovek.cfg", &config, &read)) std::abort();
    WriteConfig(&config);
    std::string settled = Body(Slurp("zovek.cfg"));
    if (!ReadConfig("zovek.cfg", &config, &read)) std::abort();
    WriteConfig(&config);
    if (Body(Slurp("zovek.cfg")) != settled) std::abort();  // read and write disagree
  }
  FreeConfigLists(&config);
  if (chdir(startDir.c_str()) != 0) std::abort();
  return 0;
}
