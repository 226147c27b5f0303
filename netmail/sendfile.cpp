// The parts of sending a file to a node that do not depend on where the TIC
// file came from: its Seenby lines and the two file attaches.
#include "netmail/sendfile.h"

#include "netmail/msg.h"
#include "toolbox/address.h"
#include "toolbox/list.h"

std::string SeenbyLines(const AreaEntry* area) {
  std::string text;
  for (auto* node = static_cast<const AreaLink*>(ListFirst(area->nodes)); node;
       node = static_cast<const AreaLink*>(ListNext(node))) {
    char address[kAddressTextSize];
    FormatAddress(&node->address, address);
    text += "Seenby ";
    text += address;
    text += '\n';
  }
  return text;
}

const char* AttachFileAndTic(const char* filePath, const char* ticPath, const AreaEntry* area,
                             const AreaLink* node) {
  uint16_t attribute = FileAttachAttribute(node->flags);
  if (!WriteFileAttach(filePath, &area->aka, &node->address, attribute, "DIR")) return filePath;
  if (!(node->flags & NODE_NO_TIC) &&
      !WriteFileAttach(ticPath, &area->aka, &node->address, attribute, "DIR KFS")) {
    return ticPath;
  }
  return nullptr;
}
