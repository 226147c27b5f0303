// The readers of area lists: the "AREA" line form and the "<tag>
// <description>" form, and the checks that keep junk lines out.
#include "model/arealist.h"

#include <cstring>
#include <unordered_set>

#include "model/config.h"
#include "platform/platform.h"
#include "toolbox/fileops.h"
#include "toolbox/text.h"

namespace {

// The description of an "AREA" line is the cleaned line from this byte on.
constexpr size_t kDescColumn = 28;
// Lines of a list are read up to this length; the rest of a longer one is dropped.
constexpr size_t kListLineMax = 1024;

bool HasControlByte(const char* text) {
  for (const char* p = text; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  }
  return false;
}

// A tag that fits an AREA line and the model's field: printable ASCII, no
// blank, and nothing a robot would read as more than one area or as a
// command when it stands in a "+TAG" line (a wildcard, a leading + - %).
bool IsListTag(const std::string& tag) {
  if (tag.empty() || tag.size() >= kTagSize || std::strchr("+-%", tag[0])) return false;
  if (tag.find_first_of("*?") != std::string::npos) return false;
  for (char c : tag) {
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) > 0x7e) return false;
  }
  return true;
}

// The tag and description of one cleaned line of the "<tag> <description>" form.
void SplitTagLine(const char* line, std::string* tag, std::string* desc) {
  while (*line == ' ' || *line == '\t') line++;
  size_t end = std::strcspn(line, " \t");
  tag->assign(line, end);
  const char* rest = line + end;
  while (*rest == ' ' || *rest == '\t') rest++;
  desc->assign(rest);
}

}  // namespace

int ParseAreaListEntry(char* line, char* tag, const char** desc) {
  if (line[0] == '\0' || line[0] == '%') return 0;
  Trim(line);
  // The list comes from another system: a bare CR in it would start a line
  // of its own in the .CFG file, such as a LINK line with a password.
  MaskControlBytes(line);
  char words[5][256];
  if (SplitTokens(line, words, 5, nullptr) < 4 || CompareNoCase(words[0], "area") != 0) return 0;
  CopyBounded(tag, words[1], 256);
  *desc = std::strlen(line) > kDescColumn ? line + kDescColumn : "";
  return 1;
}

int ReadAreaList(const char* path, AreaListRead* read) {
  TextFile* f = TextOpen(path, "r");
  if (!f) return 0;
  std::unordered_set<std::string> seen;
  char text[kListLineMax + 1];
  long number = 0;
  while (ReadTextLineCut(f, text, kListLineMax)) {
    char* line = ++number == 1 ? SkipByteOrderMark(text) : text;
    if (line[0] == '\0' || line[0] == ';' || line[0] == '%') continue;
    std::string tag;
    std::string desc;
    TrimRight(line);  // a CR before the line end, or one ending the last line
    bool junk = HasControlByte(line);
    char* cleaned = Trim(line);
    char words[2][256];
    if (!junk && SplitTokens(cleaned, words, 2, nullptr) > 0 && CompareNoCase(words[0], "area") == 0) {
      char areaTag[256];
      const char* areaDesc = "";
      junk = !ParseAreaListEntry(cleaned, areaTag, &areaDesc);
      tag = areaTag;
      desc = areaDesc;
    } else if (!junk) {
      SplitTagLine(cleaned, &tag, &desc);
    }
    UpperCase(tag.data());
    if (junk || !IsListTag(tag) || !seen.insert(tag).second) {
      read->junk++;
      continue;
    }
    if (desc.size() >= kAreaDescSize) desc.resize(kAreaDescSize - 1);
    read->areas.push_back(ListedArea{tag, desc});
  }
  int whole = !TextFailed(f);
  TextClose(f);
  return whole;
}
