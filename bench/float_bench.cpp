// Float formatting and parsing against their peers on the same inputs, in one run:
//   shortest rendering   vrel `{}` / `{:e}`  vs double-conversion ToShortest, std::to_chars
//   fixed precision      vrel `{:.6}`        vs snprintf("%.6f")
//   parsing              vrel FromStr        vs fast_float::from_chars, strtod
// The inputs the fast digit generator declines are measured on their own, and with all the others
// in the whole distribution of random bit patterns (what a user sees).
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/float.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/num/dec2flt/dec2flt.h"
#include "vrel/core/num/flt2dec/strategy/grisu.h"

#include <benchmark/benchmark.h>
#include <double-conversion/double-conversion.h>
#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t N = 4096;

double from_bits(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}

// Whether the fast digit generator settles d (it declines about one value in two hundred).
bool fast_path(double d) {
  vrel::u8 buf[vrel::num::flt2dec::MAX_SIG_DIGITS];
  auto dec = vrel::num::flt2dec::decode(d).full;
  return dec.kind != vrel::num::flt2dec::FullDecoded::Kind::Finite ||
         vrel::num::flt2dec::strategy::grisu::format_shortest_opt(dec.finite, buf).is_some();
}

// Random finite bit patterns: every exponent equally likely. The formatting sets hold only
// values the fast generator settles; the declined ones are measured on their own below.
std::vector<double> make_random_bits(bool only_fast) {
  std::mt19937_64 rng(42);
  std::vector<double> out;
  while (out.size() < N) {
    double d = from_bits(rng());
    if (std::isfinite(d) && (!only_fast || fast_path(d))) out.push_back(d);
  }
  return out;
}
const std::vector<double>& random_bits() {
  static std::vector<double> v = make_random_bits(true);
  return v;
}

// Random values of everyday size, written without an exponent by every peer.
const std::vector<double>& everyday() {
  static std::vector<double> v = [] {
    std::mt19937_64 rng(43);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::vector<double> out;
    while (out.size() < N) {
      double d = mant(rng) * std::pow(10.0, static_cast<int>(rng() % 9) - 3);
      if (fast_path(d)) out.push_back(d);
    }
    return out;
  }();
  return v;
}

// The values the fast generator cannot settle (about one in two hundred).
const std::vector<double>& declined() {
  static std::vector<double> v = [] {
    std::mt19937_64 rng(44);
    std::vector<double> out;
    while (out.size() < 512) {
      double d = from_bits(rng());
      if (std::isfinite(d) && !fast_path(d)) out.push_back(d);
    }
    return out;
  }();
  return v;
}

// Shortest texts of random doubles, as a serializer would write them.
const std::vector<std::string>& texts() {
  static std::vector<std::string> v = [] {
    std::vector<std::string> out;
    for (double d : make_random_bits(false)) {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      out.emplace_back(buf, r.ptr);
    }
    return out;
  }();
  return v;
}

// Always the exponent form, as vrel's `{:e}`.
const double_conversion::DoubleToStringConverter& dc_exponential() {
  static const double_conversion::DoubleToStringConverter c(double_conversion::DoubleToStringConverter::NO_FLAGS,
                                                            "inf", "NaN", 'e', 0, 0, 0, 0);
  return c;
}

template <class F>
void run(benchmark::State& state, const std::vector<double>& in, F f) {
  for (auto _ : state)
    for (double d : in) f(d);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// ---- shortest, exponent form over all exponents -----------------------------------------

void BM_shortest_exp_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, random_bits(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{:e}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
void BM_shortest_exp_double_conversion(benchmark::State& s) {
  char out[64];
  run(s, random_bits(), [&](double d) {
    double_conversion::StringBuilder sb(out, sizeof out);
    dc_exponential().ToShortest(d, &sb);
    benchmark::DoNotOptimize(sb.Finalize());
  });
}
void BM_shortest_exp_to_chars(benchmark::State& s) {
  char out[64];
  run(s, random_bits(), [&](double d) {
    benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, d, std::chars_format::scientific).ptr);
    benchmark::ClobberMemory();
  });
}
// The interface alone, without the format-request machinery around it (what a caller that
// already holds a formatter pays).
void BM_shortest_exp_vrel_interface(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  vrel::fmt::Formatter f(buf);
  run(s, random_bits(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::LowerExp<double>::fmt(d, f));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
BENCHMARK(BM_shortest_exp_vrel);
BENCHMARK(BM_shortest_exp_vrel_interface);
BENCHMARK(BM_shortest_exp_double_conversion);
BENCHMARK(BM_shortest_exp_to_chars);

// ---- shortest Display of everyday values ------------------------------------------------

void BM_shortest_display_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, everyday(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
void BM_shortest_display_double_conversion(benchmark::State& s) {
  char out[64];
  const auto& c = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  run(s, everyday(), [&](double d) {
    double_conversion::StringBuilder sb(out, sizeof out);
    c.ToShortest(d, &sb);
    benchmark::DoNotOptimize(sb.Finalize());
  });
}
void BM_shortest_display_to_chars(benchmark::State& s) {
  char out[64];
  run(s, everyday(), [&](double d) {
    benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, d, std::chars_format::fixed).ptr);
    benchmark::ClobberMemory();
  });
}
void BM_shortest_display_vrel_interface(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  vrel::fmt::Formatter f(buf);
  run(s, everyday(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::Display<double>::fmt(d, f));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
BENCHMARK(BM_shortest_display_vrel);
BENCHMARK(BM_shortest_display_vrel_interface);
BENCHMARK(BM_shortest_display_double_conversion);
BENCHMARK(BM_shortest_display_to_chars);

// ---- shortest, exponent form over random bit patterns, declined ones included ----------

const std::vector<double>& all_bits() {
  static std::vector<double> v = make_random_bits(false);
  return v;
}
void BM_shortest_exp_all_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, all_bits(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{:e}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
void BM_shortest_exp_all_double_conversion(benchmark::State& s) {
  char out[64];
  run(s, all_bits(), [&](double d) {
    double_conversion::StringBuilder sb(out, sizeof out);
    dc_exponential().ToShortest(d, &sb);
    benchmark::DoNotOptimize(sb.Finalize());
  });
}
void BM_shortest_exp_all_to_chars(benchmark::State& s) {
  char out[64];
  run(s, all_bits(), [&](double d) {
    benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, d, std::chars_format::scientific).ptr);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_shortest_exp_all_vrel)->Name("BM_shortest_exp_all_bits/vrel");
BENCHMARK(BM_shortest_exp_all_double_conversion)->Name("BM_shortest_exp_all_bits/double_conversion");
BENCHMARK(BM_shortest_exp_all_to_chars)->Name("BM_shortest_exp_all_bits/to_chars");

// ---- the declined inputs ----------------------------------------------------------------

void BM_declined_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, declined(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{:e}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
void BM_declined_double_conversion(benchmark::State& s) {
  char out[64];
  run(s, declined(), [&](double d) {
    double_conversion::StringBuilder sb(out, sizeof out);
    dc_exponential().ToShortest(d, &sb);
    benchmark::DoNotOptimize(sb.Finalize());
  });
}
void BM_declined_to_chars(benchmark::State& s) {
  char out[64];
  run(s, declined(), [&](double d) {
    benchmark::DoNotOptimize(std::to_chars(out, out + sizeof out, d, std::chars_format::scientific).ptr);
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_declined_vrel);
BENCHMARK(BM_declined_double_conversion);
BENCHMARK(BM_declined_to_chars);

// ---- six fraction digits ----------------------------------------------------------------

void BM_fixed6_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, everyday(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{:.6}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
void BM_fixed6_snprintf(benchmark::State& s) {
  char out[64];
  run(s, everyday(), [&](double d) { benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.6f", d)); });
}
BENCHMARK(BM_fixed6_vrel);
BENCHMARK(BM_fixed6_snprintf);

// ---- parsing ----------------------------------------------------------------------------

template <class F>
void run_parse(benchmark::State& state, F f) {
  const auto& in = texts();
  for (auto _ : state)
    for (const std::string& t : in) benchmark::DoNotOptimize(f(t));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_parse_vrel(benchmark::State& s) {
  run_parse(s, [](const std::string& t) {
    return vrel::Str::from_raw_parts(t.data(), t.size()).parse<double>().unwrap_unchecked();
  });
}
void BM_parse_fast_float(benchmark::State& s) {
  run_parse(s, [](const std::string& t) {
    double v;
    fast_float::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  });
}
void BM_parse_strtod(benchmark::State& s) {
  run_parse(s, [](const std::string& t) { return std::strtod(t.c_str(), nullptr); });
}
BENCHMARK(BM_parse_vrel);
BENCHMARK(BM_parse_fast_float);
BENCHMARK(BM_parse_strtod);

}  // namespace

BENCHMARK_MAIN();
