// The buffered wrappers beside their C and C++ peers, on the same input in the same binary.
//
// Small writes: 2^20 writes of 16 bytes each (16 MiB), then a flush, through
//   BufWriter<FileDesc> (8 KiB)       vs  fwrite into a FILE* given an 8 KiB buffer (setvbuf),
//                                          and fwrite_unlocked for reference
// into /dev/null (the buffering alone) and into a file in a fresh temporary directory
// (rewound to the start each round, so the page cache takes the blocks).
//
// Lines: a 256 MiB text file in a fresh temporary directory, read line by line to the end,
// through
//   BufReader<FileDesc>::read_line   vs  getline(3) on a FILE*  vs  std::getline on an ifstream
// each round opening the file anew, as a program would. The lines are what a log or a data
// file holds: mostly short, some a few hundred bytes, one in a hundred longer than the 8 KiB
// buffer. Two files: all ASCII, and one where about one line in ten has multi-byte UTF-8
// words (read_line validates every line as UTF-8; the peers do not look).
#include "vrel/alloc/string.h"
#include "vrel/system/io/buffered/buf_reader.h"
#include "vrel/system/io/buffered/buf_writer.h"
#include "vrel/system/sys/unix/fd.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A fresh directory for the benchmark's files, removed with them at exit.
struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    path = std::string(base && *base ? base : "/tmp") + "/vrel_buffered_bench_XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
  }
  ~TempDir() { ::rmdir(path.c_str()); }
};

TempDir& temp_dir() {
  static TempDir d;
  return d;
}

// ---- 16-byte writes ---------------------------------------------------------------------------

constexpr size_t RECORD = 16;
constexpr size_t RECORDS = size_t{1} << 20;
constexpr size_t WRITER_BUF = 8192;

// 64 distinct records, cycled, so the writes are not all one constant.
struct Records {
  char bytes[64][RECORD];
  Records() {
    for (int i = 0; i < 64; ++i) std::snprintf(bytes[i], RECORD, "rec %04d value", i * 37);
  }
};
const Records RECS;

struct Target {
  std::string path;
  bool is_file;
};

const Target& devnull() {
  static Target t{"/dev/null", false};
  return t;
}
const Target& scratch_file() {
  static struct F : Target {
    F() : Target{temp_dir().path + "/writes.bin", true} {}
    ~F() { ::unlink(path.c_str()); }
  } t;
  return t;
}

int open_target(const Target& t) {
  int fd = ::open(t.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (t.is_file ? O_TRUNC : 0), 0600);
  if (fd < 0) std::abort();
  return fd;
}

template <int Which>  // 0: vrel BufWriter, 1: fwrite, 2: fwrite_unlocked
void BM_write16(benchmark::State& state, const Target& t) {
  vrel::sys::unix::FileDesc fd = vrel::sys::unix::FileDesc::new_(open_target(t));
  FILE* f = nullptr;
  static char file_buf[WRITER_BUF];
  if constexpr (Which != 0) {
    f = ::fdopen(::dup(fd.raw()), "w");
    if (f == nullptr || ::setvbuf(f, file_buf, _IOFBF, sizeof file_buf) != 0) std::abort();
  }
  vrel::io::BufWriter<vrel::sys::unix::FileDesc&> bw(WRITER_BUF, fd);
  for (auto _ : state) {
    if (t.is_file && ::lseek(fd.raw(), 0, SEEK_SET) != 0) std::abort();
    for (size_t i = 0; i < RECORDS; ++i) {
      const char* rec = RECS.bytes[i & 63];
      if constexpr (Which == 0) {
        if (VREL_UNLIKELY(bw.write_all(vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(rec), RECORD)).is_err()))
          std::abort();
      } else if constexpr (Which == 1) {
        if (VREL_UNLIKELY(std::fwrite(rec, 1, RECORD, f) != RECORD)) std::abort();
      } else {
        if (VREL_UNLIKELY(::fwrite_unlocked(rec, 1, RECORD, f) != RECORD)) std::abort();
      }
    }
    if constexpr (Which == 0) {
      if (bw.flush().is_err()) std::abort();
    } else {
      if (std::fflush(f) != 0) std::abort();
      if (t.is_file && std::fseek(f, 0, SEEK_SET) != 0) std::abort();
    }
  }
  if (f != nullptr) std::fclose(f);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * RECORDS * RECORD));
}

// ---- lines of a 256 MiB text file -------------------------------------------------------------

constexpr size_t TEXT_SIZE = size_t{256} << 20;

struct TextFile {
  std::string path;
  size_t lines = 0;
  size_t size = 0;
  // `mixed`: about one line in ten has multi-byte UTF-8 words among its ASCII ones.
  explicit TextFile(bool mixed) : path(temp_dir().path + (mixed ? "/mixed.txt" : "/ascii.txt")) {
    std::string text;
    text.reserve(TEXT_SIZE + 32768);
    uint64_t x = 0x9e3779b97f4a7c15;
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x;
    };
    static const char* const WORDS[] = {"alpha", "request", "id=", "status", "200", "ok", "latency_ms", "user",
                                        "GET", "/index.html", "42", "warning:", "retry", "value", "0.125", "end"};
    static const char* const UTF8[] = {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "na\xc3\xafve",
                                       "\xf0\x9f\x99\x82", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"};
    while (text.size() < TEXT_SIZE) {
      const uint64_t r = next();
      size_t len;
      switch (r % 100) {
        case 0: len = 9000 + r / 100 % 12000; break;  // longer than the buffer
        case 1: case 2: case 3: case 4: case 5: len = 0; break;  // empty lines
        default: len = r % 100 < 80 ? 10 + r / 100 % 70 : 80 + r / 100 % 320; break;
      }
      const bool utf8 = mixed && r / 7 % 10 == 0;
      std::string line;
      while (line.size() < len) {
        const uint64_t w = next();
        line += utf8 && w % 4 == 0 ? UTF8[w / 4 % 5] : WORDS[w % 16];
        line += ' ';
      }
      line.resize(line.empty() ? 0 : line.size() - 1);
      text += line;
      text += '\n';
      ++lines;
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
    ::close(fd);
    size = text.size();
  }
  ~TextFile() { ::unlink(path.c_str()); }
};

const TextFile& text_file(bool mixed) {
  static TextFile ascii(false);
  if (!mixed) return ascii;
  static TextFile with_utf8(true);
  return with_utf8;
}

void check_lines(benchmark::State& state, const TextFile& f, size_t lines, size_t bytes) {
  if (lines != f.lines || bytes != f.size) state.SkipWithError("wrong line count");
}

void BM_read_lines_vrel(benchmark::State& state, bool mixed) {
  const TextFile& f = text_file(mixed);
  for (auto _ : state) {
    vrel::io::BufReader in(vrel::sys::unix::FileDesc::new_(::open(f.path.c_str(), O_RDONLY | O_CLOEXEC)));
    vrel::String line;
    size_t lines = 0, bytes = 0;
    for (;;) {
      line.clear();
      const vrel::usize n = in.read_line(line).unwrap();
      if (n == 0) break;
      ++lines;
      bytes += n;
      benchmark::DoNotOptimize(line.as_ptr());
    }
    check_lines(state, f, lines, bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

void BM_read_lines_getline(benchmark::State& state, bool mixed) {
  const TextFile& f = text_file(mixed);
  char* line = nullptr;
  size_t cap = 0;
  for (auto _ : state) {
    FILE* in = std::fopen(f.path.c_str(), "re");
    if (in == nullptr) std::abort();
    size_t lines = 0, bytes = 0;
    ssize_t n;
    while ((n = ::getline(&line, &cap, in)) > 0) {
      ++lines;
      bytes += static_cast<size_t>(n);
      benchmark::DoNotOptimize(line);
    }
    std::fclose(in);
    check_lines(state, f, lines, bytes);
  }
  std::free(line);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

void BM_read_lines_std_getline(benchmark::State& state, bool mixed) {
  const TextFile& f = text_file(mixed);
  std::string line;
  for (auto _ : state) {
    std::ifstream in(f.path);
    size_t lines = 0, bytes = 0;
    while (std::getline(in, line)) {
      ++lines;
      bytes += line.size() + 1;  // the newline, which std::getline drops
      benchmark::DoNotOptimize(line.data());
    }
    check_lines(state, f, lines, bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}

const int REGISTERED = [] {
  const struct {
    const char* name;
    const Target& (*target)();
  } targets[] = {{"devnull", devnull}, {"file", scratch_file}};
  for (const auto& t : targets) {
    const std::string op = std::string("BM_write16_") + t.name;
    const Target& (*tgt)() = t.target;
    benchmark::RegisterBenchmark((op + "/vrel_bufwriter").c_str(), [tgt](benchmark::State& s) { BM_write16<0>(s, tgt()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/fwrite").c_str(), [tgt](benchmark::State& s) { BM_write16<1>(s, tgt()); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/fwrite_unlocked").c_str(),
                                 [tgt](benchmark::State& s) { BM_write16<2>(s, tgt()); })
        ->Unit(benchmark::kMillisecond);
  }
  for (bool mixed : {false, true}) {
    const std::string op = mixed ? "BM_read_lines_256MiB_mixed" : "BM_read_lines_256MiB_ascii";
    benchmark::RegisterBenchmark((op + "/vrel_read_line").c_str(), BM_read_lines_vrel, mixed)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/getline").c_str(), BM_read_lines_getline, mixed)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((op + "/std_getline").c_str(), BM_read_lines_std_getline, mixed)
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
