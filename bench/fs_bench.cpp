// The file system, each operation beside a peer doing the same work on the same files:
//   BM_read_64MiB            `fs::read` of a 64 MiB file     vs  std::ifstream read into a
//                            std::string sized (from the stream's end) inside the timed loop;
//   BM_copy_256MiB           `fs::copy` of a 256 MiB file    vs  std::filesystem::copy_file
//                            (overwrite_existing); the destination is removed outside the timed
//                            part, as truncating the last round's copy waits for the kernel to
//                            finish writing it back, which measures the disk, not the copy;
//   BM_read_dir_100k         listing a 10^5-entry directory, every name looked at, with
//                            `fs::read_dir` vs std::filesystem::directory_iterator;
//   BM_remove_dir_all_10k    removing a tree of 100 directories of 100 files with
//                            `fs::remove_dir_all` vs std::filesystem::remove_all (the tree is
//                            built, and written back with sync(2), outside the timed part, so
//                            that the journal's backlog from building it is not timed);
//   BM_metadata              `fs::metadata` of one path vs a bare stat(2).
// The files live in a fresh directory under $TMPDIR (or /tmp), removed at the end.
#include "vrel/system/fs/fs.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

vrel::Path P(const std::string& s) { return vrel::Path(vrel::Str::from_raw_parts(s.data(), s.size())); }

struct Scratch {
  std::string root;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/vrel-fs-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    root = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    stdfs::remove_all(root, ec);
  }
  std::string at(const std::string& name) const { return root + "/" + name; }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

// A file of `size` bytes of varied data, made once.
std::string data_file(const std::string& name, size_t size) {
  const std::string p = scratch().at(name);
  if (access(p.c_str(), F_OK) == 0) return p;
  std::vector<char> chunk(1 << 20);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 131) ^ (i >> 7));
  std::ofstream out(p, std::ios::binary);
  for (size_t done = 0; done < size; done += chunk.size()) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  return p;
}

// ---- read -----------------------------------------------------------------------------------

constexpr size_t READ_SIZE = size_t{64} << 20;

void BM_read_vrel(benchmark::State& state) {
  const std::string p = data_file("read64", READ_SIZE);
  for (auto _ : state) {
    vrel::io::Result<vrel::Vec<vrel::u8>> r = vrel::fs::read(P(p));
    if (r.is_err() || r.unwrap_unchecked().len() != READ_SIZE) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r.unwrap_unchecked().as_ptr());
  }
}
BENCHMARK(BM_read_vrel)->Name("BM_read_64MiB/vrel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_read_ifstream(benchmark::State& state) {
  const std::string p = data_file("read64", READ_SIZE);
  for (auto _ : state) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::string s(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    if (s.size() != READ_SIZE) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(s.data());
  }
}
BENCHMARK(BM_read_ifstream)->Name("BM_read_64MiB/std_ifstream")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- copy -----------------------------------------------------------------------------------

constexpr size_t COPY_SIZE = size_t{256} << 20;

void BM_copy_vrel(benchmark::State& state) {
  const std::string from = data_file("copy256", COPY_SIZE), to = scratch().at("copy_dst_vrel");
  for (auto _ : state) {
    state.PauseTiming();
    unlink(to.c_str());
    state.ResumeTiming();
    vrel::io::Result<vrel::u64> n = vrel::fs::copy(P(from), P(to));
    if (n.is_err() || n.unwrap_unchecked() != COPY_SIZE) state.SkipWithError("copy failed");
  }
}
BENCHMARK(BM_copy_vrel)->Name("BM_copy_256MiB/vrel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_copy_std(benchmark::State& state) {
  const std::string from = data_file("copy256", COPY_SIZE), to = scratch().at("copy_dst_std");
  for (auto _ : state) {
    state.PauseTiming();
    unlink(to.c_str());
    state.ResumeTiming();
    std::error_code ec;
    stdfs::copy_file(from, to, stdfs::copy_options::overwrite_existing, ec);
    if (ec) state.SkipWithError("copy failed");
  }
}
BENCHMARK(BM_copy_std)->Name("BM_copy_256MiB/std_filesystem")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- listing --------------------------------------------------------------------------------

std::string wide_dir() {
  const std::string d = scratch().at("wide");
  if (access(d.c_str(), F_OK) == 0) return d;
  mkdir(d.c_str(), 0755);
  for (int i = 0; i < 100000; ++i) {
    const std::string f = d + "/entry_" + std::to_string(i);
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  return d;
}

void BM_read_dir_vrel(benchmark::State& state) {
  const std::string d = wide_dir();
  for (auto _ : state) {
    size_t n = 0, bytes = 0;
    for (vrel::io::Result<vrel::fs::DirEntry>& e : vrel::fs::read_dir(P(d)).unwrap()) {
      ++n;
      bytes += e.unwrap_unchecked().path().as_path().len();
    }
    if (n != 100000) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_read_dir_vrel)->Name("BM_read_dir_100k/vrel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_read_dir_std(benchmark::State& state) {
  const std::string d = wide_dir();
  for (auto _ : state) {
    size_t n = 0, bytes = 0;
    for (const stdfs::directory_entry& e : stdfs::directory_iterator(d)) {
      ++n;
      bytes += e.path().native().size();
    }
    if (n != 100000) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_read_dir_std)->Name("BM_read_dir_100k/std_filesystem")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- remove_dir_all -------------------------------------------------------------------------

std::string build_tree(const std::string& name) {
  const std::string t = scratch().at(name);
  mkdir(t.c_str(), 0755);
  for (int d = 0; d < 100; ++d) {
    const std::string sub = t + "/d" + std::to_string(d);
    mkdir(sub.c_str(), 0755);
    for (int f = 0; f < 100; ++f) {
      const std::string p = sub + "/f" + std::to_string(f);
      const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
  }
  return t;
}

void BM_remove_dir_all_vrel(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string t = build_tree("tree_vrel");
    sync();
    state.ResumeTiming();
    if (vrel::fs::remove_dir_all(P(t)).is_err()) state.SkipWithError("remove failed");
  }
}
BENCHMARK(BM_remove_dir_all_vrel)->Name("BM_remove_dir_all_10k/vrel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_remove_dir_all_std(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string t = build_tree("tree_std");
    sync();
    state.ResumeTiming();
    std::error_code ec;
    stdfs::remove_all(t, ec);
    if (ec) state.SkipWithError("remove failed");
  }
}
BENCHMARK(BM_remove_dir_all_std)->Name("BM_remove_dir_all_10k/std_filesystem")->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- metadata -------------------------------------------------------------------------------

void BM_metadata_vrel(benchmark::State& state) {
  const std::string p = data_file("meta", 1 << 20);
  for (auto _ : state) {
    vrel::io::Result<vrel::fs::Metadata> m = vrel::fs::metadata(P(p));
    benchmark::DoNotOptimize(m.unwrap_unchecked().len());
  }
}
BENCHMARK(BM_metadata_vrel)->Name("BM_metadata/vrel");

void BM_metadata_stat(benchmark::State& state) {
  const std::string p = data_file("meta", 1 << 20);
  for (auto _ : state) {
    struct stat st;
    benchmark::DoNotOptimize(::stat(p.c_str(), &st));
    benchmark::DoNotOptimize(st.st_size);
  }
}
BENCHMARK(BM_metadata_stat)->Name("BM_metadata/stat");

}  // namespace

BENCHMARK_MAIN();
