// zovek why: the story of one file name told from the log (the rotated
// zovek.log.1, plain or gzip, then zovek.log) and the forward journal: each
// arrival or hatch, where it was placed or why it was refused, and what each
// node got, failed to get, was not sent and why, or still waits for. Read in
// one streaming pass; nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/address.h"

// The exit status when the log and the journal hold nothing of the file.
constexpr int kExitNotFound = 1;

// The story of file (ASCII case ignored) told on standard output; with node,
// only what concerns that node. Logs that cannot be read whole are told on
// standard error with where the reading stopped. 0 when the file was found,
// kExitNotFound when not, kExitFailed when not found and a log that is there
// could not be read.
int RunWhy(const char* file, const FidoAddress* node);

// ---------------------------------------------------------------- the parts, for the tests
// What the log told of one arrival (or hatch) of the file, and of each node.
struct WhyEvent {
  bool hasNode = false;
  FidoAddress node{};
  std::string text;
};
struct WhyArrival {
  std::string file;  // as its lines name it
  std::string when;  // the date text of its first line
  std::string ticPath, area, from, size;
  bool hatched = false;
  std::string refused;  // why, "" when it was not
  std::string renamed;  // the TIC file's new name (.BIC, .DUP)
  std::string placed;
  std::vector<std::string> notes;  // of the arrival as a whole (a loop, left for the next run)
  std::vector<WhyEvent> events;    // of the nodes, in log order
};
// The reading of the log lines of one file name, line by line.
struct WhyReading {
  std::string file;
  std::vector<WhyArrival> arrivals;
  int current = -1;  // the arrival the lines now belong to, -1 none
  int open = -1;     // its event of the forward being made, -1 none
  bool inTic = false;  // within the lines of one TIC file
  std::string ticPath, ticWhen;
  std::string lastError;  // the last ERROR line of the current arrival
};
// Takes one log line (without its line end) into reading; lines that are no
// log lines are passed over.
void WhyTakeLine(WhyReading* reading, const char* line, size_t length);
// The lines told for reading (one per line, without line ends); node as in RunWhy.
std::vector<std::string> WhyStory(const WhyReading& reading, const FidoAddress* node);
