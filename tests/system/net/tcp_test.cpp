// TCP over the loopback (127.0.0.1 and ::1 only): connecting, accepting, moving bytes both
// ways, shutdown, peek, time-outs, the timed connect, pending errors, options and text forms.
#include "tests/support/panic.h"
#include "tests/system/net/net_support.h"
#include "vrel/system/net/tcp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

using namespace vrel;
using namespace vrel::net;
using io::ErrorKind;
using vrel_test::bytes;
using vrel_test::message;
using vrel_test::show;
using vrel_test::text;

namespace {

// A listener on the loopback of one family, a client connected to it and the accepted end.
struct Connection {
  TcpListener listener;
  TcpStream client;
  TcpStream server;
};

// One thread can play both sides because the kernel completes the handshake into the listen queue,
// so connect returns before accept is called. Callers pass port 0 to let the system pick a free
// port, which is why the address to connect to is read back with local_addr().
Connection connect_pair(const char* bind_to) {
  TcpListener l = TcpListener::bind(bind_to).unwrap();
  TcpStream c = TcpStream::connect(l.local_addr().unwrap()).unwrap();
  auto accepted = l.accept().unwrap();
  // The address accept reports must be the client's own local address; this proves that the two
  // streams are the ends of one connection.
  EXPECT_EQ(accepted.second, c.local_addr().unwrap());
  return Connection{std::move(l), std::move(c), std::move(accepted.first)};
}

class TcpLoopback : public ::testing::TestWithParam<const char*> {};

// The parameter is the text to bind, so each TEST_P body runs once over IPv4 and once over IPv6.
// The IPv6 form needs its brackets to keep the address apart from the port.
INSTANTIATE_TEST_SUITE_P(Families, TcpLoopback, ::testing::Values("127.0.0.1:0", "[::1]:0"));

TEST_P(TcpLoopback, BytesBothWaysPeekAndShutdown) {
  Connection c = connect_pair(GetParam());
  EXPECT_EQ(c.client.peer_addr().unwrap(), c.listener.local_addr().unwrap());
  EXPECT_EQ(c.server.local_addr().unwrap(), c.listener.local_addr().unwrap());
  // Only the IP is compared here, since the client's end has a port of its own that the system
  // chose.
  EXPECT_EQ(c.client.local_addr().unwrap().ip(), c.listener.local_addr().unwrap().ip());

  ASSERT_TRUE(c.client.write_all(bytes("ping")).is_ok());
  u8 buf[16];
  // peek leaves the bytes for the read that follows.
  ASSERT_EQ(c.server.peek(SliceMut<u8>(buf, 16)).unwrap(), 4u);
  // Had peek consumed the four bytes, this read would block: the client has sent nothing else and
  // no time-out is set.
  ASSERT_TRUE(c.server.read_exact(SliceMut<u8>(buf, 4)).is_ok());
  EXPECT_EQ(text(buf, 4), "ping");

  // Through const references, as two threads sharing a stream would.
  const TcpStream& server = c.server;
  const TcpStream& client = c.client;
  ASSERT_EQ(server.write(bytes("pong!")).unwrap(), 5u);
  // TCP keeps no message borders, so the five bytes may come in pieces. After a first read of 2,
  // the next one goes to buf + 2 with room for 14.
  usize got = 0;
  while (got < 5) got += client.read(SliceMut<u8>(buf + got, 16 - got)).unwrap();
  EXPECT_EQ(text(buf, 5), "pong!");

  // Gathered and scattered.
  io::IoSlice parts[] = {io::IoSlice(bytes("ab")), io::IoSlice(Slice<u8>()), io::IoSlice(bytes("cde"))};
  // The empty slice in the middle adds no bytes and must not end the write early: the peer has to
  // see "ab" and "cde" back to back.
  ASSERT_TRUE(c.client.write_all_vectored(SliceMut<io::IoSlice>(parts, 3)).is_ok());
  u8 x[2], y[3];
  got = 0;
  while (got < 5) {
    // x and y are separate arrays, so a read must not run from one into the other. With got at 1
    // it fills x + 1 with room for 1; with got at 3 it fills y + 1 with room for 2.
    u8* dst = got < 2 ? x + got : y + (got - 2);
    got += c.server.read(SliceMut<u8>(dst, got < 2 ? 2 - got : 5 - got)).unwrap();
  }
  EXPECT_EQ(text(x, 2) + text(y, 3), "abcde");
  ASSERT_TRUE(c.client.write(bytes("fghij")).is_ok());
  io::IoSliceMut into[] = {io::IoSliceMut(SliceMut<u8>(x, 2)), io::IoSliceMut(SliceMut<u8>(y, 3))};
  // A vectored read may also stop short of five bytes. The count is kept in got, because the
  // end-of-stream check below adds it to what is left over.
  got = 0;
  while (got == 0) got = c.server.read_vectored(SliceMut<io::IoSliceMut>(into, 2)).unwrap();
  EXPECT_GE(got, 1u);

  // Shutting the write half: the peer reads the rest, then end of stream; we still read.
  ASSERT_TRUE(c.client.shutdown(Shutdown::Write).is_ok());
  Vec<u8> rest;
  // read_to_end returns only at end of stream, so it depends on the client having shut its write
  // half; without that it would wait forever.
  ASSERT_TRUE(c.server.read_to_end(rest).is_ok());
  // The split between the two reads is not fixed, only the sum: if the vectored read took 3 bytes,
  // rest holds 2.
  EXPECT_EQ(got + rest.len(), 5u);
  // Only the client-to-server direction is closed, so the server can still send and the client can
  // still receive.
  ASSERT_TRUE(c.server.write_all(bytes("bye")).is_ok());
  ASSERT_TRUE(c.client.read_exact(SliceMut<u8>(buf, 3)).is_ok());
  EXPECT_EQ(text(buf, 3), "bye");
  EXPECT_TRUE(c.client.flush().is_ok());
}

TEST_P(TcpLoopback, CloneNonblockingAndOptions) {
  Connection c = connect_pair(GetParam());
  // The clone is a second descriptor for the same socket: the numbers differ, yet what is written
  // through it reaches the same peer.
  TcpStream other = c.client.try_clone().unwrap();
  EXPECT_NE(other.as_raw_fd(), c.client.as_raw_fd());
  ASSERT_TRUE(other.write_all(bytes("via clone")).is_ok());
  u8 buf[9];
  // Takes all nine bytes of "via clone", which leaves the receive queue empty. The non-blocking
  // read below relies on that to find nothing.
  ASSERT_TRUE(c.server.read_exact(SliceMut<u8>(buf, 9)).is_ok());

  ASSERT_TRUE(c.server.set_nonblocking(true).is_ok());
  auto r = c.server.read(SliceMut<u8>(buf, 9));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err().kind(), ErrorKind::WouldBlock);
  // connect_pair already accepted the one pending connection, so this accept finds an empty queue
  // and must report it at once instead of waiting.
  ASSERT_TRUE(c.listener.set_nonblocking(true).is_ok());
  auto none = c.listener.accept();
  ASSERT_TRUE(none.is_err());
  EXPECT_EQ(none.unwrap_err_unchecked().kind(), ErrorKind::WouldBlock);

  // Both values are set and read back, so a getter that returned a constant would fail one of the
  // two checks.
  ASSERT_TRUE(c.client.set_nodelay(true).is_ok());
  EXPECT_TRUE(c.client.nodelay().unwrap());
  ASSERT_TRUE(c.client.set_nodelay(false).is_ok());
  EXPECT_FALSE(c.client.nodelay().unwrap());
  ASSERT_TRUE(c.client.set_ttl(37).is_ok());
  EXPECT_EQ(c.client.ttl().unwrap(), 37u);
  EXPECT_TRUE(c.client.take_error().unwrap().is_none());
  EXPECT_TRUE(c.listener.take_error().unwrap().is_none());
}

TEST(Tcp, ListenerOptionsAndIncoming) {
  TcpListener v6 = TcpListener::bind("[::1]:0").unwrap();
  // A bound socket keeps its V6ONLY setting readable.
  (void)v6.only_v6().unwrap();
  ASSERT_TRUE(v6.set_ttl(9).is_ok());
  EXPECT_EQ(v6.ttl().unwrap(), 9u);

  TcpListener l = TcpListener::bind("127.0.0.1:0").unwrap();
  const SocketAddr addr = l.local_addr().unwrap();
  // Both connections are queued before the loop starts, so a single thread can iterate without
  // blocking for them.
  TcpStream a = TcpStream::connect(addr).unwrap();
  TcpStream b = TcpStream::connect(addr).unwrap();
  int n = 0;
  for (io::Result<TcpStream>& s : l.incoming()) {
    ASSERT_TRUE(s.is_ok());
    EXPECT_EQ(s.unwrap().peer_addr().unwrap().ip(), IpAddr(Ipv4Addr::LOCALHOST));
    // The break is needed: a further step would wait in accept for a third connection that does
    // not exist yet.
    if (++n == 2) break;
  }
  TcpStream d = TcpStream::connect(addr).unwrap();
  // A fresh iterator over the same listener carries on with the same queue, so it yields d, the
  // next one waiting. The full peer address is compared below, port included, to prove that.
  Option<io::Result<TcpStream>> third = l.incoming().next();
  ASSERT_TRUE(third.is_some() && third->is_ok());
  EXPECT_EQ(third->unwrap().peer_addr().unwrap(), d.local_addr().unwrap());
  // The lower bound promises nothing, since no connection need be waiting.
  EXPECT_EQ(l.incoming().size_hint().first, 0u);

  TcpListener copy = l.try_clone().unwrap();
  EXPECT_EQ(copy.local_addr().unwrap(), addr);
}

TEST(Tcp, ReadTimeoutOnASilentPeer) {
  Connection c = connect_pair("127.0.0.1:0");
  // The server end stays open and silent inside c, so the read can finish neither with data nor
  // with end of stream; only the time-out can end it.
  ASSERT_TRUE(c.client.set_read_timeout(Some(time::Duration::from_millis(50))).is_ok());
  u8 buf[4];
  const auto start = std::chrono::steady_clock::now();
  auto r = c.client.read(SliceMut<u8>(buf, 4));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r.is_err());
  // This host reports an expired receive time-out as EAGAIN.
  EXPECT_EQ(r.unwrap_err().kind(), ErrorKind::WouldBlock);
  // The lower bound sits a little under the 50 ms set, to allow for clock granularity. The upper
  // one is loose so that a busy machine does not fail the test.
  EXPECT_GE(took, std::chrono::milliseconds(40));
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(Tcp, TimeoutSettersAndGetters) {
  Connection c = connect_pair("127.0.0.1:0");
  EXPECT_TRUE(c.client.read_timeout().unwrap().is_none());
  EXPECT_TRUE(c.client.write_timeout().unwrap().is_none());
  // The two values differ, so a setter that changed the other direction's time-out would show.
  // 1500 ms also covers a value with both whole seconds and a fraction.
  ASSERT_TRUE(c.client.set_read_timeout(Some(time::Duration::from_secs(2))).is_ok());
  ASSERT_TRUE(c.client.set_write_timeout(Some(time::Duration::from_millis(1500))).is_ok());
  EXPECT_EQ(*c.client.read_timeout().unwrap(), time::Duration::from_secs(2));
  EXPECT_EQ(*c.client.write_timeout().unwrap(), time::Duration::from_millis(1500));

  // Zero is refused and the previous time-out stays.
  for (auto set : {&TcpStream::set_read_timeout, &TcpStream::set_write_timeout}) {
    // Calls each setter through its member pointer, so both are held to the same error kind and
    // message.
    io::Error e = (c.client.*set)(Some(time::Duration())).unwrap_err();
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(message(e), "cannot set a 0 duration timeout");
  }
  EXPECT_EQ(*c.client.read_timeout().unwrap(), time::Duration::from_secs(2));

  // Below a microsecond is not "no time-out": it becomes the smallest one (which this host
  // then rounds up to its clock tick).
  ASSERT_TRUE(c.client.set_read_timeout(Some(time::Duration::from_nanos(1))).is_ok());
  const Option<time::Duration> tiny = c.client.read_timeout().unwrap();
  ASSERT_TRUE(tiny.is_some());
  EXPECT_GE(*tiny, time::Duration::from_micros(1));
  EXPECT_LT(*tiny, time::Duration::from_millis(100));

  // None removes the time-out again, and the getter must then report none, not a zero duration.
  ASSERT_TRUE(c.client.set_read_timeout(None).is_ok());
  EXPECT_TRUE(c.client.read_timeout().unwrap().is_none());
}

// A TCP port on the loopback that refuses connections: bound, never listening.
struct RefusingPort {
  // Owned by this object and held open until the destructor. While it is bound, the system will
  // not hand the port to another socket that asks for a free one.
  int fd;
  // Holds port 0 until the constructor has read back the port the system chose.
  SocketAddr addr;
  // Binds to port 0, then asks getsockname which port was given. The checks are EXPECT and not
  // ASSERT because a fatal assertion returns from the function, which a constructor does not
  // allow.
  RefusingPort() : fd(::socket(AF_INET, SOCK_STREAM, 0)), addr(SocketAddrV4(Ipv4Addr::LOCALHOST, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    addr = SocketAddr(SocketAddrV4::from_raw(&a));
  }
  ~RefusingPort() { ::close(fd); }
};

TEST(Tcp, ConnectTimeoutReportsTheRefusalNotATimeout) {
  RefusingPort refused;
  const auto start = std::chrono::steady_clock::now();
  // The limit is 5 s but the test demands an answer within 4 s, so a refusal that was noticed only
  // when the time ran out would fail.
  auto r = TcpStream::connect_timeout(refused.addr, time::Duration::from_secs(5));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err().kind(), ErrorKind::ConnectionRefused);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  // The plain connect too.
  EXPECT_EQ(TcpStream::connect(refused.addr).unwrap_err().kind(), ErrorKind::ConnectionRefused);
}

TEST(Tcp, ConnectTimeoutSucceedsTimesOutAndRefusesZero) {
  TcpListener l = TcpListener::bind("127.0.0.1:0").unwrap();
  // Nothing accepts this connection; it completes because the listen queue has room for it.
  TcpStream s = TcpStream::connect_timeout(l.local_addr().unwrap(), time::Duration::from_secs(5)).unwrap();
  // Blocking again afterwards: a read with a time-out waits for it.
  ASSERT_TRUE(s.set_read_timeout(Some(time::Duration::from_millis(20))).is_ok());
  u8 b;
  EXPECT_EQ(s.read(SliceMut<u8>(&b, 1)).unwrap_err().kind(), ErrorKind::WouldBlock);

  // A zero time-out is checked after the attempt: an attempt still in progress fails.
  auto zero = TcpStream::connect_timeout(l.local_addr().unwrap(), time::Duration());
  // Either outcome is accepted, since a loopback connect may complete at once and then succeed.
  // Only when it fails are the kind and message fixed.
  if (zero.is_err()) {
    EXPECT_EQ(zero.unwrap_err().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(message(zero.unwrap_err()), "cannot set a 0 duration timeout");
  }

  // A listener whose queue is full drops further SYNs, so that connection never completes.
  const int full = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Even with a backlog of 0 one connection gets in here, which is why filler below connects
  // normally. It is never accepted, so it keeps the queue full for the attempt that follows.
  ASSERT_EQ(::listen(full, 0), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const SocketAddr target(SocketAddrV4::from_raw(&a));
  TcpStream filler = TcpStream::connect(target).unwrap();
  const auto start = std::chrono::steady_clock::now();
  auto late = TcpStream::connect_timeout(target, time::Duration::from_millis(100));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(late.is_err());
  // An expired connect is TimedOut, unlike an expired read, which the tests above see as
  // WouldBlock.
  EXPECT_EQ(late.unwrap_err().kind(), ErrorKind::TimedOut);
  EXPECT_EQ(message(late.unwrap_err()), "connection timed out");
  EXPECT_GE(took, std::chrono::milliseconds(90));
  EXPECT_LT(took, std::chrono::seconds(3));
  ::close(full);
}

TEST(Tcp, SeveralAddressesAreTriedInOrder) {
  TcpListener l = TcpListener::bind("127.0.0.1:0").unwrap();
  // Two objects held at once, so the two refusing ports are distinct.
  RefusingPort r1, r2;
  const SocketAddr good = l.local_addr().unwrap();

  const SocketAddr first_refused[] = {r1.addr, good};
  // The first address refuses, so the attempt must move on to the second; peer_addr() shows which
  // one was reached.
  TcpStream s = TcpStream::connect(Slice<SocketAddr>(first_refused)).unwrap();
  EXPECT_EQ(s.peer_addr().unwrap(), good);

  const SocketAddr both_refused[] = {r1.addr, r2.addr};
  EXPECT_EQ(TcpStream::connect(Slice<SocketAddr>(both_refused)).unwrap_err().kind(), ErrorKind::ConnectionRefused);

  // With an empty list no connect is attempted, so there is no system error to pass on and the
  // call reports its own.
  io::Error none = TcpStream::connect(Slice<SocketAddr>()).unwrap_err();
  EXPECT_EQ(none.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(message(none), "could not resolve to any addresses");
  // A failed conversion comes back as it is.
  EXPECT_EQ(message(TcpListener::bind("localhost").unwrap_err()), "invalid socket address");

  // Binding a taken address fails; the first address that can be bound wins.
  EXPECT_EQ(TcpListener::bind(good).unwrap_err().kind(), ErrorKind::AddrInUse);
  const SocketAddr taken_then_free[] = {good, SocketAddr(SocketAddrV4(Ipv4Addr::LOCALHOST, 0))};
  // The first address is still held by l, so the bind falls through to the second, whose port 0
  // can be given any free port.
  TcpListener l2 = TcpListener::bind(Slice<SocketAddr>(taken_then_free)).unwrap();
  EXPECT_NE(l2.local_addr().unwrap(), good);
}

TEST(Tcp, DebugForms) {
  Connection c = connect_pair("127.0.0.1:0");
  const std::string addr = show<"{}">(c.client.local_addr().unwrap());
  const std::string peer = show<"{}">(c.client.peer_addr().unwrap());
  EXPECT_EQ(show<"{:?}">(c.client),
            "TcpStream { addr: " + addr + ", peer: " + peer + ", fd: " + std::to_string(c.client.as_raw_fd()) + " }");
  // The listener's address is the client's peer address, so the text in peer serves for both.
  EXPECT_EQ(show<"{:?}">(c.listener),
            "TcpListener { addr: " + peer + ", fd: " + std::to_string(c.listener.as_raw_fd()) + " }");
  EXPECT_EQ(show<"{:?}">(c.listener.incoming()), "Incoming { listener: " + show<"{:?}">(c.listener) + " }");
  // A field whose query fails is left out: an unconnected stream has no peer.
  TcpStream lone = TcpStream::from_inner(sys::unix::net::Socket::new_raw(sys::unix::net::Family::Inet,
                                                                          sys::unix::net::Kind::Stream).unwrap());
  EXPECT_EQ(show<"{:?}">(lone), "TcpStream { addr: 0.0.0.0:0, fd: " + std::to_string(lone.as_raw_fd()) + " }");
  EXPECT_EQ(show<"{:?}">(Shutdown::Read) + show<"{:?}">(Shutdown::Write) + show<"{:?}">(Shutdown::Both), "ReadWriteBoth");
}

TEST(Tcp, DescriptorsAreCloseOnExec) {
  Connection c = connect_pair("127.0.0.1:0");
  TcpStream clone = c.client.try_clone().unwrap();
  // One descriptor from each way of getting one: connect, accept, bind and try_clone. Without the
  // flag a program started by exec would inherit the socket and could keep the connection open.
  for (int fd : {c.client.as_raw_fd(), c.server.as_raw_fd(), c.listener.as_raw_fd(), clone.as_raw_fd()}) {
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
  }
}

TEST(SockaddrToAddr, FamiliesAndShortRecords) {
  // One zeroed record serves all the cases below. The family field decides how it is read, and the
  // length passed must cover that family's structure.
  sockaddr_storage st{};
  auto* in = reinterpret_cast<sockaddr_in*>(&st);
  in->sin_family = AF_INET;
  in->sin_port = htons(7);
  in->sin_addr.s_addr = htonl(0x7f000002);
  EXPECT_EQ(show<"{}">(sys::unix::net::sockaddr_to_addr(&st, sizeof(sockaddr_in)).unwrap()), "127.0.0.2:7");
  VREL_EXPECT_PANIC_CAUGHT((void)sys::unix::net::sockaddr_to_addr(&st, sizeof(sockaddr_in) - 1),
                           "assertion failed: len as usize >= mem::size_of::<c::sockaddr_in>()");
  // Only the family changes. The length that was enough for IPv4 is now too short, so the check
  // must use the size that belongs to the family.
  st.ss_family = AF_INET6;
  VREL_EXPECT_PANIC_CAUGHT((void)sys::unix::net::sockaddr_to_addr(&st, sizeof(sockaddr_in)),
                           "assertion failed: len as usize >= mem::size_of::<c::sockaddr_in6>()");
  EXPECT_TRUE(sys::unix::net::sockaddr_to_addr(&st, sizeof(sockaddr_in6)).unwrap().is_ipv6());
  // A family that is neither IPv4 nor IPv6 is an ordinary error and not a panic, even with the
  // full length given.
  st.ss_family = AF_UNIX;
  io::Error e = sys::unix::net::sockaddr_to_addr(&st, sizeof st).unwrap_err();
  EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(message(e), "invalid argument");
}

}  // namespace
