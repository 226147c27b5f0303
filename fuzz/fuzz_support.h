// Shared pieces of the fuzz targets: one temporary directory per fuzzing
// process (removed at its exit), and the input written into it as a file, the
// way every reader of outside input meets its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The directory, made on the first call.
const std::string& FuzzDir();
// Writes the input as FuzzDir()/name; returns its path.
std::string FuzzFile(const char* name, const uint8_t* data, size_t size);
// Removes every file in FuzzDir()/sub (or FuzzDir() itself when sub is empty).
void FuzzClear(const char* sub = "");
