// The fuzzing process's temporary directory and the input file written into it.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string MakeDir() {
  // The system's temporary directory: TMPDIR when it is set.
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) std::abort();
  std::string pattern = (base / "zovek-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(FuzzDir(), ec);
}

}  // namespace

const std::string& FuzzDir() {
  // Never destroyed: RemoveDir runs after the destructors of static objects.
  static const std::string* dir = [] {
    auto* made = new std::string(MakeDir());
    std::atexit(RemoveDir);
    return made;
  }();
  return *dir;
}

std::string FuzzFile(const char* name, const uint8_t* data, size_t size) {
  std::string path = FuzzDir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

void FuzzClear(const char* sub) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(FuzzDir()) / sub;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec)) std::filesystem::remove(entry.path(), ec);
  }
}
