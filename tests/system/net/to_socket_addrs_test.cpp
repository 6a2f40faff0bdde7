// Conversions into socket addresses, and host lookup (of "localhost" only).
#include "tests/system/net/net_support.h"
#include "vrel/system/net/to_socket_addrs.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

using namespace vrel;
using namespace vrel::net;
using io::ErrorKind;
using vrel_test::bytes;
using vrel_test::message;
using vrel_test::show;
using vrel_test::text;

namespace {

// Flattens a conversion into one string: addresses parted by single spaces, "" for an empty list,
// or "error: " and the message. The localhost test relies on both the prefix and the single space.
template <class T>
std::string addrs_of(const T& v) {
  io::Result<SocketAddrs> r = to_socket_addrs(v);
  if (r.is_err()) return "error: " + message(r.unwrap_err_unchecked());
  std::string out;
  for (const SocketAddr& a : r.unwrap_unchecked()) out += (out.empty() ? "" : " ") + show<"{}">(a);
  return out;
}

TEST(ToSocketAddrs, AddressesAndPairs) {
  EXPECT_EQ(addrs_of(SocketAddr(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 5))), "1.2.3.4:5");
  EXPECT_EQ(addrs_of(SocketAddrV4(Ipv4Addr(1, 2, 3, 4), 5)), "1.2.3.4:5");
  // The arguments after the port are flow info 1 and scope 2; only the scope shows in the text, as
  // %2.
  EXPECT_EQ(addrs_of(SocketAddrV6(Ipv6Addr::LOCALHOST, 5, 1, 2)), "[::1%2]:5");
  EXPECT_EQ(addrs_of(std::pair<Ipv4Addr, u16>(Ipv4Addr::LOCALHOST, 80)), "127.0.0.1:80");
  EXPECT_EQ(addrs_of(std::pair<IpAddr, u16>(IpAddr(Ipv6Addr::LOCALHOST), 80)), "[::1]:80");
  const SocketAddrs six = to_socket_addrs(std::pair<Ipv6Addr, u16>(Ipv6Addr::LOCALHOST, 80)).unwrap();
  // A pair carries no flow info or scope, so both must be zero. The accessors are used because the
  // text form would not reveal a wrong flow info.
  EXPECT_EQ(six.begin()->v6()->flowinfo(), 0u);
  EXPECT_EQ(six.begin()->v6()->scope_id(), 0u);

  const SocketAddr list[] = {SocketAddr(SocketAddrV4(Ipv4Addr(1, 1, 1, 1), 1)),
                             SocketAddr(SocketAddrV6(Ipv6Addr::LOCALHOST, 2, 0, 0))};
  EXPECT_EQ(addrs_of(Slice<SocketAddr>(list)), "1.1.1.1:1 [::1]:2");
  // An empty list converts without error to no addresses; it is TcpStream::connect that turns this
  // into a failure.
  EXPECT_EQ(addrs_of(Slice<SocketAddr>()), "");
  Vec<SocketAddr> v;
  v.push(list[1]);
  EXPECT_EQ(addrs_of(v), "[::1]:2");
}

TEST(ToSocketAddrs, TextThatIsAnAddressNeverReachesTheResolver) {
  EXPECT_EQ(addrs_of("[::1]:80"), "[::1]:80");
  EXPECT_EQ(addrs_of(Str("127.0.0.1:80")), "127.0.0.1:80");
  EXPECT_EQ(addrs_of(String::from("[::1%3]:9")), "[::1%3]:9");
  // In a pair the address text stands without brackets, since the port comes as a separate number.
  EXPECT_EQ(addrs_of(std::pair<Str, u16>("::1", 80)), "[::1]:80");
  EXPECT_EQ(addrs_of(std::pair<const char*, u16>("10.0.0.1", 7)), "10.0.0.1:7");
  EXPECT_EQ(addrs_of(std::pair<String, u16>(String::from("::ffff:1.2.3.4"), 7)), "[::ffff:1.2.3.4]:7");
}

TEST(ToSocketAddrs, TextSplitAtTheLastColon) {
  // With no colon there is no port to split off, so the complaint is about the whole address and
  // not the port.
  EXPECT_EQ(addrs_of("localhost"), "error: invalid socket address");
  EXPECT_EQ(addrs_of("localhost:abc"), "error: invalid port value");
  // One above 65535, the largest port a u16 can hold.
  EXPECT_EQ(addrs_of("localhost:65536"), "error: invalid port value");
  // The port is what follows the last ":" ("x" here), so this is no port at all.
  EXPECT_EQ(addrs_of("localhost:1:x"), "error: invalid port value");
  // The length of 10 is passed explicitly (5 + the nul + 4), as a plain C string would end at
  // "local" and hide the nul.
  io::Error nul = to_socket_addrs(std::pair<Str, u16>(Str::from_raw_parts("local\0host", 10), 80)).unwrap_err();
  EXPECT_EQ(nul.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(message(nul), "data provided contains a nul byte");
  EXPECT_EQ(to_socket_addrs("localhost").unwrap_err().kind(), ErrorKind::InvalidInput);
}

TEST(ToSocketAddrs, LocalhostIsLookedUpWithThePort) {
  // The text form and the pair form go through the same checks.
  for (const std::string& got : {addrs_of("localhost:80"), addrs_of(std::pair<Str, u16>("localhost", 80))}) {
    ASSERT_FALSE(got.empty());
    // rfind from position 0 can match only at the start, so this tests for the "error" prefix of
    // addrs_of.
    ASSERT_EQ(got.rfind("error", 0), std::string::npos) << got;
    // Every address the resolver gives for localhost is a loopback one, with the port.
    size_t start = 0;
    while (start < got.size()) {
      size_t end = got.find(' ', start);
      if (end == std::string::npos) end = got.size();
      const std::string one = got.substr(start, end - start);
      const SocketAddr a = Str::from_raw_parts(one.data(), one.size()).parse<SocketAddr>().unwrap();
      EXPECT_TRUE(a.ip().is_loopback()) << one;
      EXPECT_EQ(a.port(), 80) << one;
      start = end + 1;
    }
  }
  LookupHost l = lookup_host("localhost:8080").unwrap();
  EXPECT_EQ(l.port(), 8080);
  int n = 0;
  while (Option<SocketAddr> a = l.next()) {
    EXPECT_EQ(a->port(), 8080);
    ++n;
  }
  EXPECT_GE(n, 1);
  // Once exhausted, the iterator keeps answering none.
  EXPECT_TRUE(l.next().is_none());
  EXPECT_EQ(show<"{:?}">(l), "LookupHost { port: 8080, .. }");
  EXPECT_EQ(show<"{:?}">(to_socket_addrs(Str("[::1]:1")).unwrap()), "[[::1]:1]");
}

TEST(ToSocketAddrs, ResolverResultCodes) {
  EXPECT_TRUE(sys::unix::net::cvt_gai(0).is_ok());
  io::Error e = sys::unix::net::cvt_gai(EAI_NONAME).unwrap_err();
  // Resolver codes are not errno values, so the error has the kind Other and takes its text from
  // gai_strerror.
  EXPECT_EQ(e.kind(), ErrorKind::Other);
  EXPECT_EQ(message(e), std::string("failed to lookup address information: ") + gai_strerror(EAI_NONAME));
  // EAI_SYSTEM means that the real cause is in errno, so errno is set right before the call and
  // must come back as the raw OS error.
  errno = ENOMEM;
  io::Error sys_err = sys::unix::net::cvt_gai(EAI_SYSTEM).unwrap_err();
  EXPECT_EQ(*sys_err.raw_os_error(), ENOMEM);
}

}  // namespace
