// The message date text and the names of the build's system and compiler.
#include "toolbox/date.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

#if defined(__x86_64__)
constexpr const char* kMachine = " x86_64";
#elif defined(__i386__)
constexpr const char* kMachine = " i386";
#elif defined(__aarch64__)
constexpr const char* kMachine = " aarch64";
#elif defined(__arm__)
constexpr const char* kMachine = " arm";
#else
// The other names carry their own leading space, so an unlisted machine leaves plain "Linux" with
// no trailing blank.
constexpr const char* kMachine = "";
#endif

// A field brought into [0, 100), so that the text is always 19 characters.
int TwoDigits(int value) { return (value % 100 + 100) % 100; }

}  // namespace

char* FormatMsgDate(char* buf) { return FormatMsgDateOf(buf, NowSeconds()); }

char* FormatMsgDateOf(char* buf, int64_t seconds) {
  LocalDate d{};
  LocalTimeOf(seconds, &d);
  // The table counts from 0: month 2 gives index 1, "Feb". A month outside 1 to 12 falls back to
  // "Jan" instead of indexing past the table.
  int month = d.month >= 1 && d.month <= 12 ? d.month - 1 : 0;
  // TwoDigits drops the century, so 1995 prints as 95.
  std::snprintf(buf, kDateTextSize, "%02d %s %02d  %02d:%02d:%02d", TwoDigits(d.day),
                kMonthNames[month], TwoDigits(d.year), TwoDigits(d.hour), TwoDigits(d.minute),
                TwoDigits(d.second));
  return buf;
}

char* GetOsName(char* buf) {
  std::snprintf(buf, 32, "Linux%s", kMachine);
  return buf;
}

char* GetCompilerName(char* buf) {
#if defined(__clang__)
  // Clang is tested first because it defines __GNUC__ as well.
  std::snprintf(buf, 80, "Clang ver. %d.%d.%d", __clang_major__, __clang_minor__,
                __clang_patchlevel__);
#elif defined(__GNUC__)
  // __VERSION__ is text of no fixed length; snprintf cuts the result to 79 characters and the zero
  // byte.
  std::snprintf(buf, 80, "GNU C++ ver. %s", __VERSION__);
#else
  std::snprintf(buf, 80, "C++ compiler");
#endif
  return buf;
}
