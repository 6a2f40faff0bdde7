// Reading and writing IP addresses, beside the host C library's inet_pton / inet_ntop on the
// same inputs:
//   BM_parse_ipv4/vrel        Str::parse<Ipv4Addr>         vs  BM_parse_ipv4/inet_pton
//   BM_parse_ipv6/vrel        Str::parse<Ipv6Addr>         vs  BM_parse_ipv6/inet_pton
//   BM_render_ipv4/vrel       Display::fmt into a buffer    vs  BM_render_ipv4/inet_ntop
//   BM_render_ipv4/vrel_format  the same through fmt::write<"{}"> (what a caller writes)
//   BM_render_ipv6/...        likewise for IPv6
// Each iteration runs over 1024 inputs: random IPv4 addresses; IPv6 addresses drawn as they
// occur (fully written, compressed at the front, middle or end, IPv4-mapped, link-local, with
// short groups); for parsing, one text in eight is malformed (a bad digit, a group too many, a
// stray separator) so that rejection is measured as well. Times are per address.
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/net/ip_addr.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vrel;
using net::Ipv4Addr;
using net::Ipv6Addr;

constexpr size_t N = 1024;

Ipv6Addr random_v6(std::mt19937_64& rng) {
  u16 s[8];
  for (auto& x : s) x = static_cast<u16>(rng());
  switch (rng() % 6) {
    case 0:  // fully written
      break;
    case 1:  // 2001:db8:...::x
      s[2] = s[3] = s[4] = s[5] = 0;
      break;
    case 2:  // ::ffff:a.b.c.d
      s[0] = s[1] = s[2] = s[3] = s[4] = 0;
      s[5] = 0xffff;
      break;
    case 3:  // fe80::x:y
      s[0] = 0xfe80;
      s[1] = s[2] = s[3] = s[4] = s[5] = 0;
      break;
    case 4:  // short groups, a run at the end
      for (auto& x : s) x &= 0xff;
      s[6] = s[7] = 0;
      break;
    default:  // a run at the front
      s[0] = s[1] = s[2] = 0;
      break;
  }
  return Ipv6Addr(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
}

std::string ntop(int family, const void* a) {
  char buf[INET6_ADDRSTRLEN];
  inet_ntop(family, a, buf, sizeof buf);
  return buf;
}

// One text in eight is spoilt in a way both parsers must notice.
void spoil(std::string& s, std::mt19937_64& rng) {
  switch (rng() % 3) {
    case 0: s[rng() % s.size()] = 'g'; break;
    case 1: s += ":1"; break;
    default: s.insert(rng() % s.size(), "."); break;
  }
}

struct Inputs {
  std::vector<std::string> v4_text, v6_text;
  std::vector<Ipv4Addr> v4;
  std::vector<Ipv6Addr> v6;
  std::vector<in_addr> v4_raw;
  std::vector<in6_addr> v6_raw;

  Inputs() {
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < N; ++i) {
      const Ipv4Addr a = Ipv4Addr::from_bits(static_cast<u32>(rng()));
      in_addr ra;
      std::memcpy(&ra, a.octets().data(), 4);
      v4.push_back(a);
      v4_raw.push_back(ra);
      v4_text.push_back(ntop(AF_INET, &ra));
      if (i % 8 == 7) spoil(v4_text.back(), rng);

      const Ipv6Addr b = random_v6(rng);
      in6_addr rb;
      std::memcpy(&rb, b.octets().data(), 16);
      v6.push_back(b);
      v6_raw.push_back(rb);
      v6_text.push_back(ntop(AF_INET6, &rb));
      if (i % 8 == 7) spoil(v6_text.back(), rng);
    }
  }
};

const Inputs& inputs() {
  static const Inputs in;
  return in;
}

template <class T>
void parse_vrel(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& t : texts) {
      auto r = Str::from_raw_parts(t.data(), t.size()).parse<T>();
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

template <int FAMILY, class Raw>
void parse_host(benchmark::State& state, const std::vector<std::string>& texts) {
  for (auto _ : state) {
    for (const std::string& t : texts) {
      Raw r;
      int ok = inet_pton(FAMILY, t.c_str(), &r);
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}

void BM_parse_ipv4_vrel(benchmark::State& s) { parse_vrel<Ipv4Addr>(s, inputs().v4_text); }
void BM_parse_ipv4_host(benchmark::State& s) { parse_host<AF_INET, in_addr>(s, inputs().v4_text); }
void BM_parse_ipv6_vrel(benchmark::State& s) { parse_vrel<Ipv6Addr>(s, inputs().v6_text); }
void BM_parse_ipv6_host(benchmark::State& s) { parse_host<AF_INET6, in6_addr>(s, inputs().v6_text); }

template <class T>
void render_vrel(benchmark::State& state, const std::vector<T>& addrs) {
  fmt::FixedBuf<64> buf;
  for (auto _ : state) {
    for (const T& a : addrs) {
      buf.clear();
      fmt::Formatter f(buf);
      auto r = fmt::Display<T>::fmt(a, f);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * addrs.size()));
}

template <class T>
void render_vrel_format(benchmark::State& state, const std::vector<T>& addrs) {
  fmt::FixedBuf<64> buf;
  for (auto _ : state) {
    for (const T& a : addrs) {
      buf.clear();
      auto r = fmt::write<"{}">(buf, a);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * addrs.size()));
}

template <int FAMILY, class Raw>
void render_host(benchmark::State& state, const std::vector<Raw>& addrs) {
  char buf[64];
  for (auto _ : state) {
    for (const Raw& a : addrs) {
      const char* r = inet_ntop(FAMILY, &a, buf, sizeof buf);
      benchmark::DoNotOptimize(r);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * addrs.size()));
}

void BM_render_ipv4_vrel(benchmark::State& s) { render_vrel<Ipv4Addr>(s, inputs().v4); }
void BM_render_ipv4_vrel_format(benchmark::State& s) { render_vrel_format<Ipv4Addr>(s, inputs().v4); }
void BM_render_ipv4_host(benchmark::State& s) { render_host<AF_INET, in_addr>(s, inputs().v4_raw); }
void BM_render_ipv6_vrel(benchmark::State& s) { render_vrel<Ipv6Addr>(s, inputs().v6); }
void BM_render_ipv6_vrel_format(benchmark::State& s) { render_vrel_format<Ipv6Addr>(s, inputs().v6); }
void BM_render_ipv6_host(benchmark::State& s) { render_host<AF_INET6, in6_addr>(s, inputs().v6_raw); }

BENCHMARK(BM_parse_ipv4_vrel)->Name("BM_parse_ipv4/vrel");
BENCHMARK(BM_parse_ipv4_host)->Name("BM_parse_ipv4/inet_pton");
BENCHMARK(BM_parse_ipv6_vrel)->Name("BM_parse_ipv6/vrel");
BENCHMARK(BM_parse_ipv6_host)->Name("BM_parse_ipv6/inet_pton");
BENCHMARK(BM_render_ipv4_vrel)->Name("BM_render_ipv4/vrel");
BENCHMARK(BM_render_ipv4_vrel_format)->Name("BM_render_ipv4/vrel_format");
BENCHMARK(BM_render_ipv4_host)->Name("BM_render_ipv4/inet_ntop");
BENCHMARK(BM_render_ipv6_vrel)->Name("BM_render_ipv6/vrel");
BENCHMARK(BM_render_ipv6_vrel_format)->Name("BM_render_ipv6/vrel_format");
BENCHMARK(BM_render_ipv6_host)->Name("BM_render_ipv6/inet_ntop");

}  // namespace

BENCHMARK_MAIN();
