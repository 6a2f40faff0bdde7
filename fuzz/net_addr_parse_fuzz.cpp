// Parses random text as every address type and compares acceptance and value with the host's
// inet_pton, then renders what parsed and reads it back.
//
// The oracle accounts for the one form accepted here and refused by the host: decimal octets
// with leading zeros ("0127.0.0.1", and in the quad of an IPv6 address). Before the text goes
// to inet_pton, every dot-separated run of decimal digits loses its leading zeros; that never
// changes whether or how this library reads the text. Socket addresses are split naively
// (last ":" for V4; "[", "]", "%" for V6) and each part checked on its own: the address with
// inet_pton, the port and scope as plain decimal numbers of 16 and 32 bits.
//
// The renderings must read back as the same value, and an IPv6 rendering must equal the
// host's inet_ntop but for the IPv4-compatible range (first six segments zero, seventh zero
// too), where this library writes a dotted quad and the host plain hexadecimal.
//
// Input: the text; bytes at or above 0x80 become "é" (so the text stays UTF-8) and NUL bytes
// become "x" (so the host sees the whole text).
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace vrel;
using namespace vrel::net;

Str s_(const std::string& s) { return Str::from_raw_parts(s.data(), s.size()); }

#define CHECK(cond) \
  do {              \
    if (!(cond)) std::abort(); \
  } while (0)

bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Leading zeros off every dot-separated decimal run that touches a ".".
std::string strip_octet_zeros(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    if (j > i) {
      const bool before_dot = j < s.size() && s[j] == '.';
      const bool after_dot = i > 0 && s[i - 1] == '.';
      size_t k = i;
      if (before_dot || after_dot)
        while (k + 1 < j && s[k] == '0') ++k;
      out.append(s, k, j - k);
      i = j;
    } else {
      out += s[i++];
    }
  }
  return out;
}

bool host_v4(const std::string& s, Ipv4Addr& out) {
  in_addr a;
  if (inet_pton(AF_INET, strip_octet_zeros(s).c_str(), &a) != 1) return false;
  Array<u8, 4> o;
  std::memcpy(o.items, &a, 4);
  out = Ipv4Addr::from_octets(o);
  return true;
}

bool host_v6(const std::string& s, Ipv6Addr& out) {
  in6_addr a;
  if (inet_pton(AF_INET6, strip_octet_zeros(s).c_str(), &a) != 1) return false;
  Array<u8, 16> o;
  std::memcpy(o.items, &a, 16);
  out = Ipv6Addr::from_octets(o);
  return true;
}

bool decimal(const std::string& s, u64 max, u64& out) {
  if (!all_digits(s)) return false;
  u64 v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<u64>(c - '0');
    if (v > max) return false;
  }
  out = v;
  return true;
}

bool host_sock_v4(const std::string& s, SocketAddrV4& out) {
  const size_t colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  Ipv4Addr ip;
  u64 port;
  if (!host_v4(s.substr(0, colon), ip) || !decimal(s.substr(colon + 1), 65535, port)) return false;
  out = SocketAddrV4(ip, static_cast<u16>(port));
  return true;
}

bool host_sock_v6(const std::string& s, SocketAddrV6& out) {
  if (s.empty() || s[0] != '[') return false;
  const size_t close = s.find(']');
  if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
  std::string inner = s.substr(1, close - 1);
  u64 scope = 0;
  const size_t pct = inner.find('%');
  if (pct != std::string::npos) {
    if (!decimal(inner.substr(pct + 1), 0xffffffffu, scope)) return false;
    inner.resize(pct);
  }
  Ipv6Addr ip;
  u64 port;
  if (!host_v6(inner, ip) || !decimal(s.substr(close + 2), 65535, port)) return false;
  out = SocketAddrV6(ip, static_cast<u16>(port), 0, static_cast<u32>(scope));
  return true;
}

template <class T>
std::string render(const T& v) {
  fmt::FixedBuf<128> buf;
  CHECK(fmt::write<"{}">(buf, v).is_ok());
  return std::string(buf.as_str().data(), buf.as_str().len());
}

template <class T>
void round_trip(const T& v) {
  auto back = s_(render(v)).template parse<T>();
  CHECK(back.is_ok() && back.unwrap() == v);
}

void check_v6_rendering(const Ipv6Addr& a) {
  round_trip(a);
  in6_addr in;
  std::memcpy(&in, a.octets().data(), 16);
  char buf[INET6_ADDRSTRLEN];
  CHECK(inet_ntop(AF_INET6, &in, buf, sizeof buf) != nullptr);
  const Array<u16, 8> s = a.segments();
  const bool compatible_hex = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0 && s[4] == 0 && s[5] == 0 &&
                              s[6] == 0 && s[7] > 1;
  CHECK((render(a) == buf) != compatible_hex);
}

// The library's result against the oracle's.
template <class T>
void agree(const Result<T, AddrParseError>& got, bool want_ok, const T& want) {
  CHECK(got.is_ok() == want_ok);
  if (want_ok) CHECK(got.unwrap() == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) s += 'x';
    else if (data[i] < 0x80) s += static_cast<char>(data[i]);
    else s += "\xc3\xa9";
  }
  const Str text = s_(s);

  Ipv4Addr v4;
  const bool v4_ok = host_v4(s, v4);
  agree(text.parse<Ipv4Addr>(), v4_ok, v4);
  Ipv6Addr v6;
  const bool v6_ok = host_v6(s, v6);
  agree(text.parse<Ipv6Addr>(), v6_ok, v6);
  const auto ip = text.parse<IpAddr>();
  CHECK(ip.is_ok() == (v4_ok || v6_ok));
  if (v4_ok) CHECK(ip.unwrap() == IpAddr(v4));
  else if (v6_ok) CHECK(ip.unwrap() == IpAddr(v6));

  SocketAddrV4 sv4(Ipv4Addr(), 0);
  const bool sv4_ok = host_sock_v4(s, sv4);
  agree(text.parse<SocketAddrV4>(), sv4_ok, sv4);
  SocketAddrV6 sv6(Ipv6Addr(), 0, 0, 0);
  const bool sv6_ok = host_sock_v6(s, sv6);
  agree(text.parse<SocketAddrV6>(), sv6_ok, sv6);
  const auto sa = text.parse<SocketAddr>();
  CHECK(sa.is_ok() == (sv4_ok || sv6_ok));
  if (sv4_ok) CHECK(sa.unwrap() == SocketAddr(sv4));
  else if (sv6_ok) CHECK(sa.unwrap() == SocketAddr(sv6));

  if (v4_ok) round_trip(v4);
  if (v6_ok) check_v6_rendering(v6);
  if (sv4_ok) round_trip(sv4);
  if (sv6_ok) round_trip(sv6);
  return 0;
}
