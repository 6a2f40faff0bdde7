// Printing short formatted lines to standard output, beside the C library and {fmt}.
//
// Each round prints 10^6 lines of "{} {}\n" (an integer counting up and a short word from a
// table of 16) to descriptor 1, which for the round is /dev/null or a file in a fresh
// temporary directory (rewound each round, so the page cache takes the blocks); 10 rounds make
// the 10^7 lines of one measurement. Three line-buffered writers, as standard output is by
// default here:
//   vrel::println                      standard output's 1024-byte line writer
//   printf / fmt::print on stdout      after setvbuf(stdout, NULL, _IOLBF, 1024), made first
//                                      thing in main
// and, for information, the same two peers fully buffered (a FILE* on descriptor 1 with the C
// library's default buffer), which send one block per buffer instead of one write per line.
#include "vrel/core/fmt/num.h"
#include "vrel/core/str/str.h"
#include "vrel/system/io/print.h"
#include "vrel/system/io/stdio.h"

#include <benchmark/benchmark.h>
#include <fmt/core.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr int LINES = 1'000'000;
constexpr int ROUNDS = 10;

const char* const WORDS[] = {"alpha", "beta", "gamma", "delta", "ok", "retry", "status", "request",
                             "user", "GET", "value", "end", "warning", "latency", "id", "done"};

struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/vrel_stdio_bench_XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~TempDir() {
    ::unlink((path + "/out.txt").c_str());
    ::rmdir(path.c_str());
  }
};

const std::string& file_path() {
  static TempDir d;
  static std::string p = d.path + "/out.txt";
  return p;
}

// Descriptor 1 points at the target for the life of this value, then back where it was.
class Redirect {
 public:
  explicit Redirect(bool to_file) {
    std::cout.flush();
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = to_file ? ::open(file_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                           : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ < 0 || fd < 0 || ::dup2(fd, 1) < 0) std::abort();
    ::close(fd);
    to_file_ = to_file;
  }
  // Each round starts at the beginning of the file again.
  void rewind() const {
    if (to_file_ && ::lseek(1, 0, SEEK_SET) != 0) std::abort();
  }
  ~Redirect() {
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
  }

 private:
  int saved_ = -1;
  bool to_file_ = false;
};

enum class Writer { Vrel, Printf, FmtPrint, PrintfFull, FmtPrintFull };

template <Writer W>
void BM_println(benchmark::State& state, bool to_file) {
  Redirect r(to_file);
  // The fully buffered peers: a stream of their own on descriptor 1, default buffering.
  FILE* full = nullptr;
  if constexpr (W == Writer::PrintfFull || W == Writer::FmtPrintFull) {
    full = ::fdopen(::dup(1), "w");
    if (full == nullptr) std::abort();
  }
  for (auto _ : state) {
    r.rewind();
    if (full != nullptr && std::fseek(full, 0, SEEK_SET) != 0) std::abort();
    for (int i = 0; i < LINES; ++i) {
      const char* w = WORDS[i & 15];
      if constexpr (W == Writer::Vrel) {
        vrel::println<"{} {}">(i, vrel::Str::from_raw_parts(w, std::strlen(w)));
      } else if constexpr (W == Writer::Printf) {
        std::printf("%d %s\n", i, w);
      } else if constexpr (W == Writer::FmtPrint) {
        fmt::print("{} {}\n", i, w);
      } else if constexpr (W == Writer::PrintfFull) {
        std::fprintf(full, "%d %s\n", i, w);
      } else {
        fmt::print(full, "{} {}\n", i, w);
      }
    }
    if constexpr (W == Writer::Vrel) {
      if (vrel::io::stdout().flush().is_err()) std::abort();
    } else if (full != nullptr) {
      std::fflush(full);
    } else {
      std::fflush(stdout);
    }
  }
  if (full != nullptr) std::fclose(full);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * LINES);
}

void register_all() {
  struct Target {
    const char* name;
    bool file;
  };
  for (Target t : {Target{"devnull", false}, Target{"file", true}}) {
    const std::string at = std::string("/") + t.name;
    benchmark::RegisterBenchmark(("BM_println/vrel" + at).c_str(), BM_println<Writer::Vrel>, t.file)
        ->Iterations(ROUNDS)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_println/printf" + at).c_str(), BM_println<Writer::Printf>, t.file)
        ->Iterations(ROUNDS)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_println/fmt_print" + at).c_str(), BM_println<Writer::FmtPrint>, t.file)
        ->Iterations(ROUNDS)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_println/printf_full_buffer" + at).c_str(), BM_println<Writer::PrintfFull>,
                                 t.file)
        ->Iterations(ROUNDS)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_println/fmt_print_full_buffer" + at).c_str(),
                                 BM_println<Writer::FmtPrintFull>, t.file)
        ->Iterations(ROUNDS)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Line-buffered with 1024 bytes, like standard output here, before stdout is used at all.
  if (std::setvbuf(stdout, nullptr, _IOLBF, 1024) != 0) return 1;
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
