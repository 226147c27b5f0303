// The numbers of a netmail directory: the record a program holds of what it
// knows of them (and of the directory's file-attach messages, for
// netmail/msg_attach.h), kept current through the kernel's notices of the
// directory or its stamp, and the number for a new message.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// What a program knows of its netmail directory: its attaches (below) and
// the highest message number as last read, valid while nothing but its own
// changes came since (a hub writes thousands of messages per run, and
// reading the directory for each would cost its square). The kernel's notices of the directory tell the
// changes (its own are expected by name); where there are none, the
// directory's stamp tells that it changed. Made by the program and handed
// down with its route; its end closes the watch. Used for another directory
// it forgets the first.
struct MessageDir {
  MessageDir() = default;
  MessageDir(const MessageDir&) = delete;
  MessageDir& operator=(const MessageDir&) = delete;
  ~MessageDir();
  std::string dir;
  std::string host;    // dir as it is on disk, "" when it could not be looked up
  bool known = false;  // highest holds for dir
  int watch = -1;      // notices of dir's changes, -1: its stamp tells instead
  int64_t stamp = 0;   // without a watch: dir's stamp when highest held
  std::vector<std::string> own;  // its changes since the last look: '+' or '-', then the name
  int32_t highest = 0;
  // A file that keeps highest and stamp from one run to the next ("" none),
  // for a program that stores a few messages per run (a hatch): its first
  // look takes highest from it while dir's stamp is still the one kept, and
  // watches nothing, instead of reading a directory that grows by every run.
  std::string record;
  // The file-attach messages of mail as the record's first look found them,
  // by destination and subject (FindAttachMessage): a run looks only for
  // attaches made before it began (by a run that ended before it could mark
  // them), so one read of the directory serves every look, however many
  // forwards an interrupted run left unmarked.
  struct Attaches {
    std::string mail;
    bool read = false;
    std::unordered_map<std::string, std::vector<std::string>> paths;
  } attaches;
};

// The number for a new message: above every *.MSG name (any case, whatever
// it names) in dir, 2 in an empty or unreadable one; the names are read
// without a look at each entry. dir is read again only when something but
// the messages stored through numbers changed it since the last call (told
// by its change notices, or by its DirStamp where there are none).
int32_t NextMsgNumber(MessageDir* numbers, const char* dir);

// Keeps what numbers knows of its directory in its record file (when it has
// one, and only while the stamp tells it): 1, or 0 with the cause.
int SaveMessageNumbers(const MessageDir* numbers);

// 1 when what numbers knows of dir still holds: nothing but the changes
// noted with NoteOwnMessageChange came since the last look.
bool MessageNumbersCurrent(MessageDir* numbers, const char* dir);
// Our own change of dir, made right after a look found the numbers current:
// an entry name added ('+') or removed ('-') (none: a message linked as
// number), and the highest number raised to number. A message another program
// wrote between that look and our change could be missed; it still cannot be
// replaced, as names are created exclusively.
void NoteOwnMessageChange(MessageDir* numbers, const char* dir, int32_t number, char change, const char* name);
