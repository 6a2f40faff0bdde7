// Path queries over a table of typical paths: iterating the components, the parent, joining a
// name and the extension. vrel reads the caller's bytes in place; the peer, libstdc++'s
// std::filesystem::path, is built from the same string inside the timed loop (what a caller
// holding text does) and then does the same work. Each iteration covers the whole table.
#include "vrel/system/path/path.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& table() {
  static const std::vector<std::string> paths = {
      "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
      "/home/user/.config/editor/settings.json",
      "src/main.cpp",
      "./build/tests/test_system_env",
      "../include/vrel/vrel.h",
      "/var/log/syslog.1.gz",
      "docs/",
      "a/b/c/d/e/f/g/h",
      "file.tar.gz",
      "/",
      "relative//double//slashes/./x",
      "/tmp/vrel-test-abc123/deep/dir/name.ext",
      ".bashrc",
      "Makefile",
  };
  return paths;
}

vrel::Path view(const std::string& s) {
  return vrel::Path::from_bytes(vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s.data()), s.size()));
}

void BM_components_vrel(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table())
      for (vrel::path::Component c : view(s).components()) benchmark::DoNotOptimize(c);
}
BENCHMARK(BM_components_vrel)->Name("BM_components/vrel");

void BM_components_std(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      std::filesystem::path p(s);
      for (const std::filesystem::path& c : p) benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_components_std)->Name("BM_components/std_filesystem");

void BM_parent_vrel(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      vrel::Option<vrel::Path> p = view(s).parent();
      benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_parent_vrel)->Name("BM_parent/vrel");

void BM_parent_std(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      std::filesystem::path p = std::filesystem::path(s).parent_path();
      benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_parent_std)->Name("BM_parent/std_filesystem");

// Both produce a new owned path.
void BM_join_vrel(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      vrel::PathBuf p = view(s).join("notes.txt");
      benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_join_vrel)->Name("BM_join/vrel");

void BM_join_std(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      std::filesystem::path p = std::filesystem::path(s) / "notes.txt";
      benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_join_std)->Name("BM_join/std_filesystem");

void BM_extension_vrel(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      vrel::Option<vrel::OsStr> e = view(s).extension();
      benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_extension_vrel)->Name("BM_extension/vrel");

void BM_extension_std(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& s : table()) {
      std::filesystem::path e = std::filesystem::path(s).extension();
      benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(BM_extension_std)->Name("BM_extension/std_filesystem");

}  // namespace

BENCHMARK_MAIN();
