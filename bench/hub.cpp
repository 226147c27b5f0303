// Hub-scale benchmark of the programs: whole runs of zovek over fresh BBS
// trees beside a reference that does only the unavoidable file work, the
// growth of a run's time with the number of TIC files, ZovekHatch for a large
// area, ZovekClean for a full outbound and the reading of a large
// configuration. Peak memory (ru_maxrss of the child) stands next to each time.
// Absolute times depend on the machine; the ratios, measured side by side in
// this one run, are what the figures are about.
//
//   bench_hub [--quick] [--big] [--runs N]
//   bench_hub --tree DIR N M      (only lays out a tree, e.g. for a profiler)
// --quick: N = 500 and 1,000 only; --big: adds N = 10,000; --runs: runs of each
// case (median taken; default 3, and 1 from N = 5,000 on). Trees are made under $ZOVEK_BENCH_DIR or the
// system's temporary directory, which must leave room in the 71 bytes of a
// message subject.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// Checks a finished hub run: every TIC file handled and every output present.
bool HubResultComplete(const std::string& root, const HubShape& shape) {
  long tics = shape.tics;
  return CountNames(root + "/in", ".tic") == 0 && CountNames(root + "/in", ".bic") == 0 &&
         CountNames(root + "/out", ".tic") == tics * shape.nodes &&
         CountNames(root + "/mail", ".msg") == 2 * tics * shape.nodes;
}

struct HubRow {
  HubShape shape;
  Sample zovek, reference;
  bool complete;
};

// The two programs in turn over fresh trees, `runs` times each.
HubRow RunHubCase(const HubShape& shape, int runs) {
  std::vector<Sample> z, r;
  bool complete = true;
  for (int i = 0; i < runs; i++) {
    for (int which = 0; which < 2; which++) {
      std::string root = FreshRoot();
      RemoveTree(root);
      MakeHubTree(root, shape);
      sync();
      Measured m = which == 0 ? RunMeasured(root, kBin + "/zovek", {})
                              : RunMeasured(root, kBin + "/bench_reference",
                                            {std::to_string(shape.nodes)});
      complete = complete && m.status == 0 && HubResultComplete(root, shape);
      (which == 0 ? z : r).push_back({m.seconds, m.maxRssKb});
      RemoveTree(root);
    }
  }
  return {shape, Median(z), Median(r), complete};
}

Sample RunOnce(const std::string& root, const std::string& program,
               const std::vector<std::string>& args, const char* what) {
  sync();
  Measured m = RunMeasured(root, program, args);
  if (m.status != 0) std::printf("  (%s exited with %d)\n", what, m.status);
  return {m.seconds, m.maxRssKb};
}

void HubTable(const std::vector<int>& counts, int runs, int largeRuns) {
  std::printf("Whole runs of zovek beside the reference (median of %d, of %d from N = 5,000 on;\n"
              "fresh tree each run; 1,000 areas in zovek.cfg, the TIC files spread over 20 of them)\n\n",
              runs, largeRuns);
  std::printf("%7s %4s %10s %10s %7s %10s %10s  %s\n", "N", "M", "zovek s", "ref s", "ratio",
              "zovek MB", "ref MB", "outputs");
  std::map<std::pair<int, int>, HubRow> rows;
  for (int nodes : {5, 20}) {
    for (int n : counts) {
      HubShape shape;
      shape.tics = n;
      shape.nodes = nodes;
      HubRow row = RunHubCase(shape, n >= 5000 ? largeRuns : runs);
      rows[{n, nodes}] = row;
      std::printf("%7d %4d %10.3f %10.3f %7.2f %10.1f %10.1f  %s\n", n, nodes, row.zovek.seconds,
                  row.reference.seconds, row.zovek.seconds / row.reference.seconds,
                  Mb(row.zovek.rssKb), Mb(row.reference.rssKb),
                  row.complete ? "complete" : "INCOMPLETE");
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  for (int nodes : {5, 20}) {
    if (!rows.count({1000, nodes}) || !rows.count({5000, nodes})) continue;
    const HubRow& small = rows[{1000, nodes}];
    const HubRow& large = rows[{5000, nodes}];
    std::printf("M = %2d: time(5,000) / time(1,000) = %.2f (target <= 5.5; reference %.2f); "
                "peak memory %.1f MB -> %.1f MB\n",
                nodes, large.zovek.seconds / small.zovek.seconds,
                large.reference.seconds / small.reference.seconds, Mb(small.zovek.rssKb),
                Mb(large.zovek.rssKb));
  }
  if (rows.count({5000, 20})) {
    const HubRow& row = rows[{5000, 20}];
    std::printf("N = 5,000, M = 20: zovek / reference = %.2f (target <= 1.5)\n",
                row.zovek.seconds / row.reference.seconds);
  }
  std::printf("\n");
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

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, big = false;
  int runs = 3, largeRuns = 1;
  if (argc == 5 && !std::strcmp(argv[1], "--tree")) {
    HubShape shape;
    shape.tics = std::atoi(argv[3]);
    shape.nodes = std::atoi(argv[4]);
    MakeHubTree(argv[2], shape);
    return 0;
  }
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--quick")) quick = true;
    else if (!std::strcmp(argv[i], "--big")) big = true;
    else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) runs = largeRuns = std::max(1, std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: bench_hub [--quick] [--big] [--runs N]\n");
      return 2;
    }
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

  std::vector<int> counts = {500, 1000};
  if (!quick) counts.push_back(5000);
  if (big) counts.push_back(10000);
  HubTable(counts, runs, largeRuns);
  CompanionFigures(runs);
  std::filesystem::remove_all(base);
  return 0;
}
