// Toolbox speed: FileCrc32 beside zlib's crc32 over the same cached 256 MiB
// file, and CopyFile beside cp of that file. At the end the ratios of the
// throughputs measured in this run are printed (above 1: Zovek is faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "toolbox/fileops.h"

namespace {

constexpr size_t kFileSize = 256u << 20;
constexpr size_t kBlock = 256u << 10;

struct Files {
  std::filesystem::path dir;
  std::string source, copy;
};

bool filesMade = false;

// One file for every benchmark, written once and read back so that it is cached.
const Files& BenchFiles() {
  static Files files = [] {
    Files f;
    filesMade = true;
    f.dir = std::filesystem::temp_directory_path() /
            ("zovek-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(f.dir);
    f.source = (f.dir / "source.bin").string();
    f.copy = (f.dir / "copy.bin").string();
    std::vector<unsigned char> block(kBlock);
    std::mt19937_64 gen(42);
    int h = FileOpen(f.source.c_str(), FILE_WRITE_TRUNC);
    for (size_t done = 0; done < kFileSize; done += kBlock) {
      for (auto& b : block) b = static_cast<unsigned char>(gen());
      FileWrite(h, block.data(), block.size());
    }
    FileClose(h);
    FileCrc32(f.source.c_str());  // into the page cache
    return f;
  }();
  return files;
}

void BM_FileCrc32(benchmark::State& state) {
  const Files& f = BenchFiles();
  for (auto _ : state) benchmark::DoNotOptimize(FileCrc32(f.source.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// zlib's crc32 over the same file, read in the same blocks.
void BM_ZlibCrc32File(benchmark::State& state) {
  const Files& f = BenchFiles();
  std::vector<unsigned char> block(kBlock);
  for (auto _ : state) {
    int h = FileOpen(f.source.c_str(), FILE_READ);
    uLong crc = crc32(0L, Z_NULL, 0);
    long n;
    while ((n = FileRead(h, block.data(), block.size())) > 0)
      crc = crc32(crc, block.data(), static_cast<uInt>(n));
    FileClose(h);
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

// The two CRCs on one buffer in memory, without the reads.
void BM_Crc32Update(benchmark::State& state) {
  std::vector<unsigned char> buf(kBlock, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(Crc32Update(0, buf.data(), buf.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}

void BM_ZlibCrc32Buffer(benchmark::State& state) {
  std::vector<unsigned char> buf(kBlock, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, buf.data(), static_cast<uInt>(buf.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}

void BM_CopyFile(benchmark::State& state) {
  const Files& f = BenchFiles();
  for (auto _ : state) {
    if (!CopyFile(f.source.c_str(), f.copy.c_str(), 0)) state.SkipWithError("CopyFile failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_Cp(benchmark::State& state) {
  const Files& f = BenchFiles();
  const char* const argv[] = {"cp", f.source.c_str(), f.copy.c_str(), nullptr};
  for (auto _ : state) {
    if (RunProgram(argv, nullptr) != 0) state.SkipWithError("cp failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

BENCHMARK(BM_FileCrc32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCrc32File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc32Update);
BENCHMARK(BM_ZlibCrc32Buffer);
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping each benchmark's throughput for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      // With repetitions the median stands for the benchmark, else its one run.
      bool counts = run.run_type == Run::RT_Iteration || run.aggregate_name == "median";
      if (counts && it != run.counters.end()) rate[run.run_name.function_name] = it->second.value;
    }
  }
};

void PrintRatio(const RatioReporter& r, const char* name, const char* ours, const char* theirs) {
  auto a = r.rate.find(ours), b = r.rate.find(theirs);
  if (a == r.rate.end() || b == r.rate.end() || b->second <= 0) return;
  std::printf("%-32s %8.0f MB/s vs %8.0f MB/s  ratio %.2f\n", name, a->second / 1e6,
              b->second / 1e6, a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  PrintRatio(reporter, "FileCrc32 / zlib crc32 (file)", "BM_FileCrc32", "BM_ZlibCrc32File");
  PrintRatio(reporter, "Crc32Update / zlib crc32 (memory)", "BM_Crc32Update", "BM_ZlibCrc32Buffer");
  PrintRatio(reporter, "CopyFile / cp", "BM_CopyFile", "BM_Cp");
  if (filesMade) {
    std::error_code ignored;
    std::filesystem::remove_all(BenchFiles().dir, ignored);
  }
  benchmark::Shutdown();
  return 0;
}
