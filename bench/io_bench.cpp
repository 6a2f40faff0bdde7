// Reading a whole file, beside its peer on the same file (64 MiB, in the page cache):
//   FileDesc::read_to_end into an empty Vec<u8>     vs  a plain read(2) loop (glibc) into a
//                                                        buffer allocated at the file's size
// Both start from no buffer each iteration, so the peer's buffer is fresh memory too; the
// difference is the growth of the vrel buffer and the per-round bookkeeping.
#include "vrel/alloc/vec.h"
#include "vrel/system/sys/unix/fd.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr size_t FILE_SIZE = size_t{64} << 20;

// The file is made once and removed at exit; every benchmark reads it from the start.
struct TestFile {
  std::string path;
  int fd = -1;
  TestFile() {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/vrel_io_bench_XXXXXX";
    fd = ::mkstemp(path.data());
    if (fd == -1) std::abort();
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (size_t done = 0; done < FILE_SIZE; done += chunk.size())
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
  }
  ~TestFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  void rewind() const {
    if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  }
};

const TestFile& test_file() {
  static TestFile f;
  return f;
}

void BM_vrel_filedesc_read_to_end(benchmark::State& state) {
  const TestFile& f = test_file();
  vrel::sys::unix::FileDesc fd = vrel::sys::unix::FileDesc::new_(::dup(f.fd));
  for (auto _ : state) {
    f.rewind();
    vrel::Vec<vrel::u8> buf;
    vrel::usize n = fd.read_to_end(buf).unwrap();
    if (n != FILE_SIZE) std::abort();
    benchmark::DoNotOptimize(buf.as_ptr());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_vrel_filedesc_read_to_end)->Name("BM_read_to_end_64MiB/vrel")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_peer_glibc_read_loop(benchmark::State& state) {
  const TestFile& f = test_file();
  for (auto _ : state) {
    f.rewind();
    char* buf = static_cast<char*>(std::malloc(FILE_SIZE + 1));
    size_t len = 0;
    for (;;) {
      ssize_t n = ::read(f.fd, buf + len, FILE_SIZE + 1 - len);
      if (n <= 0) break;
      len += static_cast<size_t>(n);
    }
    if (len != FILE_SIZE) std::abort();
    benchmark::DoNotOptimize(buf);
    benchmark::ClobberMemory();
    std::free(buf);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FILE_SIZE));
}
BENCHMARK(BM_peer_glibc_read_loop)->Name("BM_read_to_end_64MiB/read_loop")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
