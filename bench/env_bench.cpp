// Reading one environment variable: `env::var_os` (the environment lock, the C library's
// getenv, a copy of the value) against glibc's getenv followed by a copy into a std::string.
// The names cycle through a long value, a short one and one that is not set, in an environment
// of the usual size.
#include "vrel/system/env/env.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const char* const NAMES[] = {"VREL_BENCH_PATH", "VREL_BENCH_HOME", "VREL_BENCH_UNSET"};

void set_up() {
  static const bool done = [] {
    setenv("VREL_BENCH_PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    setenv("VREL_BENCH_HOME", "/home/user", 1);
    unsetenv("VREL_BENCH_UNSET");
    // An environment of a typical size, with ours after the rest.
    for (int i = 0; i < 30; ++i) setenv(("VREL_BENCH_FILL_" + std::to_string(i)).c_str(), "some value", 1);
    return true;
  }();
  (void)done;
}

void BM_var_os_vrel(benchmark::State& state) {
  set_up();
  vrel::OsStr names[3];
  for (int i = 0; i < 3; ++i) names[i] = vrel::Str::from_raw_parts(NAMES[i], std::char_traits<char>::length(NAMES[i]));
  for (auto _ : state)
    for (const vrel::OsStr& n : names) {
      vrel::Option<vrel::OsString> v = vrel::env::var_os(n);
      benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_var_os_vrel)->Name("BM_var_os/vrel");

void BM_var_os_getenv(benchmark::State& state) {
  set_up();
  for (auto _ : state)
    for (const char* n : NAMES) {
      const char* v = std::getenv(n);
      std::string copy = v != nullptr ? std::string(v) : std::string();
      benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_var_os_getenv)->Name("BM_var_os/glibc_getenv_copy");

}  // namespace

BENCHMARK_MAIN();
