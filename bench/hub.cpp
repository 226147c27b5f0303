// Hub-scale benchmark of the programs: whole runs of zovek over fresh BBS
// trees beside a reference that does only the unavoidable file work, the
// growth of a run's time with the number of TIC files, ZovekHatch for a large
// area and hatches in a row (2,000, or 250 with --quick: the last tenth's
// cost beside the first's), ZovekClean for a full outbound and the reading of a large
// configuration, the cost of a large duplicate database and that of the
// syncs that keep the forwards across a power loss. Peak memory
// (ru_maxrss of the child) stands next to each time.
// Absolute times depend on the machine; the ratios, measured side by side in
// this one run, are what the figures are about.
//
//   bench_hub [--quick] [--big] [--runs N] [--peer PATH] [--sizes N,...] [--nodes M,...]
//             [--no-syscalls] [--no-companions] [--runs-only] [--companions-only] [--syncs-only]
//   bench_hub --tree DIR N M [bso]   (only lays out a tree, e.g. for a profiler)
// Each case runs zovek with messages and with BSO, the reference in both modes
// and, with --peer (or $ZOVEK_PEER) naming its runner, the peer TIC processor.
// --quick: N = 500 and 1,000 only; --big: adds N = 10,000; --sizes and --nodes
// choose the cases instead; --runs: rounds of each case (median taken; default
// 3, and 1 from N = 5,000 on). --no-syscalls leaves out the count of system
// calls, --no-companions the other programs, DUPEDAYS and the syncs, --runs-only
// all of them; --companions-only runs only the other programs and the large
// configuration, --syncs-only only the cost of the syncs that keep the
// forwards across a power loss (with and without them). Trees are made under
// $ZOVEK_BENCH_DIR or the system's temporary directory, which must leave room
// in the 71 bytes of a message subject.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/tree.h"

namespace {

const std::string kBin = ZOVEK_BIN_DIR;
std::string base;  // the benchmark's own temporary directory

std::string FreshRoot() { return base + "/r"; }

struct Sample {
  double seconds;
  long rssKb;
};

Sample Median(std::vector<Sample> v) {
  std::sort(v.begin(), v.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
  Sample s = v[v.size() / 2];
  for (const auto& x : v) s.rssKb = std::max(s.rssKb, x.rssKb);
  return s;
}

double Mb(long kb) { return kb / 1024.0; }

// The programs of a whole run, each over a fresh tree of the same shape.
// LEAST_MSG is the least work of a run with messages (the reference with them
// unnamed and then linked); with BSO the reference is the least work itself.
enum Program { ZOVEK_MSG, ZOVEK_BSO, REF_MSG, REF_BSO, LEAST_MSG, PEER, kPrograms };
const char* const kProgramNames[kPrograms] = {"zovek, messages", "zovek, BSO", "reference, messages",
                                              "reference, BSO", "least work, messages", "peer"};

std::string peer;  // the peer's runner, or empty

bool Flows(Program p) { return p == ZOVEK_BSO || p == REF_BSO || p == PEER; }

// Checks a finished hub run: every TIC file handled and every output present,
// as messages or as flow-file lines.
bool HubResultComplete(const std::string& root, const HubShape& shape, Program p) {
  long forwards = static_cast<long>(shape.tics) * shape.nodes;
  if (CountNames(root + "/in", ".tic") != 0 || CountNames(root + "/in", ".bic") != 0 ||
      CountNames(root + "/out", ".tic") != forwards) {
    return false;
  }
  if (Flows(p)) return CountNames(root + "/mail", ".msg") == 0 && CountFlowLines(root + "/bso") == 2 * forwards;
  return CountNames(root + "/mail", ".msg") == 2 * forwards;
}

// Lays out the tree for p under root and runs p there, through `wrapper`
// (e.g. strace) when given.
Measured RunProgram(Program p, const std::string& root, HubShape shape,
                    const std::vector<std::string>& wrapper = {}, const std::vector<std::string>& env = {}) {
  shape.bso = p == ZOVEK_BSO;
  RemoveTree(root);
  MakeHubTree(root, shape);
  sync();
  std::vector<std::string> words = wrapper;
  if (p == ZOVEK_MSG || p == ZOVEK_BSO) {
    words.push_back(kBin + "/zovek");
  } else if (p == PEER) {
    words.insert(words.end(), {peer, root});
  } else {
    words.insert(words.end(), {kBin + "/bench_reference", std::to_string(shape.nodes)});
    if (p == REF_BSO) words.push_back("bso");
    if (p == LEAST_MSG) words.push_back("linked");
  }
  std::vector<std::string> args(words.begin() + 1, words.end());
  return RunMeasured(root, words[0], args, 0, env);
}

struct Ratio {
  double median = 0, low = 0, high = 0;
};

Ratio RatioOf(std::vector<double> v) {
  Ratio r;
  if (v.empty()) return r;
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

struct HubRow {
  HubShape shape;
  Sample sample[kPrograms];
  bool ran[kPrograms] = {};
  bool complete[kPrograms] = {};
  // Per round, each program's time over its own side's: measured in one round.
  Ratio msgRef, bsoRef, msgPeer, bsoPeer, msgLeast;
};

// Every program over fresh trees in rounds; the order rotates from round to
// round so that none always runs first (after the disk settled) or last.
HubRow RunHubCase(const HubShape& shape, int runs) {
  HubRow row;
  row.shape = shape;
  std::vector<Program> order;
  for (int p = 0; p < kPrograms; p++) {
    if (p != PEER || !peer.empty()) order.push_back(static_cast<Program>(p));
  }
  std::vector<Sample> samples[kPrograms];
  std::vector<double> msgRef, bsoRef, msgPeer, bsoPeer, msgLeast;
  for (int p : order) row.complete[p] = true;
  for (int i = 0; i < runs; i++) {
    double seconds[kPrograms] = {};
    for (size_t k = 0; k < order.size(); k++) {
      Program p = order[(k + static_cast<size_t>(i)) % order.size()];
      std::string root = FreshRoot();
      Measured m = RunProgram(p, root, shape);
      row.complete[p] = row.complete[p] && m.status == 0 && HubResultComplete(root, shape, p);
      row.ran[p] = true;
      samples[p].push_back({m.seconds, m.maxRssKb});
      seconds[p] = m.seconds;
      RemoveTree(root);
    }
    msgRef.push_back(seconds[ZOVEK_MSG] / seconds[REF_MSG]);
    bsoRef.push_back(seconds[ZOVEK_BSO] / seconds[REF_BSO]);
    msgLeast.push_back(seconds[ZOVEK_MSG] / seconds[LEAST_MSG]);
    if (!peer.empty()) {
      msgPeer.push_back(seconds[ZOVEK_MSG] / seconds[PEER]);
      bsoPeer.push_back(seconds[ZOVEK_BSO] / seconds[PEER]);
    }
  }
  for (int p : order) row.sample[p] = Median(samples[p]);
  row.msgRef = RatioOf(msgRef);
  row.bsoRef = RatioOf(bsoRef);
  row.msgLeast = RatioOf(msgLeast);
  row.msgPeer = RatioOf(msgPeer);
  row.bsoPeer = RatioOf(bsoPeer);
  return row;
}

std::string RatioText(const Ratio& r, bool given = true) {
  if (!given) return "no peer";
  char text[48];
  std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", r.median, r.low, r.high);
  return text;
}

Sample RunOnce(const std::string& root, const std::string& program,
               const std::vector<std::string>& args, const char* what) {
  sync();
  Measured m = RunMeasured(root, program, args);
  if (m.status != 0) std::printf("  (%s exited with %d)\n", what, m.status);
  return {m.seconds, m.maxRssKb};
}

void HubTable(const std::vector<int>& counts, const std::vector<int>& nodeCounts, int runs,
              int largeRuns) {
  std::printf("Whole runs side by side (median of %d rounds, of %d from N = 5,000 on; a fresh\n"
              "tree each run, the order rotated; 1,000 areas in zovek.cfg, the TIC files of\n"
              "4 KiB on average spread over 20 of them; M nodes per area). The peer: %s\n\n",
              runs, largeRuns,
              peer.empty() ? "not given (--peer PATH or ZOVEK_PEER)" : peer.c_str());
  std::printf("%6s %3s %9s %9s %9s %9s %9s %9s %8s %8s  %s\n", "N", "M", "msg s", "bso s", "ref-m s",
              "ref-b s", "least-m s", "peer s", "msg MB", "bso MB", "outputs");
  std::map<std::pair<int, int>, HubRow> rows;
  for (int nodes : nodeCounts) {
    for (int n : counts) {
      HubShape shape;
      shape.tics = n;
      shape.nodes = nodes;
      HubRow row = RunHubCase(shape, n >= 5000 ? largeRuns : runs);
      rows[{n, nodes}] = row;
      std::string outputs;
      for (int p = 0; p < kPrograms; p++) {
        if (row.ran[p] && !row.complete[p]) outputs += std::string(outputs.empty() ? "" : ", ") + kProgramNames[p];
      }
      char peerText[16] = "-";
      if (row.ran[PEER]) std::snprintf(peerText, sizeof peerText, "%.3f", row.sample[PEER].seconds);
      std::printf("%6d %3d %9.3f %9.3f %9.3f %9.3f %9.3f %9s %8.1f %8.1f  %s\n", n, nodes,
                  row.sample[ZOVEK_MSG].seconds, row.sample[ZOVEK_BSO].seconds,
                  row.sample[REF_MSG].seconds, row.sample[REF_BSO].seconds,
                  row.sample[LEAST_MSG].seconds, peerText,
                  Mb(row.sample[ZOVEK_MSG].rssKb), Mb(row.sample[ZOVEK_BSO].rssKb),
                  outputs.empty() ? "complete" : ("INCOMPLETE: " + outputs).c_str());
      // The ratios at once too, so that a long run shows them case by case.
      std::printf("%10s msg/least %s, bso/least %s, msg/ref %s, msg/peer %s, bso/peer %s\n", "",
                  RatioText(row.msgLeast).c_str(), RatioText(row.bsoRef).c_str(), RatioText(row.msgRef).c_str(),
                  RatioText(row.msgPeer, row.ran[PEER]).c_str(),
                  RatioText(row.bsoPeer, row.ran[PEER]).c_str());
      std::fflush(stdout);
    }
  }
  std::printf("\nRatios of each round's times, median (lowest-highest); targets: zovek / least\n"
              "work <= 1.1 with messages and <= 1.2 with BSO (where the least work is the\n"
              "reference), zovek / peer <= 0.5 with BSO\n\n");
  std::printf("%6s %3s %-19s %-19s %-19s %-19s %-19s\n", "N", "M", "msg / least", "bso / least = ref",
              "msg / ref", "msg / peer", "bso / peer");
  for (const auto& [key, row] : rows) {
    (void)key;
    bool given = row.ran[PEER];
    std::printf("%6d %3d %-19s %-19s %-19s %-19s %-19s\n", row.shape.tics, row.shape.nodes,
                RatioText(row.msgLeast).c_str(), RatioText(row.bsoRef).c_str(), RatioText(row.msgRef).c_str(),
                RatioText(row.msgPeer, given).c_str(), RatioText(row.bsoPeer, given).c_str());
  }
  std::printf("\n");
  for (int nodes : nodeCounts) {
    if (!rows.count({1000, nodes}) || !rows.count({5000, nodes})) continue;
    const HubRow& small = rows[{1000, nodes}];
    const HubRow& large = rows[{5000, nodes}];
    auto growth = [&](Program p) { return large.sample[p].seconds / small.sample[p].seconds; };
    std::printf("M = %2d: time(5,000) / time(1,000): messages %.2f (reference %.2f, %.2fx its growth), "
                "BSO %.2f (reference %.2f, %.2fx); target <= 1.1x\n",
                nodes, growth(ZOVEK_MSG), growth(REF_MSG), growth(ZOVEK_MSG) / growth(REF_MSG),
                growth(ZOVEK_BSO), growth(REF_BSO), growth(ZOVEK_BSO) / growth(REF_BSO));
    std::printf("        peak memory %.1f MB -> %.1f MB (messages), %.1f MB -> %.1f MB (BSO)\n",
                Mb(small.sample[ZOVEK_MSG].rssKb), Mb(large.sample[ZOVEK_MSG].rssKb),
                Mb(small.sample[ZOVEK_BSO].rssKb), Mb(large.sample[ZOVEK_BSO].rssKb));
  }
  std::printf("\n");
}

// The counts of `strace -c` output: calls of every system call and in total.
std::map<std::string, long> ReadStraceCounts(const std::string& path) {
  std::map<std::string, long> calls;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return calls;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    // "% time  seconds  usecs/call  calls  errors  syscall": errors may be blank.
    char words[6][64];
    int n = std::sscanf(line, "%63s %63s %63s %63s %63s %63s", words[0], words[1], words[2],
                        words[3], words[4], words[5]);
    if (n < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
    calls[words[n - 1]] = std::atol(words[3]);
  }
  std::fclose(f);
  return calls;
}

// One run of each program under `strace -c -f`, N = 1,000 and M = 5.
void SyscallTable() {
  if (access("/usr/bin/strace", X_OK) != 0) {
    std::printf("System calls: strace not installed, not counted\n\n");
    return;
  }
  HubShape shape;
  shape.tics = 1000;
  shape.nodes = 5;
  double forwards = static_cast<double>(shape.tics) * shape.nodes;
  std::printf("System calls of one run, N = 1,000, M = 5 (strace -c -f; the peer's figure\n"
              "holds its runner's shell and configuration script); target <= 18 per forward\n\n");
  std::printf("%-20s %9s %11s %8s %8s %8s %8s %8s\n", "program", "calls", "per forward", "fsync",
              "getdents", "stat", "write", "mkdir");
  for (int p = 0; p < kPrograms; p++) {
    if (p == PEER && peer.empty()) {
      std::printf("%-20s %9s\n", kProgramNames[p], "no peer");
      continue;
    }
    std::string root = FreshRoot();
    std::string counts = base + "/strace.txt";
    Measured m = RunProgram(static_cast<Program>(p), root, shape,
                            {"/usr/bin/strace", "-c", "-f", "-o", counts});
    bool complete = m.status == 0 && HubResultComplete(root, shape, static_cast<Program>(p));
    RemoveTree(root);
    auto calls = ReadStraceCounts(counts);
    std::remove(counts.c_str());
    std::printf("%-20s %9ld %11.1f %8ld %8ld %8ld %8ld %8ld%s\n", kProgramNames[p], calls["total"],
                calls["total"] / forwards, calls["fsync"] + calls["fdatasync"], calls["getdents64"],
                calls["newfstatat"] + calls["stat"] + calls["fstat"] + calls["lstat"] + calls["statx"],
                calls["write"] + calls["writev"], calls["mkdir"], complete ? "" : "  INCOMPLETE");
    std::fflush(stdout);
  }
  std::printf("\n");
}

// The cost of DUPEDAYS: whole runs of N TIC files (M = 5, messages) over
// fresh trees, without a duplicate check and with one whose database holds
// 100,000 entries of the last days, side by side in each round. On a shared
// disk the ratio of their wall times moves with the disk; that of their CPU
// times (user and system) does not, and neither does the database's own work,
// measured as runs with nothing to do but read (and at the end sync) it
// beside the same runs without it, as a share of the whole run.
void DupeFigures(int tics, int runs) {
  const int kEntries = 100000;
  HubShape plain;
  plain.tics = tics;
  plain.nodes = 5;
  HubShape checked = plain;
  checked.dupeEntries = kEntries;
  std::vector<double> wall, cpu;
  std::vector<Sample> without, with, idle, idleWith;
  std::vector<double> cpuWithout, cpuWith;
  bool complete = true;
  for (int i = 0; i < runs; i++) {
    Measured m[2];
    for (int k = 0; k < 2; k++) {
      int which = (k + i) % 2;  // the order alternates from round to round
      std::string root = FreshRoot();
      m[which] = RunProgram(ZOVEK_MSG, root, which ? checked : plain);
      complete = complete && m[which].status == 0 && HubResultComplete(root, plain, ZOVEK_MSG);
      if (which) {
        // Every file of the run added to the database, none refused.
        long lines = 0;
        FILE* f = std::fopen((root + "/zovek.dup").c_str(), "r");
        for (int c; f && (c = std::fgetc(f)) != EOF;) lines += c == '\n';
        if (f) std::fclose(f);
        complete = complete && lines == 1 + kEntries + tics && CountNames(root + "/in", ".dup") == 0;
      }
      (which ? with : without).push_back({m[which].seconds, m[which].maxRssKb});
      (which ? cpuWith : cpuWithout).push_back(m[which].cpuSeconds);
      RemoveTree(root);
    }
    wall.push_back(m[1].seconds / m[0].seconds);
    cpu.push_back(m[1].cpuSeconds / m[0].cpuSeconds);
  }
  for (int i = 0; i < 5; i++) {
    for (int which = 0; which < 2; which++) {
      HubShape empty;
      empty.dupeEntries = which ? kEntries : 0;
      std::string root = FreshRoot();
      Measured m = RunProgram(ZOVEK_MSG, root, empty);
      (which ? idleWith : idle).push_back({m.seconds, m.maxRssKb});
      RemoveTree(root);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  Sample a = Median(without), b = Median(with), c = Median(idle), d = Median(idleWith);
  std::printf("DUPEDAYS with a database of 100,000 entries, N = %d, M = 5, messages (median of %d\n"
              "rounds, the order alternated); target: a few percent of the run\n\n", tics, runs);
  std::printf("%-48s %8s %8s %9s\n", "", "s", "CPU s", "peak MB");
  std::printf("%-48s %8.3f %8.3f %9.1f\n", "zovek without DUPEDAYS", a.seconds, median(cpuWithout),
              Mb(a.rssKb));
  std::printf("%-48s %8.3f %8.3f %9.1f\n", "zovek with DUPEDAYS, 100,000 entries", b.seconds,
              median(cpuWith), Mb(b.rssKb));
  std::printf("%-48s %8.3f %8s %9.1f\n", "nothing to do, without DUPEDAYS (median of 5)", c.seconds, "",
              Mb(c.rssKb));
  std::printf("%-48s %8.3f %8s %9.1f\n", "nothing to do, 100,000 entries read (median of 5)", d.seconds,
              "", Mb(d.rssKb));
  std::printf("with / without: wall %s, CPU %s%s\n", RatioText(RatioOf(wall)).c_str(),
              RatioText(RatioOf(cpu)).c_str(), complete ? "" : "  INCOMPLETE");
  std::printf("the database's own work / the run without DUPEDAYS: %.1f%%\n\n",
              100.0 * (d.seconds - c.seconds) / a.seconds);
  std::fflush(stdout);
}

// The cost of the syncs that keep every forward across a power loss (per
// group of up to 64 TIC files one sync of each file system the outbound,
// netmail and BSO directories are on; the copy into a copy area; the
// journal directory): whole runs of N TIC files (M = 5) in each mode beside
// the same runs with those syncs skipped (ZOVEK_SKIP_SYNCS, the fault
// hook's), side by side in each round, the order alternated.
void SyncFigures(int tics, int runs) {
  HubShape shape;
  shape.tics = tics;
  shape.nodes = 5;
  std::printf("The syncs that keep the forwards across a power loss, N = %d, M = 5 (median of %d\n"
              "rounds, the order alternated); target: at most 5%% of the run\n\n", tics, runs);
  std::printf("%-18s %8s %8s %8s %8s  %-20s %-20s %s\n", "", "with s", "w/o s", "CPU w", "CPU w/o",
              "wall with / w/o", "CPU with / w/o", "syncs' share");
  for (Program p : {ZOVEK_MSG, ZOVEK_BSO}) {
    std::vector<double> wall, cpu, with, without, cpuWith, cpuWithout;
    bool complete = true;
    for (int i = 0; i < runs; i++) {
      Measured m[2];
      for (int k = 0; k < 2; k++) {
        int which = (k + i) % 2;  // 1: with the syncs
        std::string root = FreshRoot();
        std::vector<std::string> env;
        if (!which) env.push_back("ZOVEK_SKIP_SYNCS=1");
        m[which] = RunProgram(p, root, shape, {}, env);
        complete = complete && m[which].status == 0 && HubResultComplete(root, shape, p);
        RemoveTree(root);
      }
      wall.push_back(m[1].seconds / m[0].seconds);
      cpu.push_back(m[1].cpuSeconds / m[0].cpuSeconds);
      with.push_back(m[1].seconds);
      without.push_back(m[0].seconds);
      cpuWith.push_back(m[1].cpuSeconds);
      cpuWithout.push_back(m[0].cpuSeconds);
    }
    Ratio w = RatioOf(wall);
    std::printf("%-18s %8.3f %8.3f %8.3f %8.3f  %-20s %-20s %+.1f%%%s\n", kProgramNames[p],
                RatioOf(with).median, RatioOf(without).median, RatioOf(cpuWith).median,
                RatioOf(cpuWithout).median, RatioText(w).c_str(), RatioText(RatioOf(cpu)).c_str(),
                100.0 * (w.median - 1), complete ? "" : "  INCOMPLETE");
  }
  std::printf("\n");
  std::fflush(stdout);
}

void CompanionFigures(int runs) {
  std::vector<Sample> hatch, clean, config, small;
  for (int i = 0; i < runs; i++) {
    std::string root = FreshRoot();
    RemoveTree(root);
    MakeHatchTree(root, 200);
    hatch.push_back(RunOnce(root, kBin + "/zovekhatch", {"HATCH.ZIP", "HATCH", "A", "benchmark", "file"},
                            "zovekhatch"));
    // 201 nodes: the sender of the hub trees and 200 downlinks, two messages each.
    if (CountNames(root + "/mail", ".msg") != 402) std::printf("  (zovekhatch: not 402 messages)\n");
    RemoveTree(root);

    MakeCleanTree(root, 20000, 20000);
    clean.push_back(RunOnce(root, kBin + "/zovekclean", {}, "zovekclean"));
    if (CountNames(root + "/out", ".zip") != 10000) std::printf("  (zovekclean: not 10,000 files left)\n");
    RemoveTree(root);

    MakeConfigTree(root, 20000, 20);
    config.push_back(RunOnce(root, kBin + "/zovek", {}, "zovek"));
    RemoveTree(root);

    MakeConfigTree(root, 1, 1);
    small.push_back(RunOnce(root, kBin + "/zovek", {}, "zovek"));
    RemoveTree(root);
  }
  Sample h = Median(hatch), c = Median(clean), g = Median(config), s = Median(small);
  std::printf("%-58s %8s %9s\n", "Companion programs and configuration (median)", "s", "peak MB");
  std::printf("%-58s %8.3f %9.1f\n", "ZovekHatch, one file to an area of 200 nodes", h.seconds, Mb(h.rssKb));
  std::printf("%-58s %8.3f %9.1f\n", "ZovekClean, outbound of 20,000 files + 20,000 TIC files",
              c.seconds, Mb(c.rssKb));
  std::printf("%-58s %8.3f %9.1f\n", "zovek reading 20,000 areas x 20 nodes (nothing to do)",
              g.seconds, Mb(g.rssKb));
  std::printf("%-58s %8.3f %9.1f\n", "zovek with 1 area x 1 node (nothing to do)", s.seconds,
              Mb(s.rssKb));
}

// A sysop's script hatching one file after another into an area of three
// nodes, each hatch a run of its own: the outbound TIC files and messages of
// the earlier hatches wait while the later ones run, so a hatch whose cost
// grew with them shows as a last tenth dearer than the first.
void HatchGrowth(int hatches) {
  std::string root = FreshRoot();
  RemoveTree(root);
  MakeHatchTree(root, 2);
  std::vector<double> wall, cpu;
  bool failed = false;
  for (int i = 0; i < hatches; i++) {
    Measured m = RunMeasured(root, kBin + "/zovekhatch", {"HATCH.ZIP", "HATCH", "A", "benchmark", "file"});
    failed = failed || m.status != 0;
    wall.push_back(m.seconds);
    cpu.push_back(m.cpuSeconds);
  }
  // The sender of the hub trees and 2 downlinks, two messages each.
  if (CountNames(root + "/mail", ".msg") != 6L * hatches) failed = true;
  RemoveTree(root);
  size_t tenth = static_cast<size_t>(hatches) / 10;
  auto mean = [tenth](const std::vector<double>& v, size_t from) {
    double sum = 0;
    for (size_t i = from; i < from + tenth; i++) sum += v[i];
    return sum / static_cast<double>(tenth);
  };
  std::printf("ZovekHatch, %d hatches in a row into an area of 3 nodes: ms per hatch by tenths%s\n",
              hatches, failed ? "  (a hatch failed, or messages missing)" : "");
  for (const auto* v : {&wall, &cpu}) {
    std::printf("  %-5s", v == &wall ? "wall" : "CPU");
    for (size_t t = 0; t < 10; t++) std::printf(" %6.2f", 1e3 * mean(*v, t * tenth));
    std::printf("   last / first %.2f\n", mean(*v, 9 * tenth) / mean(*v, 0));
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

// "500,1000" -> {500, 1000}.
std::vector<int> NumberList(const char* text) {
  std::vector<int> numbers;
  for (const char* at = text; *at;) {
    numbers.push_back(std::atoi(at));
    at += std::strcspn(at, ",");
    if (*at) at++;
  }
  return numbers;
}

int main(int argc, char** argv) {
  bool quick = false, big = false, syscalls = true, companions = true, hubRuns = true, dupes = true,
       syncs = true;
  int runs = 3, largeRuns = 1, hatchesOnly = 0;
  std::vector<int> counts, nodeCounts = {5, 20};
  if ((argc == 5 || argc == 6) && !std::strcmp(argv[1], "--tree")) {
    HubShape shape;
    shape.tics = std::atoi(argv[3]);
    shape.nodes = std::atoi(argv[4]);
    shape.bso = argc == 6 && !std::strcmp(argv[5], "bso");
    MakeHubTree(argv[2], shape);
    return 0;
  }
  if (argc == 4 && !std::strcmp(argv[1], "--hatch-tree")) {
    MakeHatchTree(argv[2], std::atoi(argv[3]));
    return 0;
  }
  if (const char* given = std::getenv("ZOVEK_PEER")) peer = given;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--big")) big = true;
    else if (!std::strcmp(argv[i], "--no-syscalls")) syscalls = false;
    else if (!std::strcmp(argv[i], "--runs-only")) companions = syscalls = syncs = false;
    else if (!std::strcmp(argv[i], "--no-companions")) companions = syncs = false;
    else if (!std::strcmp(argv[i], "--companions-only")) hubRuns = syscalls = dupes = syncs = false;
    else if (!std::strcmp(argv[i], "--syncs-only")) hubRuns = syscalls = companions = false;
    else if (!std::strcmp(argv[i], "--hatches") && i + 1 < argc) hatchesOnly = std::max(10, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = largeRuns = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--peer") && i + 1 < argc) peer = argv[++i];
    else if (!std::strcmp(argv[i], "--sizes") && i + 1 < argc) counts = NumberList(argv[++i]);
    else if (!std::strcmp(argv[i], "--nodes") && i + 1 < argc) nodeCounts = NumberList(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: bench_hub [--quick] [--big] [--runs N] [--peer PATH] [--sizes N,...]\n"
                   "                 [--nodes M,...] [--no-syscalls] [--no-companions] [--runs-only]\n"
                   "                 [--companions-only] [--syncs-only] [--hatches N]\n");
      return 2;
    }
  }
  if (!peer.empty()) {
    // The runner is started inside each tree, so it is named by its whole path.
    std::error_code error;
    std::string whole = std::filesystem::canonical(peer, error).string();
    if (error || access(whole.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench: the peer's runner %s cannot be run\n", peer.c_str());
      return 2;
    }
    peer = whole;
  }
  const char* dir = std::getenv("ZOVEK_BENCH_DIR");
  std::string parent = dir ? dir : std::filesystem::temp_directory_path().string();
  base = parent + "/zvb-" + std::to_string(std::random_device{}() % 1000000);
  // /r/files/BENCH00001/F0000001.ZIP must fit the 71 bytes of a subject.
  if (base.size() > 36) {
    std::fprintf(stderr, "bench: %s is too long a path for message subjects; set ZOVEK_BENCH_DIR\n",
                 base.c_str());
    return 2;
  }
  std::filesystem::create_directories(base);

  if (counts.empty()) {
    counts = {500, 1000};
    if (!quick) counts.push_back(5000);
    if (big) counts.push_back(10000);
  }
  if (hatchesOnly) {
    HatchGrowth(hatchesOnly);
    std::filesystem::remove_all(base);
    return 0;
  }
  if (hubRuns) HubTable(counts, nodeCounts, runs, largeRuns);
  if (syscalls) SyscallTable();
  if (companions && dupes) DupeFigures(quick ? 1000 : 5000, std::max(runs, 3));
  if (syncs) SyncFigures(quick ? 1000 : 5000, std::max(runs, 5));
  if (companions) HatchGrowth(quick ? 250 : 2000);
  if (companions) CompanionFigures(runs);
  std::filesystem::remove_all(base);
  return 0;
}
