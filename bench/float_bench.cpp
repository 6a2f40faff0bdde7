// Float formatting and parsing against their peers on the same inputs, in one run:
//   shortest rendering   vrel `{}` / `{:e}`  vs double-conversion ToShortest, std::to_chars
//   fixed precision      vrel `{:.6}`        vs snprintf("%.6f")
//   parsing              vrel FromStr        vs fast_float::from_chars, strtod
// Shortest rendering is measured over random bit patterns as a user meets them (the inputs the
// fast digit generator declines included), over the inputs it settles, and over the declined
// ones alone. Parsing takes short decimals, long decimals and 17-digit shortest texts.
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
// Every finite bit pattern, the declined ones included: what a user of `{}` sees.
const std::vector<double>& all_bits() {
  static std::vector<double> v = make_random_bits(false);
  return v;
}

// Values of every magnitude the six-digit form can meet: 10^-12 to 10^20, evenly spread in
// the exponent (beyond that the text is all the integer digits, at any exponent).
const std::vector<double>& all_magnitudes() {
  static std::vector<double> v = [] {
    std::mt19937_64 rng(45);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    std::vector<double> out;
    while (out.size() < N) out.push_back(mant(rng) * std::pow(10.0, static_cast<int>(rng() % 33) - 12));
    return out;
  }();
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

// Shortest texts of random doubles, as a serializer would write them (mostly 16 or 17 digits
// with an exponent).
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

// Short decimals as people write them: "1.5", "0.001", "12345", "-2.25", "3e5".
const std::vector<std::string>& short_texts() {
  static std::vector<std::string> v = [] {
    std::mt19937_64 rng(46);
    std::vector<std::string> out;
    char buf[32];
    while (out.size() < N) {
      const unsigned digits = 1 + static_cast<unsigned>(rng() % 5);
      unsigned long m = 1 + rng() % 99999;
      while (m >= 10 && std::to_string(m).size() > digits) m /= 10;
      switch (rng() % 4) {
        case 0: std::snprintf(buf, sizeof buf, "%lu", m); break;
        case 1: std::snprintf(buf, sizeof buf, "%lu.%lu", m / 10, m % 10); break;
        case 2: std::snprintf(buf, sizeof buf, "0.%0*lu", static_cast<int>(digits), m); break;
        default: std::snprintf(buf, sizeof buf, "%s%lue%d", rng() % 2 ? "-" : "", m, static_cast<int>(rng() % 21) - 10); break;
      }
      out.emplace_back(buf);
    }
    return out;
  }();
  return v;
}

// Long decimals: 20 to 40 significant digits, more than a double holds.
const std::vector<std::string>& long_texts() {
  static std::vector<std::string> v = [] {
    std::mt19937_64 rng(47);
    std::vector<std::string> out;
    while (out.size() < N) {
      std::string t = std::to_string(1 + rng() % 9) + ".";
      const size_t digits = 19 + rng() % 21;
      for (size_t i = 0; i < digits; ++i) t += static_cast<char>('0' + rng() % 10);
      t += 'e';
      t += std::to_string(static_cast<int>(rng() % 61) - 30);
      out.push_back(std::move(t));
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

template <const std::vector<double>& (*IN)()>
void BM_shortest_exp_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, IN(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{:e}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
template <const std::vector<double>& (*IN)()>
void BM_shortest_exp_double_conversion(benchmark::State& s) {
  char out[64];
  run(s, IN(), [&](double d) {
    double_conversion::StringBuilder sb(out, sizeof out);
    dc_exponential().ToShortest(d, &sb);
    benchmark::DoNotOptimize(sb.Finalize());
  });
}
template <const std::vector<double>& (*IN)()>
void BM_shortest_exp_to_chars(benchmark::State& s) {
  char out[64];
  run(s, IN(), [&](double d) {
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
BENCHMARK(BM_shortest_exp_vrel<random_bits>)->Name("BM_shortest_exp_settled/vrel_write");
BENCHMARK(BM_shortest_exp_vrel<all_bits>)->Name("BM_shortest_exp_all/vrel_write");
BENCHMARK(BM_shortest_exp_double_conversion<all_bits>)->Name("BM_shortest_exp_all/double_conversion");
BENCHMARK(BM_shortest_exp_to_chars<all_bits>)->Name("BM_shortest_exp_all/to_chars");
BENCHMARK(BM_shortest_exp_vrel_interface)->Name("BM_shortest_exp_settled/vrel_interface");
BENCHMARK(BM_shortest_exp_double_conversion<random_bits>)->Name("BM_shortest_exp_settled/double_conversion");
BENCHMARK(BM_shortest_exp_to_chars<random_bits>)->Name("BM_shortest_exp_settled/to_chars");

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
BENCHMARK(BM_shortest_display_vrel)->Name("BM_shortest_display/vrel_write");
BENCHMARK(BM_shortest_display_vrel_interface)->Name("BM_shortest_display/vrel_interface");
BENCHMARK(BM_shortest_display_double_conversion)->Name("BM_shortest_display/double_conversion");
BENCHMARK(BM_shortest_display_to_chars)->Name("BM_shortest_display/to_chars");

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
BENCHMARK(BM_declined_vrel)->Name("BM_shortest_exp_declined/vrel_write");
BENCHMARK(BM_declined_double_conversion)->Name("BM_shortest_exp_declined/double_conversion");
BENCHMARK(BM_declined_to_chars)->Name("BM_shortest_exp_declined/to_chars");

// ---- six fraction digits ----------------------------------------------------------------

template <const std::vector<double>& (*IN)()>
void BM_fixed6_vrel(benchmark::State& s) {
  vrel::fmt::FixedBuf<64> buf;
  run(s, IN(), [&](double d) {
    buf.clear();
    benchmark::DoNotOptimize(vrel::fmt::write<"{:.6}">(buf, d));
    benchmark::DoNotOptimize(buf.as_str().data());
  });
}
template <const std::vector<double>& (*IN)()>
void BM_fixed6_snprintf(benchmark::State& s) {
  char out[64];
  run(s, IN(), [&](double d) { benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.6f", d)); });
}
BENCHMARK(BM_fixed6_vrel<everyday>)->Name("BM_fixed6_everyday/vrel");
BENCHMARK(BM_fixed6_vrel<all_magnitudes>)->Name("BM_fixed6_all_magnitudes/vrel");
BENCHMARK(BM_fixed6_snprintf<everyday>)->Name("BM_fixed6_everyday/snprintf");
BENCHMARK(BM_fixed6_snprintf<all_magnitudes>)->Name("BM_fixed6_all_magnitudes/snprintf");

// ---- parsing ----------------------------------------------------------------------------

template <class F>
void run_parse(benchmark::State& state, const std::vector<std::string>& in, F f) {
  for (auto _ : state)
    for (const std::string& t : in) benchmark::DoNotOptimize(f(t));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

template <const std::vector<std::string>& (*IN)()>
void BM_parse_vrel(benchmark::State& s) {
  run_parse(s, IN(), [](const std::string& t) {
    return vrel::Str::from_raw_parts(t.data(), t.size()).parse<double>().unwrap_unchecked();
  });
}
template <const std::vector<std::string>& (*IN)()>
void BM_parse_fast_float(benchmark::State& s) {
  run_parse(s, IN(), [](const std::string& t) {
    double v;
    fast_float::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  });
}
template <const std::vector<std::string>& (*IN)()>
void BM_parse_strtod(benchmark::State& s) {
  run_parse(s, IN(), [](const std::string& t) { return std::strtod(t.c_str(), nullptr); });
}
BENCHMARK(BM_parse_vrel<texts>)->Name("BM_parse_shortest17/vrel");
BENCHMARK(BM_parse_vrel<short_texts>)->Name("BM_parse_short/vrel");
BENCHMARK(BM_parse_vrel<long_texts>)->Name("BM_parse_long/vrel");
BENCHMARK(BM_parse_fast_float<texts>)->Name("BM_parse_shortest17/fast_float");
BENCHMARK(BM_parse_fast_float<short_texts>)->Name("BM_parse_short/fast_float");
BENCHMARK(BM_parse_fast_float<long_texts>)->Name("BM_parse_long/fast_float");
BENCHMARK(BM_parse_strtod<texts>)->Name("BM_parse_shortest17/strtod");
BENCHMARK(BM_parse_strtod<short_texts>)->Name("BM_parse_short/strtod");
BENCHMARK(BM_parse_strtod<long_texts>)->Name("BM_parse_long/strtod");

}  // namespace

BENCHMARK_MAIN();
