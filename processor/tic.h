// TicInfo: what the processor knows of one TIC file and the paths worked out
// for its file, and the TIC reader that fills it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "toolbox/address.h"
#include "toolbox/list.h"

constexpr size_t kTicDescSize = 252;
constexpr size_t kTicPwSize = 30;
constexpr size_t kTicAreaSize = 32;

struct TicInfo {
  char ticPath[kPathMax];
  char file[kNameMax];
  char area[kTicAreaSize];
  char sourcePath[kPathMax];
  char importPath[kPathMax];
  char finalPath[kPathMax];
  char desc[kTicDescSize];
  char pw[kTicPwSize];
  long size;
  FidoAddress from;
  NodeList* seenby;  // of FidoAddress, owned by the TicInfo
  uint32_t crc;
};

// Reads the TIC file at path into tic (set to zero by the caller). 1 when it
// was opened and read, 0 when seenby cannot be created or the file opened.
int ReadTic(const char* path, TicInfo* tic);
