// IP and socket addresses: the parser's accepted syntax and limits, the renderings, the
// comparisons and the classification queries.
#include "tests/support/sink.h"
#include "vrel/system/net/addr_parse_error.h"
#include "vrel/system/net/ip_addr.h"
#include "vrel/system/net/socket_addr.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <cstring>
#include <string>

using namespace vrel;
using namespace vrel::net;
using vrel_test::show;

namespace {

// Views the characters in place without copying. The length comes from strlen, so a text with a
// zero byte inside would be cut there.
Str s_(const char* s) { return Str::from_raw_parts(s, std::strlen(s)); }

template <class T>
std::string parsed(const char* text) {
  auto r = s_(text).parse<T>();
  if (r.is_err()) return "<error>";
  return show<"{}">(r.unwrap());
}

TEST(AddrParse, Ipv4) {
  struct Case {
    const char* text;
    const char* want;  // rendering of the value, or "<error>"
  };
  // The value of a part decides, not its number of digits: "0255" is 255 and fits, "00256" is 256
  // and doesn't. Exactly four parts must use up the whole text, so a space at either end, a sign,
  // a hexadecimal prefix or a port makes it fail.
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"0127.0.0.1", "127.0.0.1"},                      // leading zeros allowed
      {"000000000000000001.2.3.4", "1.2.3.4"},          // and not limited in number
      {"1.2.3.0255", "1.2.3.255"},
      {"256.0.0.1", "<error>"},
      {"1.2.3.256", "<error>"},
      {"1.2.3.00256", "<error>"},
      {"1.2.3", "<error>"},
      {"1.2.3.4.5", "<error>"},
      {"1.2.3.4 ", "<error>"},
      {" 1.2.3.4", "<error>"},
      {"1..2.3", "<error>"},
      {"1.2.3.", "<error>"},
      {".1.2.3", "<error>"},
      {"+1.2.3.4", "<error>"},
      {"0x1.2.3.4", "<error>"},
      {"1.2.3.4:80", "<error>"},
      {"", "<error>"},
      {"1.2.3.\xc3\xa9", "<error>"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed<Ipv4Addr>(c.text), c.want) << c.text;
}

TEST(AddrParse, Ipv6) {
  struct Case {
    const char* text;
    // Compared as segments rather than as text, so a mistake in the rendering can't hide one in
    // the parser. It is not looked at when `ok` is false.
    Array<u16, 8> want;
    bool ok;
  };
  const Case cases[] = {
      {"::", {0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"::1", {0, 0, 0, 0, 0, 0, 0, 1}, true},
      {"1:2:3:4:5:6:7:8", {1, 2, 3, 4, 5, 6, 7, 8}, true},
      {"1:2:3:4:5:6:7::", {1, 2, 3, 4, 5, 6, 7, 0}, true},
      {"::2:3:4:5:6:7:8", {0, 2, 3, 4, 5, 6, 7, 8}, true},
      {"1::8", {1, 0, 0, 0, 0, 0, 0, 8}, true},
      {"ABCD::", {0xabcd, 0, 0, 0, 0, 0, 0, 0}, true},  // upper case
      {"aBcD::eF01", {0xabcd, 0, 0, 0, 0, 0, 0, 0xef01}, true},
      {"0000:0:00:000::", {0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304}, true},
      {"::1.2.3.4", {0, 0, 0, 0, 0, 0, 0x0102, 0x0304}, true},
      {"1:2:3:4:5:6:1.2.3.4", {1, 2, 3, 4, 5, 6, 0x0102, 0x0304}, true},  // six groups and a quad
      {"1::0255.0.0.1", {1, 0, 0, 0, 0, 0, 0xff00, 0x0001}, true},
      {"::1:2:3:4:5:6:7:8", {}, false},  // nine groups
      {"1:2:3:4:5:6:7:8::", {}, false},  // text left over
      {"1:2:3:4:5:6:7:8:9", {}, false},
      {"1:2:3:4:5:6:7", {}, false},      // seven groups, no "::"
      {"12345::", {}, false},            // five digits
      {"00001::", {}, false},            // leading zeros count as digits
      {"1.2.3.4::", {}, false},          // a quad before "::"
      {"::1.2.3.4:5", {}, false},        // a quad must end the address
      {"1:2:3:4:5:6:7:1.2.3.4", {}, false},
      {"::1.2.3", {}, false},
      {"1:::2", {}, false},
      {"1::2::3", {}, false},
      {":1::2", {}, false},
      {"1::2:", {}, false},
      {":", {}, false},
      {":::", {}, false},
      {"g::", {}, false},
      {"::%1", {}, false},
      {"[::1]", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    auto r = s_(c.text).parse<Ipv6Addr>();
    // An assertion, because unwrapping a failed parse below would end the whole run and not just
    // this case.
    ASSERT_EQ(r.is_ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r.unwrap().segments(), c.want) << c.text;
    }
  }
}

TEST(AddrParse, IpAddrTriesV4ThenV6) {
  EXPECT_EQ(parsed<IpAddr>("10.0.0.1"), "10.0.0.1");
  EXPECT_TRUE(s_("10.0.0.1").parse<IpAddr>().unwrap().is_ipv4());
  // An address with an embedded quad stays an IPv6 address; parsing doesn't reduce it to the IPv4
  // one.
  EXPECT_TRUE(s_("::10.0.0.1").parse<IpAddr>().unwrap().is_ipv6());
  EXPECT_EQ(parsed<IpAddr>("fe80::1"), "fe80::1");
  // A valid IPv4 beginning is not enough: the "x" left over refuses the text, and the IPv6 attempt
  // can't read it either.
  EXPECT_EQ(parsed<IpAddr>("1.2.3.4x"), "<error>");
  EXPECT_EQ(parsed<IpAddr>("1.2.3"), "<error>");
}

TEST(AddrParse, SocketAddresses) {
  struct Case {
    const char* text;
    const char* v4;  // as SocketAddrV4
    const char* v6;  // as SocketAddrV6
    const char* any; // as SocketAddr
  };
  // Port and scope are limited by value. "000080" is port 80 and 65535 the last port; 4294967295
  // is the last scope, as it fills 32 bits. A scope of 0 is accepted in the text but left out of
  // the rendering, so "[::1%0]:80" comes back as "[::1]:80".
  const Case cases[] = {
      {"127.0.0.1:80", "127.0.0.1:80", "<error>", "127.0.0.1:80"},
      {"1.2.3.4:0", "1.2.3.4:0", "<error>", "1.2.3.4:0"},
      {"1.2.3.4:65535", "1.2.3.4:65535", "<error>", "1.2.3.4:65535"},
      {"1.2.3.4:000080", "1.2.3.4:80", "<error>", "1.2.3.4:80"},
      {"1.2.3.4:65536", "<error>", "<error>", "<error>"},
      {"1.2.3.4:", "<error>", "<error>", "<error>"},
      {"1.2.3.4", "<error>", "<error>", "<error>"},
      {"1.2.3.4:-1", "<error>", "<error>", "<error>"},
      {"[::1]:80", "<error>", "[::1]:80", "[::1]:80"},
      {"[::1%7]:80", "<error>", "[::1%7]:80", "[::1%7]:80"},
      {"[::1%0]:80", "<error>", "[::1]:80", "[::1]:80"},
      {"[fe80::1%4294967295]:65535", "<error>", "[fe80::1%4294967295]:65535", "[fe80::1%4294967295]:65535"},
      {"[fe80::1%4294967296]:1", "<error>", "<error>", "<error>"},
      {"[::1%]:80", "<error>", "<error>", "<error>"},  // "%" without a number
      {"[::1%x]:80", "<error>", "<error>", "<error>"},
      {"[::1]", "<error>", "<error>", "<error>"},
      {"[::1]:", "<error>", "<error>", "<error>"},
      {"[::1]80", "<error>", "<error>", "<error>"},
      {"::1:80", "<error>", "<error>", "<error>"},  // no brackets: not a socket address
      {"[1.2.3.4]:80", "<error>", "<error>", "<error>"},
      {"[::ffff:1.2.3.4]:8", "<error>", "[::ffff:1.2.3.4]:8", "[::ffff:1.2.3.4]:8"},
  };
  // Each text goes through all three parsers. The general one must give what the matching family
  // gives, and refuse what both refuse.
  for (const Case& c : cases) {
    EXPECT_EQ(parsed<SocketAddrV4>(c.text), c.v4) << c.text;
    EXPECT_EQ(parsed<SocketAddrV6>(c.text), c.v6) << c.text;
    EXPECT_EQ(parsed<SocketAddr>(c.text), c.any) << c.text;
  }
  const SocketAddrV6 scoped = s_("[::1%7]:80").parse<SocketAddrV6>().unwrap();
  EXPECT_EQ(scoped.scope_id(), 7u);
  // The text form has no place for the flow information, so a parsed address has 0 there.
  EXPECT_EQ(scoped.flowinfo(), 0u);
  EXPECT_EQ(scoped.port(), 80);
}

TEST(AddrParseError, TextForms) {
  const AddrParseError e = s_("x").parse<Ipv4Addr>().unwrap_err();
  EXPECT_EQ(show<"{}">(e), "invalid IP address syntax");
  // The message has 25 characters, so width 28 puts three spaces in front: padding applies to the
  // error text as a whole.
  EXPECT_EQ(show<"{:>28}">(e), "   invalid IP address syntax");
  EXPECT_EQ(show<"{:?}">(e), "AddrParseError(())");
  EXPECT_EQ(vrel_test::str(AddrParseError::description()), "invalid IP address syntax");
}

TEST(AddrRender, Ipv6Compression) {
  struct Case {
    Ipv6Addr addr;
    const char* want;
  };
  const Case cases[] = {
      {Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 0), "::"},
      {Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 1), "::1"},
      {Ipv6Addr(1, 0, 0, 2, 0, 0, 0, 3), "1:0:0:2::3"},        // the longer run wins
      {Ipv6Addr(1, 0, 0, 2, 0, 0, 3, 4), "1::2:0:0:3:4"},      // the first of equal runs
      {Ipv6Addr(1, 0, 2, 3, 4, 5, 6, 7), "1:0:2:3:4:5:6:7"},   // one zero group stays
      {Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0280), "::ffff:192.0.2.128"},
      {Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 2), "::0.0.0.2"},
      {Ipv6Addr(0, 0, 0, 0, 0, 1, 0, 0), "::1:0:0"},
      {Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0, 0), "::ffff:0.0.0.0"},
      {Ipv6Addr(0, 0, 0, 0, 1, 0xffff, 0, 0), "::1:ffff:0:0"},
      {Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 0), "1::"},
      {Ipv6Addr(0, 1, 0, 0, 0, 0, 0, 0), "0:1::"},
      {Ipv6Addr(0, 0, 1, 0, 0, 0, 0, 0), "0:0:1::"},
      {Ipv6Addr(0xfe80, 0, 0, 0, 0, 0, 0, 0xabcd), "fe80::abcd"},
      {Ipv6Addr(0x2001, 0xdb8, 0, 1, 0, 0, 0, 1), "2001:db8:0:1::1"},
      {Ipv6Addr(0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff),
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {Ipv6Addr(0xa, 0xab, 0xabc, 0xabcd, 0x10, 0x100, 0x1000, 0xf), "a:ab:abc:abcd:10:100:1000:f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show<"{}">(c.addr), c.want);
    // Debug output is the same text as Display, with no type name or quotes.
    EXPECT_EQ(show<"{:?}">(c.addr), c.want);
  }
}

TEST(AddrRender, SocketAddresses) {
  EXPECT_EQ(show<"{}">(SocketAddrV4(Ipv4Addr(10, 0, 0, 1), 8080)), "10.0.0.1:8080");
  EXPECT_EQ(show<"{}">(SocketAddrV6(Ipv6Addr::LOCALHOST, 443, 0, 0)), "[::1]:443");
  // The flow information 9 doesn't appear in the text, so rendering and parsing this address again
  // would lose it.
  EXPECT_EQ(show<"{}">(SocketAddrV6(Ipv6Addr::LOCALHOST, 443, 9, 3)), "[::1%3]:443");
  EXPECT_EQ(show<"{:?}">(SocketAddr(IpAddr(Ipv6Addr::LOCALHOST), 1)), "[::1]:1");
  EXPECT_EQ(show<"{}">(IpAddr(Ipv4Addr::BROADCAST)), "255.255.255.255");
  EXPECT_EQ(show<"{:?}">(IpAddr(Ipv4Addr::BROADCAST)), "255.255.255.255");
  // The longest renderings fit the fixed buffers exactly.
  const Ipv6Addr full(0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff);
  // One bracket, 39 characters of address, "%", ten digits of scope, the closing bracket, ":" and
  // five digits of port make 58. The IPv4 form below is 15 + 1 + 5 = 21. A longer text form would
  // need larger buffers.
  EXPECT_EQ(show<"{}">(SocketAddrV6(full, 65535, 0, 4294967295u)).size(), 58u);
  EXPECT_EQ(show<"{}">(SocketAddrV4(Ipv4Addr::BROADCAST, 65535)).size(), 21u);
}

TEST(AddrRender, WidthAndPrecisionTreatTheAddressAsOneText) {
  const Ipv4Addr a(10, 0, 0, 1);
  EXPECT_EQ(show<"{:>20}">(a), "            10.0.0.1");
  EXPECT_EQ(show<"{:.3}">(a), "10.");
  EXPECT_EQ(show<"{:*^12}">(a), "**10.0.0.1**");
  EXPECT_EQ(show<"{:<12}|">(a), "10.0.0.1    |");
  // Precision cuts first and width pads afterwards. "::1" is shorter than 4, so nothing is cut and
  // five spaces bring it to 8.
  EXPECT_EQ(show<"{:>8.4}">(Ipv6Addr::LOCALHOST), "     ::1");
  EXPECT_EQ(show<"[{:>12}]">(SocketAddrV4(a, 80)), "[ 10.0.0.1:80]");
  EXPECT_EQ(show<"{:.6}">(SocketAddr(SocketAddrV6(Ipv6Addr::LOCALHOST, 80, 0, 5))), "[::1%5");
  // Seven fill characters can't be split evenly when centring; the odd one goes to the right,
  // giving three before and four after.
  EXPECT_EQ(show<"{:-^9}">(IpAddr(Ipv6Addr::UNSPECIFIED)), "---::----");
}

TEST(AddrRender, FailingSinkStopsTheRendering) {
  vrel_test::RecordingSink sink;
  // The sink refuses from the first write on. The second call below asks for padding, so the error
  // has to come through on the padded path as well as on the plain one.
  sink.fail_after = 0;
  EXPECT_TRUE(fmt::write<"{}">(sink, SocketAddrV6(Ipv6Addr::LOCALHOST, 1, 0, 0)).is_err());
  EXPECT_TRUE(fmt::write<"{:>30}">(sink, Ipv4Addr::LOCALHOST).is_err());
  EXPECT_EQ(sink.out, "");
}

TEST(AddrCompare, SocketAddressEqualityAndOrder) {
  const Ipv6Addr ip = Ipv6Addr::LOCALHOST;
  // `b` differs from `a` in scope alone and `c` in flow information alone. Equality sees both
  // differences and the order sees neither, so a container sorted by this order would treat the
  // three as one key, while one that compares with == would keep them apart.
  const SocketAddrV6 a(ip, 80, 0, 1), b(ip, 80, 0, 2), c(ip, 80, 7, 1);
  EXPECT_NE(a, b);  // scope takes part in equality...
  EXPECT_TRUE((a <=> b) == 0);  // ...but not in order
  EXPECT_NE(a, c);
  EXPECT_TRUE((a <=> c) == 0);
  // The address decides before the port: ::1 with port 81 comes before ::2 with port 1.
  EXPECT_LT(SocketAddrV6(ip, 81, 0, 0), SocketAddrV6(Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 2), 1, 0, 0));  // address first
  EXPECT_LT(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 9), SocketAddrV4(Ipv4Addr(1, 2, 3, 5), 1));
  EXPECT_LT(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 1), SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 2));
  // Octet by octet, not as a little-endian word.
  EXPECT_LT(Ipv4Addr(1, 255, 255, 255), Ipv4Addr(2, 0, 0, 0));
  EXPECT_LT(Ipv6Addr(1, 0xffff, 0, 0, 0, 0, 0, 0), Ipv6Addr(2, 0, 0, 0, 0, 0, 0, 0));
  // The family decides before anything else, so the highest IPv4 address and port still come
  // before ::1 with port 0. The next two lines hold the same for plain addresses, where the
  // all-zero addresses of the two families are also unequal.
  EXPECT_LT(SocketAddr(SocketAddrV4(Ipv4Addr::BROADCAST, 65535)), SocketAddr(SocketAddrV6(ip, 0, 0, 0)));
  EXPECT_LT(IpAddr(Ipv4Addr::BROADCAST), IpAddr(Ipv6Addr::UNSPECIFIED));
  EXPECT_NE(IpAddr(Ipv4Addr::UNSPECIFIED), IpAddr(Ipv6Addr::UNSPECIFIED));
  // A general address can be compared directly with one of a single family.
  EXPECT_TRUE(IpAddr(Ipv4Addr::LOCALHOST) == Ipv4Addr::LOCALHOST);
}

TEST(AddrAccess, SocketAddrSetters) {
  SocketAddr s(SocketAddrV6(Ipv6Addr::LOCALHOST, 80, 5, 6));
  s.set_ip(IpAddr(Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 1)));  // same family: flow and scope stay
  // v6() gives access to the stored IPv6 form, so it is used here just while the address is known
  // to be of that family.
  EXPECT_EQ(s.v6()->scope_id(), 6u);
  EXPECT_EQ(s.v6()->flowinfo(), 5u);
  s.set_ip(IpAddr(Ipv4Addr(1, 2, 3, 4)));  // other family: a new V4 address, same port
  EXPECT_TRUE(s.is_ipv4());
  EXPECT_EQ(show<"{}">(s), "1.2.3.4:80");
  // Returning to IPv6 doesn't bring back scope 6: the change to IPv4 dropped it, and a new address
  // starts with 0. The port is carried over both times.
  s.set_ip(IpAddr(Ipv6Addr::LOCALHOST));
  EXPECT_EQ(s.v6()->scope_id(), 0u);
  s.set_port(9);
  EXPECT_EQ(s.port(), 9);
  // The length follows the family held at the moment, as system calls that take a socket address
  // with its length expect.
  EXPECT_EQ(s.raw_len(), sizeof(sockaddr_in6));
  EXPECT_EQ(SocketAddr(SocketAddrV4(Ipv4Addr(), 0)).raw_len(), sizeof(sockaddr_in));
  EXPECT_EQ(SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), 7).ip(), IpAddr(Ipv4Addr::LOCALHOST));
}

TEST(AddrAccess, RecordsAreThePlatformsOwn) {
  const SocketAddrV4 a(Ipv4Addr(192, 0, 2, 1), 0x1234);
  sockaddr_in in;
  // Copies the raw bytes into the platform's own structure, so the fields below are read just as
  // the system would read them. This holds as long as the class keeps exactly that layout.
  std::memcpy(&in, a.raw(), sizeof in);
  EXPECT_EQ(in.sin_family, AF_INET);
  EXPECT_EQ(ntohs(in.sin_port), 0x1234);
  EXPECT_EQ(ntohl(in.sin_addr.s_addr), 0xc0000201u);
  EXPECT_EQ(SocketAddrV4::from_raw(&in), a);

  // The flow information is compared without ntohl, unlike the port. A caller who needs it in
  // network order has to convert it before passing it in.
  const SocketAddrV6 b(Ipv6Addr(0x2001, 0xdb8, 0, 0, 0, 0, 0, 1), 443, 0xabcdef, 42);
  sockaddr_in6 in6;
  std::memcpy(&in6, b.raw(), sizeof in6);
  EXPECT_EQ(in6.sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(in6.sin6_port), 443);
  EXPECT_EQ(in6.sin6_flowinfo, 0xabcdefu);  // stored as given
  EXPECT_EQ(in6.sin6_scope_id, 42u);
  EXPECT_EQ(in6.sin6_addr.s6_addr[0], 0x20);
  EXPECT_EQ(in6.sin6_addr.s6_addr[15], 1);
  EXPECT_EQ(SocketAddrV6::from_raw(&in6), b);

  EXPECT_EQ(Ipv4Addr(1, 2, 3, 4).to_bits(), 0x01020304u);
  EXPECT_EQ(Ipv4Addr::from_bits(0x7f000001), Ipv4Addr::LOCALHOST);
  EXPECT_EQ(Ipv4Addr(1, 2, 3, 4).octets(), (Array<u8, 4>{1, 2, 3, 4}));
  EXPECT_EQ(Ipv6Addr::from_bits(1), Ipv6Addr::LOCALHOST);
  // The address is a 128-bit number with the first segment in its top 16 bits; shifting right by
  // 112 leaves that segment, here 1.
  EXPECT_EQ(Ipv6Addr(1, 2, 3, 4, 5, 6, 7, 8).to_bits() >> 112, 1u);
  EXPECT_EQ(Ipv6Addr::from_segments(Ipv6Addr(1, 2, 3, 4, 5, 6, 7, 8).segments()), Ipv6Addr(1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_EQ(Ipv6Addr::from_octets(Ipv6Addr(0xff02, 0, 0, 0, 0, 0, 0, 1).octets()).segment(0), 0xff02);
  // Being a static assertion, this also requires the constructors and queries to work in constant
  // expressions.
  static_assert(Ipv4Addr(127, 0, 0, 1).is_loopback() && SocketAddrV4(Ipv4Addr::LOCALHOST, 80).port() == 80);
}

TEST(AddrClassify, Ipv4) {
  struct Case {
    Ipv4Addr a;
    bool unspecified, loopback, priv, link_local, multicast, broadcast, documentation, global;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, true, false, false, false, false, false, false, false},
      {{0, 1, 2, 3}, false, false, false, false, false, false, false, false},
      {{127, 0, 0, 1}, false, true, false, false, false, false, false, false},
      {{127, 255, 1, 2}, false, true, false, false, false, false, false, false},
      {{10, 1, 2, 3}, false, false, true, false, false, false, false, false},
      {{172, 16, 0, 1}, false, false, true, false, false, false, false, false},
      {{172, 31, 255, 1}, false, false, true, false, false, false, false, false},
      {{172, 32, 0, 1}, false, false, false, false, false, false, false, true},
      {{192, 168, 9, 9}, false, false, true, false, false, false, false, false},
      {{169, 254, 1, 1}, false, false, false, true, false, false, false, false},
      {{224, 0, 0, 1}, false, false, false, false, true, false, false, true},
      {{239, 255, 255, 255}, false, false, false, false, true, false, false, true},
      {{255, 255, 255, 255}, false, false, false, false, false, true, false, false},
      {{192, 0, 2, 7}, false, false, false, false, false, false, true, false},
      {{198, 51, 100, 1}, false, false, false, false, false, false, true, false},
      {{203, 0, 113, 1}, false, false, false, false, false, false, true, false},
      {{100, 64, 0, 1}, false, false, false, false, false, false, false, false},   // shared
      {{100, 128, 0, 1}, false, false, false, false, false, false, false, true},
      {{198, 18, 0, 1}, false, false, false, false, false, false, false, false},   // benchmarking
      {{198, 20, 0, 1}, false, false, false, false, false, false, false, true},
      {{240, 0, 0, 1}, false, false, false, false, false, false, false, false},    // reserved
      {{192, 0, 0, 8}, false, false, false, false, false, false, false, false},
      {{192, 0, 0, 9}, false, false, false, false, false, false, false, true},
      {{192, 0, 0, 10}, false, false, false, false, false, false, false, true},
      {{8, 8, 8, 8}, false, false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    // Names the address in each failure message, as the checks below show nothing but two
    // booleans.
    SCOPED_TRACE(show<"{}">(c.a));
    EXPECT_EQ(c.a.is_unspecified(), c.unspecified);
    EXPECT_EQ(c.a.is_loopback(), c.loopback);
    EXPECT_EQ(c.a.is_private(), c.priv);
    EXPECT_EQ(c.a.is_link_local(), c.link_local);
    EXPECT_EQ(c.a.is_multicast(), c.multicast);
    EXPECT_EQ(c.a.is_broadcast(), c.broadcast);
    EXPECT_EQ(c.a.is_documentation(), c.documentation);
    EXPECT_EQ(c.a.is_global(), c.global);
    // The general address must pass the question on to the family it holds.
    EXPECT_EQ(IpAddr(c.a).is_global(), c.global);
  }
  EXPECT_TRUE(Ipv4Addr(100, 127, 255, 255).is_shared());
  EXPECT_TRUE(Ipv4Addr(198, 19, 255, 255).is_benchmarking());
  EXPECT_TRUE(Ipv4Addr(255, 255, 255, 254).is_reserved());
  EXPECT_FALSE(Ipv4Addr::BROADCAST.is_reserved());
  // Each pair of octets forms one segment: 192.0 is 0xc000 and 2.1 is 0x0201. The mapped form has
  // 0xffff in front of them, the compatible form zero.
  EXPECT_EQ(Ipv4Addr(192, 0, 2, 1).to_ipv6_mapped(), Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201));
  EXPECT_EQ(Ipv4Addr(192, 0, 2, 1).to_ipv6_compatible(), Ipv6Addr(0, 0, 0, 0, 0, 0, 0xc000, 0x0201));
}

TEST(AddrClassify, Ipv6) {
  struct Case {
    const char* text;
    bool unspecified, loopback, multicast, unique_local, link_local, documentation, global;
  };
  // Several rows are exceptions inside a wider block: 2001:1::1 is global while its neighbour
  // 2001:1::4 is not. Others mark a limit: 3fff:fff::1 is documentation and 3fff:1000::1 is past
  // it, febf::1 is link-local and fec0::1 isn't. Multicast is global by its scope here, so ff0e::1
  // is and ff02::1 isn't, whereas the IPv4 multicast rows above are all global.
  const Case cases[] = {
      {"::", true, false, false, false, false, false, false},
      {"::1", false, true, false, false, false, false, false},
      {"::ffff:8.8.8.8", false, false, false, false, false, false, false},
      {"::8.8.8.8", false, false, false, false, false, false, true},  // deprecated, not listed
      {"64:ff9b::808:808", false, false, false, false, false, false, true},
      {"64:ff9b:1::1", false, false, false, false, false, false, false},
      {"100::1", false, false, false, false, false, false, false},
      {"100:0:0:1::1", false, false, false, false, false, false, true},
      {"2001::1", false, false, false, false, false, false, false},
      {"2001:1::1", false, false, false, false, false, false, true},
      {"2001:1::4", false, false, false, false, false, false, false},
      {"2001:2::1", false, false, false, false, false, false, false},
      {"2001:3::1", false, false, false, false, false, false, true},
      {"2001:4:112::1", false, false, false, false, false, false, true},
      {"2001:20::1", false, false, false, false, false, false, true},
      {"2001:200::1", false, false, false, false, false, false, true},  // past 2001::/23
      {"2001:db8::1", false, false, false, false, false, true, false},
      {"3fff:fff::1", false, false, false, false, false, true, false},
      {"3fff:1000::1", false, false, false, false, false, false, true},
      {"fc00::1", false, false, false, true, false, false, false},
      {"fdff::1", false, false, false, true, false, false, false},
      {"fe80::1", false, false, false, false, true, false, false},
      {"febf::1", false, false, false, false, true, false, false},
      {"fec0::1", false, false, false, false, false, false, true},
      {"ff0e::1", false, false, true, false, false, false, true},
      {"ff02::1", false, false, true, false, false, false, false},
      {"2606:4700::1111", false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Ipv6Addr a = s_(c.text).parse<Ipv6Addr>().unwrap();
    EXPECT_EQ(a.is_unspecified(), c.unspecified);
    EXPECT_EQ(a.is_loopback(), c.loopback);
    EXPECT_EQ(a.is_multicast(), c.multicast);
    EXPECT_EQ(a.is_unique_local(), c.unique_local);
    EXPECT_EQ(a.is_unicast_link_local(), c.link_local);
    EXPECT_EQ(a.is_documentation(), c.documentation);
    EXPECT_EQ(a.is_global(), c.global);
  }
  // The top of the last segment in the benchmarking block, a query the table has no column for.
  EXPECT_TRUE(s_("2001:2::ffff").parse<Ipv6Addr>().unwrap().is_benchmarking());
}

TEST(AddrClassify, MulticastScopesAndIpv4Views) {
  // Indexed by the scope, the lowest four bits of the first segment. A null entry is a value
  // without a named scope, for which the query must return nothing.
  const char* names[16] = {nullptr,     "InterfaceLocal", "LinkLocal", "RealmLocal", "AdminLocal", "SiteLocal",
                           nullptr,     nullptr,          "OrganizationLocal", nullptr, nullptr, nullptr,
                           nullptr,     nullptr,          "Global",    nullptr};
  for (u16 scope = 0; scope < 16; ++scope) {
    // Puts the number into the lowest four bits of the prefix: 14 gives ff0e::1, whose scope
    // prints as "Global".
    const Option<Ipv6MulticastScope> s = Ipv6Addr(static_cast<u16>(0xff00 | scope), 0, 0, 0, 0, 0, 0, 1).multicast_scope();
    if (names[scope] == nullptr) {
      EXPECT_TRUE(s.is_none()) << scope;
    } else {
      ASSERT_TRUE(s.is_some()) << scope;
      EXPECT_EQ(show<"{:?}">(*s), names[scope]);
    }
    // Flags in the upper nibble do not change the scope.
    EXPECT_EQ(Ipv6Addr(static_cast<u16>(0xff30 | scope), 0, 0, 0, 0, 0, 0, 1).multicast_scope().is_some(), s.is_some());
  }
  // The low bits would read as link-local, but the address doesn't begin with 0xff, so it isn't
  // multicast and has no scope.
  EXPECT_TRUE(Ipv6Addr(0xfe02, 0, 0, 0, 0, 0, 0, 1).multicast_scope().is_none());

  EXPECT_EQ(*Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201).to_ipv4(), Ipv4Addr(192, 0, 2, 1));
  EXPECT_EQ(*Ipv6Addr(0, 0, 0, 0, 0, 0, 0xc000, 0x0201).to_ipv4(), Ipv4Addr(192, 0, 2, 1));
  // The compatible form is recognized by its leading zeros alone, so even the loopback address
  // converts, to 0.0.0.1. Callers that must not mix the two up need to_ipv4_mapped, which refuses
  // the compatible form below.
  EXPECT_EQ(*Ipv6Addr::LOCALHOST.to_ipv4(), Ipv4Addr(0, 0, 0, 1));
  EXPECT_TRUE(Ipv6Addr(0, 0, 0, 0, 1, 0xffff, 0, 0).to_ipv4().is_none());
  EXPECT_TRUE(Ipv6Addr(0, 0, 0, 0, 0, 0, 0xc000, 0x0201).to_ipv4_mapped().is_none());
  EXPECT_EQ(IpAddr(Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0x7f00, 1)).to_canonical(), IpAddr(Ipv4Addr::LOCALHOST));
  EXPECT_EQ(IpAddr(Ipv6Addr::LOCALHOST).to_canonical(), IpAddr(Ipv6Addr::LOCALHOST));
}

}  // namespace
