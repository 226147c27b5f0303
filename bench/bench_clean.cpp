// ZovekClean on a hub's outbound: the cleanup of N files and N TIC files at two
// sizes, beside a plain loop that only opens and reads each TIC file once, and
// the same outbound with one TIC file that names no file (JUNK.TIC holding
// "x"). When the cleanup costs files + TIC files, all grow by the same factor
// as the outbound; a cleanup that read every TIC file (or the one without a
// File line) again for every file would grow by the square of it.
//
// Usage: bench_clean [large N]   (default 20000; the small size is N / 10)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "clean/clean.h"
#include "model/tic.h"
#include "toolbox/log.h"

namespace {

namespace fs = std::filesystem;

std::string NewTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "zovek-bench-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return tmpl;
}

// n files and n TIC files: TIC i names file 2i, so half the files are
// orphans and half the TIC files are stale. The files are two hours old, as
// the cleanup keeps those of the last hour. With junk, one more TIC file
// names nothing.
void MakeOutbound(const std::string& dir, int n, bool junk) {
  char name[32];
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  if (junk) std::ofstream(dir + "/JUNK.TIC") << "x\n";
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "/F%06d.ZIP", i);
    std::ofstream(dir + name) << "file " << i << "\n";
    fs::last_write_time(dir + name, old);
    std::snprintf(name, sizeof name, "/ZV%06X.TIC", i);
    char file[16];
    std::snprintf(file, sizeof file, "F%06d.ZIP", 2 * i);
    std::ofstream(dir + name, std::ios::binary)
        << "Area BENCHAREA\r\nOrigin 2:240/1\r\nFrom 2:240/1\r\nTo 2:240/5\r\nFile " << file
        << "\r\nDesc A file of the benchmark\r\nCrc 0BADF00D\r\nCreated by Zovek\r\nPath 2:240/1\r\n"
        << "Seenby 2:240/1\r\nSeenby 2:240/5\r\nPw SECRET\r\n";
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The reference: list the TIC files and read each one.
double ReadEachTicOnce(const std::string& dir) {
  auto start = std::chrono::steady_clock::now();
  DirScan* scan = DirOpen((dir + "/*.TIC").c_str());
  FoundFile found;
  long named = 0;
  Log log;
  while (DirNext(scan, &found)) {
    TicInfo tic{};
    named += ReadTic(&log, (dir + "/" + found.name).c_str(), &tic);
    FreeTic(&tic);
  }
  DirClose(scan);
  double seconds = Seconds(start);
  if (named == 0) std::printf("reference read no TIC file\n");
  return seconds;
}

struct Timing {
  double clean;
  double junk;  // the cleanup with JUNK.TIC in the outbound
  double reference;
};

// The cleanup of a fresh outbound of n files and n TIC files (and JUNK.TIC
// when junk is set); the reference's time into *reference when given.
double CleanOnce(int n, bool junk, double* reference) {
  std::string dir = NewTempDir();
  std::string out = dir + "/out";
  fs::create_directory(out);
  MakeOutbound(out, n, junk);
  if (reference) *reference = ReadEachTicOnce(out);
  Log log;
  LogOpen(&log, (dir + "/zovek.log").c_str());
  auto start = std::chrono::steady_clock::now();
  long orphans = CleanOutbound(&log, out.c_str());
  double seconds = Seconds(start);
  LogClose(&log);
  if (orphans != n / 2) std::printf("unexpected: %ld orphans of %d files\n", orphans, n);
  fs::remove_all(dir);
  return seconds;
}

Timing Measure(int n) {
  Timing t;
  t.clean = CleanOnce(n, false, &t.reference);
  t.junk = CleanOnce(n, true, nullptr);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  int large = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (large < 20) large = 20;
  int small = large / 10;
  Timing s = Measure(small);
  Timing l = Measure(large);
  std::printf("%-24s %12s %20s %26s\n", "outbound", "cleanup", "with JUNK.TIC", "reference (each TIC once)");
  std::printf("%6d files + %6d TIC %10.1f ms %17.1f ms %23.1f ms\n", small, small, s.clean * 1e3,
              s.junk * 1e3, s.reference * 1e3);
  std::printf("%6d files + %6d TIC %10.1f ms %17.1f ms %23.1f ms\n", large, large, l.clean * 1e3,
              l.junk * 1e3, l.reference * 1e3);
  std::printf("growth for %dx the outbound: cleanup %.1fx, with JUNK.TIC %.1fx, reference %.1fx "
              "(per-file reading: %dx)\n",
              large / small, l.clean / s.clean, l.junk / s.junk, l.reference / s.reference,
              (large / small) * (large / small));
  std::printf("JUNK.TIC / none, %d files: %.2f\n", large, l.junk / l.clean);
  return 0;
}
