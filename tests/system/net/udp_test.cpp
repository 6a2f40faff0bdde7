// UDP over the loopback (127.0.0.1 and ::1 only): datagrams to and from any peer, a connected
// peer, peeking, truncation, time-outs, pending errors, options and the text form.
#include "tests/system/net/net_support.h"
#include "vrel/system/net/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace vrel;
using namespace vrel::net;
using io::ErrorKind;
using vrel_test::bytes;
using vrel_test::message;
using vrel_test::show;
using vrel_test::text;

namespace {

class UdpLoopback : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Families, UdpLoopback, ::testing::Values("127.0.0.1:0", "[::1]:0"));

TEST_P(UdpLoopback, SendToRecvFromAndPeekFrom) {
  UdpSocket a = UdpSocket::bind(GetParam()).unwrap();
  UdpSocket b = UdpSocket::bind(GetParam()).unwrap();
  const SocketAddr a_addr = a.local_addr().unwrap(), b_addr = b.local_addr().unwrap();
  EXPECT_NE(a_addr.port(), 0);

  ASSERT_EQ(a.send_to(bytes("first"), b_addr).unwrap(), 5u);
  ASSERT_EQ(a.send_to(bytes("second"), b_addr).unwrap(), 6u);
  u8 buf[32];
  auto peeked = b.peek_from(SliceMut<u8>(buf, 32)).unwrap();
  EXPECT_EQ(peeked.first, 5u);
  EXPECT_EQ(peeked.second, a_addr);
  auto got = b.recv_from(SliceMut<u8>(buf, 32)).unwrap();
  EXPECT_EQ(text(buf, got.first), "first");
  EXPECT_EQ(got.second, a_addr);
  // A datagram longer than the buffer is cut to it; the rest of it is gone.
  got = b.recv_from(SliceMut<u8>(buf, 3)).unwrap();
  EXPECT_EQ(text(buf, got.first), "sec");

  // Connected: send and recv with the one peer.
  ASSERT_TRUE(b.connect(a_addr).is_ok());
  EXPECT_EQ(b.peer_addr().unwrap(), a_addr);
  ASSERT_EQ(b.send(bytes("reply")).unwrap(), 5u);
  ASSERT_EQ(a.peek(SliceMut<u8>(buf, 32)).unwrap(), 5u);
  ASSERT_EQ(a.recv(SliceMut<u8>(buf, 32)).unwrap(), 5u);
  EXPECT_EQ(text(buf, 5), "reply");
}

TEST(Udp, ReadTimeoutAndNonblocking) {
  UdpSocket s = UdpSocket::bind("127.0.0.1:0").unwrap();
  ASSERT_TRUE(s.set_read_timeout(Some(time::Duration::from_millis(50))).is_ok());
  // (This host keeps time-outs in clock ticks, so 50 ms may read back a little longer.)
  const time::Duration set = *s.read_timeout().unwrap();
  EXPECT_GE(set, time::Duration::from_millis(50));
  EXPECT_LT(set, time::Duration::from_millis(100));
  u8 buf[4];
  const auto start = std::chrono::steady_clock::now();
  auto r = s.recv_from(SliceMut<u8>(buf, 4));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::WouldBlock);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
  ASSERT_TRUE(s.set_nonblocking(true).is_ok());
  EXPECT_EQ(s.recv(SliceMut<u8>(buf, 4)).unwrap_err().kind(), ErrorKind::WouldBlock);
  EXPECT_EQ(s.set_write_timeout(Some(time::Duration())).unwrap_err().kind(), ErrorKind::InvalidInput);
}

TEST(Udp, TakeErrorReportsARefusedDatagramOnce) {
  // A socket connected to a port nobody listens on: the loopback answers the datagram with
  // "port unreachable", which becomes the socket's pending error.
  UdpSocket gone = UdpSocket::bind("127.0.0.1:0").unwrap();
  const SocketAddr dead = gone.local_addr().unwrap();
  gone = UdpSocket::bind("127.0.0.1:0").unwrap();  // releases the port
  UdpSocket s = UdpSocket::bind("127.0.0.1:0").unwrap();
  EXPECT_TRUE(s.take_error().unwrap().is_none());
  ASSERT_TRUE(s.connect(dead).is_ok());
  ASSERT_TRUE(s.send(bytes("x")).is_ok());
  Option<io::Error> e;
  for (int i = 0; i < 200 && e.is_none(); ++i) {
    e = s.take_error().unwrap();
    if (e.is_none()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(e.is_some());
  EXPECT_EQ(e->kind(), ErrorKind::ConnectionRefused);
  EXPECT_TRUE(s.take_error().unwrap().is_none());  // reading it cleared it
}

TEST(Udp, OptionsCloneAndDebug) {
  UdpSocket s = UdpSocket::bind("127.0.0.1:0").unwrap();
  ASSERT_TRUE(s.set_broadcast(true).is_ok());
  EXPECT_TRUE(s.broadcast().unwrap());
  ASSERT_TRUE(s.set_multicast_loop_v4(false).is_ok());
  EXPECT_FALSE(s.multicast_loop_v4().unwrap());
  ASSERT_TRUE(s.set_multicast_ttl_v4(3).is_ok());
  EXPECT_EQ(s.multicast_ttl_v4().unwrap(), 3u);
  ASSERT_TRUE(s.set_ttl(70).is_ok());
  EXPECT_EQ(s.ttl().unwrap(), 70u);
  // Group membership on the loopback interface (nothing is sent).
  const Ipv4Addr group(224, 0, 0, 123);
  ASSERT_TRUE(s.join_multicast_v4(group, Ipv4Addr::LOCALHOST).is_ok());
  ASSERT_TRUE(s.leave_multicast_v4(group, Ipv4Addr::LOCALHOST).is_ok());
  EXPECT_FALSE(s.leave_multicast_v4(group, Ipv4Addr::LOCALHOST).is_ok());

  UdpSocket s6 = UdpSocket::bind("[::1]:0").unwrap();
  ASSERT_TRUE(s6.set_multicast_loop_v6(false).is_ok());
  EXPECT_FALSE(s6.multicast_loop_v6().unwrap());
  const Ipv6Addr group6(0xff02, 0, 0, 0, 0, 0, 0, 0x123);
  ASSERT_TRUE(s6.join_multicast_v6(group6, 1).is_ok());
  ASSERT_TRUE(s6.leave_multicast_v6(group6, 1).is_ok());

  UdpSocket copy = s.try_clone().unwrap();
  EXPECT_EQ(copy.local_addr().unwrap(), s.local_addr().unwrap());
  EXPECT_EQ(show<"{:?}">(s), "UdpSocket { addr: " + show<"{}">(s.local_addr().unwrap()) +
                                 ", fd: " + std::to_string(s.as_raw_fd()) + " }");
  // Sending over several addresses stops at the first that takes the datagram.
  const SocketAddr targets[] = {copy.local_addr().unwrap(), s6.local_addr().unwrap()};
  EXPECT_EQ(s6.send_to(bytes("v6 only"), Slice<SocketAddr>(targets)).unwrap(), 7u);
  u8 buf[8];
  EXPECT_EQ(s6.recv(SliceMut<u8>(buf, 8)).unwrap(), 7u);
}

}  // namespace
