// Benchmarks of the two reads that make the door's lists: scanning INDEX.QLD
// (Read Subject Reviews) and reading one set of 20 titles (Read A Review).
//
//   qlb_bench_library [--library DIR] [benchmark flags]   Google Benchmark run;
//                                        without DIR a 32767-record library
//                                        is generated in a temporary directory
//   qlb_bench_library --scan-once DIR    one scan, between two marker writes
//   qlb_bench_library --title-set-once DIR FIRST   one 20-title read, likewise
//   qlb_bench_library --scan-repeat DIR K          K scans (for timing against cat)
//
// The marker writes ("<<begin>>", "<<end>>" on stderr) let bench/library.sh
// count the read(2) calls of exactly one operation under strace.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "library/review_files.hpp"

namespace {

std::string g_library;
qlb::DataDir g_library_dir;

void marker(const char* text) {
  if (::write(2, text, std::strlen(text)) < 0) std::perror("write");
}

long scan_once(qlb::ReviewFiles& files) {
  long matches = 0;
  files.scan_index([&](int, const qlb::IndexRecord& ix) {
    // What a subject search does with each record: subject, type and date.
    if (qlb::number_value(ix.subject) == 7 && qlb::number_value(ix.book_type) != 0 &&
        qlb::number_value(ix.index_date.substr(4)) >= 2000) {
      ++matches;
    }
    return true;
  });
  return matches;
}

void BM_ScanIndex(benchmark::State& state) {
  qlb::ReviewFiles files;
  files.open_review_files(g_library_dir);
  for (auto _ : state) benchmark::DoNotOptimize(scan_once(files));
  state.SetItemsProcessed(state.iterations() * files.record_count());
  state.SetBytesProcessed(state.iterations() * files.record_count() * qlb::kIndexLen);
}
BENCHMARK(BM_ScanIndex)->Unit(benchmark::kMicrosecond);

void BM_ReadTitleSet(benchmark::State& state) {
  qlb::ReviewFiles files;
  files.open_review_files(g_library_dir);
  const int sets = files.record_count() / 20;
  int set = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(files.read_title_set(set * 20 + 1, 20));
    set = (set + 7919) % sets;  // wander over the file
  }
}
BENCHMARK(BM_ReadTitleSet)->Unit(benchmark::kMicrosecond);

std::string generate_default() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qlb-bench-" + std::to_string(::getpid()));
  std::error_code ec;
  const std::filesystem::path generator =
      std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "qlb-generate";
  const std::string cmd = generator.string() + " " + dir.string() + " 32767 --seed 1 > /dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot run %s\n", cmd.c_str());
    std::exit(1);
  }
  return dir.string();
}

int single_operation(int argc, char** argv) {
  const std::string mode = argv[1];
  const qlb::DataDir dir = qlb::DataDir::open(argv[2]);
  qlb::ReviewFiles files;
  files.open_review_files(dir);
  if (mode == "--scan-once") {
    marker("<<begin>>\n");
    const long matches = scan_once(files);
    marker("<<end>>\n");
    std::printf("%ld matches in %d records\n", matches, files.record_count());
  } else if (mode == "--title-set-once" && argc > 3) {
    const int first = std::atoi(argv[3]);
    marker("<<begin>>\n");
    const auto titles = files.read_title_set(first, 20);
    marker("<<end>>\n");
    std::printf("%zu titles from %d\n", titles.size(), first);
  } else if (mode == "--scan-repeat" && argc > 3) {
    long total = 0;
    for (int i = std::atoi(argv[3]); i > 0; --i) total += scan_once(files);
    std::printf("%ld\n", total);
  } else {
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]).rfind("--", 0) == 0 &&
      std::string(argv[1]) != "--library" && std::string(argv[1]).rfind("--benchmark", 0) != 0) {
    return single_operation(argc, argv);
  }
  bool generated = false;
  if (argc >= 3 && std::string(argv[1]) == "--library") {
    g_library = argv[2];
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  } else {
    g_library = generate_default();
    generated = true;
  }
  g_library_dir = qlb::DataDir::open(g_library);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (generated) std::filesystem::remove_all(g_library);
  return 0;
}
