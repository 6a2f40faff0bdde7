// Random addresses: rendering then parsing gives the value back, and the rendering agrees with
// the host's inet_ntop wherever both follow RFC 5952.
//
// Where they differ: for the IPv4-compatible range ::/96 (but :: and ::1) this library always
// writes the dotted quad ("::0.0.0.2", "::0.1.0.0"), while the host writes the quad only when
// the seventh segment is non-zero and otherwise plain hexadecimal ("::2"). RFC 5952 leaves
// that deprecated range open; everywhere else the texts are identical.
#include "tests/support/sink.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <random>
#include <string>

using namespace vrel;
using namespace vrel::net;
using vrel_test::show;

namespace {

constexpr int ROUNDS = 20000;

Str s_(const std::string& s) { return Str::from_raw_parts(s.data(), s.size()); }

// Segments drawn so that zero runs of every length and the embedded-IPv4 ranges are common.
Ipv6Addr random_v6(std::mt19937_64& rng) {
  u16 seg[8];
  const u64 shape = rng();
  for (int i = 0; i < 8; ++i) {
    const u64 pick = (shape >> (4 * i)) & 0xf;
    seg[i] = pick < 7 ? 0 : pick < 9 ? static_cast<u16>(rng() & 0xf) : static_cast<u16>(rng());
  }
  switch ((shape >> 40) & 0xf) {
    case 0:  // IPv4-mapped
      seg[0] = seg[1] = seg[2] = seg[3] = seg[4] = 0;
      seg[5] = 0xffff;
      break;
    case 1:  // IPv4-compatible
      seg[0] = seg[1] = seg[2] = seg[3] = seg[4] = seg[5] = 0;
      break;
    default:
      break;
  }
  return Ipv6Addr(seg[0], seg[1], seg[2], seg[3], seg[4], seg[5], seg[6], seg[7]);
}

std::string host_ntop6(const Ipv6Addr& a) {
  in6_addr in;
  const Array<u8, 16> o = a.octets();
  std::memcpy(&in, o.data(), 16);
  char buf[INET6_ADDRSTRLEN];
  EXPECT_NE(inet_ntop(AF_INET6, &in, buf, sizeof buf), nullptr);
  return buf;
}

TEST(AddrProperty, Ipv4RoundTripAndHostAgreement) {
  std::mt19937_64 rng(0x5eed0001);
  for (int i = 0; i < ROUNDS; ++i) {
    const Ipv4Addr a = Ipv4Addr::from_bits(static_cast<u32>(rng()));
    const std::string text = show<"{}">(a);
    ASSERT_EQ(s_(text).parse<Ipv4Addr>().unwrap(), a) << text;
    in_addr in;
    const Array<u8, 4> o = a.octets();
    std::memcpy(&in, o.data(), 4);
    char buf[INET_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET, &in, buf, sizeof buf), nullptr);
    ASSERT_EQ(text, buf);
  }
}

TEST(AddrProperty, Ipv6RoundTripAndHostAgreement) {
  std::mt19937_64 rng(0x5eed0002);
  int compared = 0, differing = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    const Ipv6Addr a = random_v6(rng);
    const std::string text = show<"{}">(a);
    ASSERT_EQ(s_(text).parse<Ipv6Addr>().unwrap(), a) << text;
    const std::string host = host_ntop6(a);
    // The host's text is a valid address too, and the same one.
    ASSERT_EQ(s_(host).parse<Ipv6Addr>().unwrap(), a) << host;

    const Array<u16, 8> s = a.segments();
    const bool compatible = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0 && s[4] == 0 && s[5] == 0 &&
                            !a.is_unspecified() && !a.is_loopback();
    if (compatible && s[6] == 0) {
      // ::x with x a single segment: a quad here, hexadecimal there.
      ++differing;
      ASSERT_NE(text, host);
      ASSERT_EQ(text.rfind("::0.0.", 0), 0u) << text;
    } else {
      ++compared;
      ASSERT_EQ(text, host);
    }
  }
  // The generator reaches both sides.
  EXPECT_GT(compared, ROUNDS / 2);
  EXPECT_GT(differing, 10);
}

TEST(AddrProperty, SocketAddressRoundTrip) {
  std::mt19937_64 rng(0x5eed0003);
  for (int i = 0; i < ROUNDS; ++i) {
    const u16 port = static_cast<u16>(rng());
    const SocketAddr v4(SocketAddrV4(Ipv4Addr::from_bits(static_cast<u32>(rng())), port));
    const u32 scope = (rng() & 1) ? 0 : static_cast<u32>(rng() >> (rng() & 31));
    const SocketAddr v6(SocketAddrV6(random_v6(rng), port, 0, scope));
    for (const SocketAddr& a : {v4, v6}) {
      const std::string text = show<"{}">(a);
      ASSERT_EQ(s_(text).parse<SocketAddr>().unwrap(), a) << text;
    }
    ASSERT_EQ(s_(show<"{}">(v6.ip())).parse<IpAddr>().unwrap(), v6.ip());
  }
}

}  // namespace
