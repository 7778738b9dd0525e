// File sources: folder scans of many files, and the line count cache (first count vs. served).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "source/UFileLineCountCache.h"
#include "source/UFolderScanner.h"

namespace {

namespace fs = std::filesystem;

// A folder of `files` small XML files spread over `folders` sub-folders, plus as many .txt files
// that the mask drops.
fs::path MakeFolder(int files, int folders) {
    const fs::path root = fs::temp_directory_path() /
                          ("ostrella-bench-scan-" + std::to_string(::getpid()) + "-" + std::to_string(files) + "-" +
                           std::to_string(folders));
    fs::remove_all(root);
    for (int i = 0; i < files; ++i) {
        const fs::path folder = folders > 0 ? root / ("sub" + std::to_string(i % folders)) : root;
        fs::create_directories(folder);
        std::ofstream(folder / ("item" + std::to_string(i) + ".xml")) << "<r/>";
        std::ofstream(folder / ("note" + std::to_string(i) + ".txt")) << "x";
    }
    return root;
}

void BM_FolderScan(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const int folders = static_cast<int>(state.range(1));
    const fs::path root = MakeFolder(files, folders);
    for (auto _ : state) {
        ostrella::TFolderScanner scanner;
        scanner.SetFolder(root.string());
        scanner.SetFilter("*.xml");
        scanner.SetRecursive(folders > 0);
        scanner.Scan();
        if (scanner.FileCount() != files) state.SkipWithError("wrong file count");
        benchmark::DoNotOptimize(scanner.Files().data());
    }
    state.SetItemsProcessed(state.iterations() * files);
    fs::remove_all(root);
}
BENCHMARK(BM_FolderScan)->Args({1000, 0})->Args({10000, 0})->Args({10000, 100})->Unit(benchmark::kMillisecond);

fs::path MakeLines(std::int64_t lines) {
    const fs::path path = fs::temp_directory_path() / ("ostrella-bench-lines-" + std::to_string(::getpid()) + ".xml");
    std::ofstream out(path, std::ios::binary);
    const std::string line = "<order><id>12345</id><item>fountain pen</item></order>\n";
    for (std::int64_t i = 0; i < lines; ++i) out << line;
    return path;
}

// Counting a file the cache has not seen (each iteration touches the file so the stamp changes).
void BM_LineCountFirst(benchmark::State& state) {
    const fs::path path = MakeLines(state.range(0));
    auto stamp = fs::last_write_time(path);
    for (auto _ : state) {
        stamp += std::chrono::seconds(1);
        fs::last_write_time(path, stamp);
        benchmark::DoNotOptimize(ostrella::TFileLineCountCache::GetLineCount(path));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
    fs::remove(path);
}
BENCHMARK(BM_LineCountFirst)->Arg(200000)->Unit(benchmark::kMillisecond);

// A count served from the cache: one stat of the file.
void BM_LineCountCached(benchmark::State& state) {
    const fs::path path = MakeLines(state.range(0));
    ostrella::TFileLineCountCache::GetLineCount(path);
    for (auto _ : state) benchmark::DoNotOptimize(ostrella::TFileLineCountCache::GetLineCount(path));
    fs::remove(path);
}
BENCHMARK(BM_LineCountCached)->Arg(200000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
