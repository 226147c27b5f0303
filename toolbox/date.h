// The one date text of the system, "%02hd %s %02d  %02hd:%02hd:%02hd"
// (05 Feb 95  13:56:16), and the names of the build's system and compiler.
#pragma once

#include <cstdint>

constexpr int kDateTextSize = 20;  // 19 characters and the zero byte

// The date text into buf (kDateTextSize bytes); each returns buf.
char* FormatMsgDate(char* buf);                    // now, local time
char* FormatMsgDateOf(char* buf, int64_t seconds);  // a NowSeconds value, local time
// The names into buf; each returns buf.
char* GetOsName(char* buf);        // buf: at least 32 bytes
char* GetCompilerName(char* buf);  // buf: at least 80 bytes
