// A BinkleyTerm-style outbound as the mailer reads it: the flow file of a
// destination (zone, net, node, point, flavour), the node's busy flag, and the
// one line per file to send, appended while this system holds the flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "netmail/attach.h"
#include "toolbox/address.h"
#include "toolbox/log.h"

// A busy flag held by someone else (the mailer at work on the node) is looked
// at again every kBusyPollMillis, for at most kBusyWaitMillis in all, once
// per node and run: a node still busy after it gets one look per write.
constexpr int kBusyWaitMillis = 10000;
constexpr int kBusyPollMillis = 100;
// A busy flag whose process (the id it holds) is gone, or that is older than
// this, was left by a killed program and is removed.
constexpr int kStaleBusySeconds = 12 * 3600;

struct BusyFlags;

// A BSO outbound: its directory, whose own flow files serve mainZone (the
// caller owns the text), and the busy flags the program holds between
// writes (none: each write takes and releases its node's flag).
struct FlowOutbound {
  const char* dir;
  int16_t mainZone;
  BusyFlags* held = nullptr;
  Log* log = nullptr;  // the program's
};

// Removes the busy flags of the outbound bso's own directory (its main zone)
// and of its points' directories that are stale: of a process that is gone, older than kStaleBusySeconds,
// or without content (the process id every mailer writes) and unchanged
// for kLeftEmptySeconds, as a power loss leaves the one it was linked
// before its data reached the disk. Each is logged.
void RemoveStaleBusyFlags(Log* log, const char* bso);

// A program that writes many flow lines keeps a node's flag from one write
// to the next, at most about this long, so that binkd still gets the node
// soon; the flag is released at the next write after that, and by the
// program when its run moves on or ends, and before it waits for a busy node
// or runs another program.
constexpr int kBusyHoldMillis = 1000;
// At most this many flags are held at once (each keeps its flow files open).
constexpr size_t kBusyHeldMax = 256;

// A node's busy flag this program holds, the directory of its files as it
// is on disk, and its flow files open for appending (-1: not open), by
// flavour in the order "chdf".
struct HeldFlag {
  std::string key;   // the flag's path as FlowFilePaths gives it
  std::string dir;   // host directory of the node's files
  std::string base;  // their base name, "NNNNnnnn" or "0000pppp"
  int64_t takenAt;   // MonotonicMillis
  int flows[4];
};
// The flags one program holds, oldest first, and those it waited for in
// vain; owned by the program for its run, reached through FlowOutbound::held.
struct BusyFlags {
  std::vector<HeldFlag> held;
  // Keys of the nodes whose flag stayed held through a whole wait: tried
  // once more at each later write, never waited for again.
  std::vector<std::string> stillBusy;
};
// Releases the flags held longer than kBusyHoldMillis (all of them when
// every is set): their flow files closed, the flags deleted.
void ReleaseBusyFlags(Log* log, BusyFlags* flags, bool every = true);

// The flavour letter of a flow file: 'c' for Crash, else 'h' for HoldForPickup,
// else 'd' when the FLAGS text holds the word DIR, else 'f'.
char FlowFlavour(uint16_t attribute, const char* flags);

// dest's flow file of that flavour into flowPath and its busy flag into busyPath
// (kPathMax bytes each): "NNNNnnnn.?lo" and "NNNNnnnn.bsy" (net and node in
// lower-case hex) in outbound->dir for its main zone (or zone 0), in "<bso>.zzz"
// for another zone; a point's are "0000pppp.?lo" and "0000pppp.bsy" in
// "NNNNnnnn.pnt" of that directory. 0 when they do not fit.
int FlowFilePaths(const FlowOutbound* outbound, const FidoAddress* dest, char flavour,
                  char* flowPath, char* busyPath);

// Appends one line per attach, in order, to dest's flow file of the flavour
// of attribute and its flags (directories created as needed): the file as an
// absolute Linux path, prefixed '^' when the FLAGS text holds KFS so that
// the mailer deletes the file once sent. The lines of one flow file are
// written in one append while its busy flag is held, taken once for all of
// them (or kept from an earlier write, with outbound->held). 1 when all were
// written; 0 with an ERROR line (none of them written, unless they went to
// flow files of more than one flavour).
int WriteFlowAttaches(const FlowOutbound* outbound, const FidoAddress* dest, uint16_t attribute,
                      const FileAttach* attaches, size_t count);

// Why attach can never be a line of dest's flow files (its path fits no
// flow line, or dest's flow files fit no path of the outbound), as an ERROR
// line's text; "" when it can.
std::string FlowAttachUnfit(const FlowOutbound* outbound, const FileAttach* attach, const FidoAddress* dest);

// 1 when one of dest's flow files (any flavour) holds a line naming filePath.
int FlowNamesFile(const FlowOutbound* outbound, const char* filePath, const FidoAddress* dest);

// Adds to named the file of each line of dest's flow files (every flavour)
// that the mailer has still to send (a line it marked sent, "~", left out),
// as the line names it. 1, or 0 when a flow file there could not be read.
int FlowPendingFiles(const FlowOutbound* outbound, const FidoAddress* dest, std::unordered_set<std::string>* named);
