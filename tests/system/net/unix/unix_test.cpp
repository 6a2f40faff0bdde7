// Local-domain sockets, in a fresh temporary directory per test: streams, listeners and
// datagrams by path and in pairs, their addresses and the path limits, peer credentials and
// the text forms.
#include "tests/system/net/net_support.h"
#include "vrel/system/net/unix/addr.h"
#include "vrel/system/net/unix/datagram.h"
#include "vrel/system/net/unix/listener.h"
#include "vrel/system/net/unix/stream.h"
#include "vrel/system/net/unix/ucred.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

using namespace vrel;
using namespace vrel::net::unix;
using io::ErrorKind;
using vrel_test::bytes;
using vrel_test::message;
using vrel_test::show;
using vrel_test::text;

namespace {

// Drives local-domain sockets from a single thread and checks the bytes, addresses, error kinds
// and debug text that come back. The fixture makes a new directory before a test and deletes it
// afterwards; path() turns a short name into a socket path inside it, and full() gives the same
// path as text for comparisons. No second thread is needed, because the kernel queues connections
// and datagrams until the test accepts or reads them. The last two tests turn to address records:
// how long they are and how raw ones are read back.
class UnixSockets : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short base: socket paths must stay below 104 bytes.
    const char* env = std::getenv("TMPDIR");
    // TMPDIR counts only when it is set, not empty and under 40 bytes. At worst 39 bytes plus the
    // 17 of the template and a slash make 57, which leaves 46 of the 103 usable bytes for the
    // socket's name.
    std::string base = env != nullptr && *env != '\0' && std::strlen(env) < 40 ? env : "/tmp";
    std::string templ = base + "/vrel_unix_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable buffer, and dir_ may be set only
    // after the call.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  // Closing a bound socket does not unlink its file, so the whole directory is removed.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A path in the directory, its bytes kept alive for as long as the test.
  UnixPath path(const std::string& name) {
    const std::string p = full(name);
    strings_.push(CString::new_(Str::from_raw_parts(p.data(), p.size())).unwrap());
    // The path is built from the stored entry and not from p, which is gone on return. The entry
    // just pushed is the last one.
    return Path::from_bytes(strings_[strings_.len() - 1].as_bytes());
  }
  std::string full(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  // Keeps the strings behind the results of path(); entries are added and not removed while a test
  // runs.
  Vec<CString> strings_;
};

TEST_F(UnixSockets, StreamByPathBothWaysAndShutdown) {
  UnixListener l = UnixListener::bind(path("s")).unwrap();
  // connect succeeds before accept is called because the listener's backlog holds the pending
  // connection.
  UnixStream c = UnixStream::connect(path("s")).unwrap();
  auto [server, peer] = l.accept().unwrap();
  // The client never bound a path, so the accepted peer has no name, while the client sees the
  // listener's path as its peer.
  EXPECT_TRUE(peer.is_unnamed());
  EXPECT_EQ(show<"{:?}">(peer), "(unnamed)");
  EXPECT_EQ(show<"{:?}">(l.local_addr().unwrap()), "\"" + full("s") + "\" (pathname)");
  EXPECT_EQ(show<"{:?}">(c.peer_addr().unwrap()), "\"" + full("s") + "\" (pathname)");

  ASSERT_TRUE(c.write_all(bytes("hello")).is_ok());
  u8 buf[8];
  // Peeking leaves the five bytes queued; the read that follows must get the same ones.
  ASSERT_EQ(server.peek(SliceMut<u8>(buf, 8)).unwrap(), 5u);
  ASSERT_TRUE(server.read_exact(SliceMut<u8>(buf, 5)).is_ok());
  EXPECT_EQ(text(buf, 5), "hello");
  io::IoSlice parts[] = {io::IoSlice(bytes("wor")), io::IoSlice(bytes("ld"))};
  const UnixStream& shared = server;
  // The two pieces, 3 and 2 bytes, go out as one write of 5, here through a const reference to the
  // stream.
  ASSERT_EQ(shared.write_vectored(Slice<io::IoSlice>(parts, 2)).unwrap(), 5u);
  // Ends only the client's sending side. The server's read_to_end needs this end-of-file to
  // return, and finds 0 bytes because "hello" was already read; the client can still read "world"
  // afterwards.
  ASSERT_TRUE(c.shutdown(net::Shutdown::Write).is_ok());
  Vec<u8> all;
  ASSERT_TRUE(server.read_to_end(all).is_ok());
  EXPECT_EQ(all.len(), 0u);
  ASSERT_TRUE(c.read_exact(SliceMut<u8>(buf, 5)).is_ok());
  EXPECT_EQ(text(buf, 5), "world");

  // The socket file exists; binding it again is refused.
  EXPECT_EQ(UnixListener::bind(path("s")).unwrap_err().kind(), ErrorKind::AddrInUse);
  EXPECT_EQ(UnixStream::connect(path("nobody")).unwrap_err().kind(), ErrorKind::NotFound);
}

TEST_F(UnixSockets, IncomingAndDebugForms) {
  UnixListener l = UnixListener::bind(path("l")).unwrap();
  UnixStream a = UnixStream::connect(path("l")).unwrap();
  UnixStream b = UnixStream::connect(path("l")).unwrap();
  int n = 0;
  for (io::Result<UnixStream>& s : l.incoming()) {
    ASSERT_TRUE(s.is_ok());
    // Both clients are already queued. Leaving at the second avoids a third accept, which would
    // block.
    if (++n == 2) break;
  }
  // The iterator has no end of its own: the lower bound is the largest usize and there is no upper
  // bound.
  EXPECT_EQ(l.incoming().size_hint().first, std::numeric_limits<usize>::max());
  EXPECT_TRUE(l.incoming().size_hint().second.is_none());

  const std::string fd = std::to_string(a.as_raw_fd());
  const std::string named = "\"" + full("l") + "\" (pathname)";
  EXPECT_EQ(show<"{:?}">(a), "UnixStream { fd: " + fd + ", local: (unnamed), peer: " + named + " }");
  EXPECT_EQ(show<"{:?}">(l), "UnixListener { fd: " + std::to_string(l.as_raw_fd()) + ", local: " + named + " }");
  EXPECT_EQ(show<"{:?}">(l.incoming()), "Incoming { listener: " + show<"{:?}">(l) + " }");
  UnixDatagram d = UnixDatagram::unbound().unwrap();
  // Unconnected: no peer field.
  EXPECT_EQ(show<"{:?}">(d), "UnixDatagram { fd: " + std::to_string(d.as_raw_fd()) + ", local: (unnamed) }");
}

TEST_F(UnixSockets, PairPeerCredentialsAreOurOwn) {
  auto [a, b] = UnixStream::pair().unwrap();
  const UCred c = a.peer_cred().unwrap();
  EXPECT_EQ(c.uid, static_cast<u32>(::getuid()));
  EXPECT_EQ(c.gid, static_cast<u32>(::getgid()));
  ASSERT_TRUE(c.pid.is_some());
  EXPECT_EQ(*c.pid, static_cast<u32>(::getpid()));
  // Both ends were made by this process, so they must report equal credentials.
  EXPECT_EQ(b.peer_cred().unwrap(), c);
  EXPECT_EQ(show<"{:?}">(c), "UCred { uid: " + std::to_string(c.uid) + ", gid: " + std::to_string(c.gid) +
                                 ", pid: Some(" + std::to_string(*c.pid) + ") }");

  ASSERT_TRUE(a.write_all(bytes("pair")).is_ok());
  u8 buf[4];
  ASSERT_TRUE(b.read_exact(SliceMut<u8>(buf, 4)).is_ok());
  EXPECT_TRUE(a.local_addr().unwrap().is_unnamed());
  EXPECT_TRUE(a.take_error().unwrap().is_none());

  // Not a local-domain stream: the platform's error.
  UnixDatagram d = UnixDatagram::unbound().unwrap();
  // The datagram socket's handle is moved into a stream wrapper. Wrapping gives no error; the
  // mismatch shows only when the credentials are asked for.
  EXPECT_TRUE(UnixStream::from_inner(std::move(d).into_inner()).peer_cred().is_err());
}

TEST_F(UnixSockets, DatagramsFromNamedAndUnboundSenders) {
  UnixDatagram server = UnixDatagram::bind(path("d")).unwrap();
  UnixDatagram named = UnixDatagram::bind(path("from")).unwrap();
  UnixDatagram anon = UnixDatagram::unbound().unwrap();

  ASSERT_EQ(anon.send_to(bytes("anon"), path("d")).unwrap(), 4u);
  ASSERT_EQ(named.send_to(bytes("named!"), path("d")).unwrap(), 6u);
  u8 buf[16];
  auto first = server.recv_from(SliceMut<u8>(buf, 16)).unwrap();
  EXPECT_EQ(text(buf, first.first), "anon");
  EXPECT_TRUE(first.second.is_unnamed());
  EXPECT_EQ(show<"{:?}">(first.second), "(unnamed)");
  auto peeked = server.peek_from(SliceMut<u8>(buf, 16)).unwrap();
  EXPECT_EQ(peeked.first, 6u);
  auto second = server.recv_from(SliceMut<u8>(buf, 3)).unwrap();  // cut to the buffer
  EXPECT_EQ(text(buf, second.first), "nam");
  ASSERT_TRUE(second.second.as_pathname().is_some());
  EXPECT_EQ(vrel_test::str(second.second.as_pathname()->as_os_str().as_bytes()), full("from"));

  ASSERT_TRUE(anon.connect(path("d")).is_ok());
  EXPECT_EQ(show<"{:?}">(anon.peer_addr().unwrap()), "\"" + full("d") + "\" (pathname)");
  ASSERT_EQ(anon.send(bytes("conn")).unwrap(), 4u);
  // The previous read took 3 of the 6 bytes of "named!". Had its tail stayed queued, this would
  // return 3 and not the 4 of "conn".
  ASSERT_EQ(server.recv(SliceMut<u8>(buf, 16)).unwrap(), 4u);

  auto [p, q] = UnixDatagram::pair().unwrap();
  ASSERT_EQ(p.send(bytes("xy")).unwrap(), 2u);
  ASSERT_EQ(q.peek(SliceMut<u8>(buf, 16)).unwrap(), 2u);
  ASSERT_EQ(q.recv(SliceMut<u8>(buf, 16)).unwrap(), 2u);

  // The queue is empty by now, so the read can end only by time-out. It gives the same error kind
  // as the non-blocking read below.
  ASSERT_TRUE(server.set_read_timeout(Some(time::Duration::from_millis(20))).is_ok());
  EXPECT_EQ(server.recv(SliceMut<u8>(buf, 16)).unwrap_err().kind(), ErrorKind::WouldBlock);
  ASSERT_TRUE(server.set_nonblocking(true).is_ok());
  EXPECT_EQ(server.recv(SliceMut<u8>(buf, 16)).unwrap_err().kind(), ErrorKind::WouldBlock);
  EXPECT_EQ(server.try_clone().unwrap().local_addr().unwrap().as_pathname()->as_os_str().as_bytes().len(), full("d").size());
}

TEST_F(UnixSockets, PathLimits) {
  // 103 bytes is the longest path: the record is then 106 bytes long.
  std::string p103 = full("");
  // Pads the file name to reach the exact length. With /tmp as base the directory and slash take
  // 22 bytes, so 81 letters are added.
  p103 += std::string(103 - p103.size(), 'a');
  ASSERT_EQ(p103.size(), 103u);
  CString c103 = CString::new_(Str::from_raw_parts(p103.data(), p103.size())).unwrap();
  UnixListener l = UnixListener::bind(Path::from_bytes(c103.as_bytes())).unwrap();
  const SocketAddr a = l.local_addr().unwrap();
  // 2 bytes ahead of the path, 103 of path and 1 for the closing NUL.
  EXPECT_EQ(a.raw_len(), 106u);
  EXPECT_EQ(vrel_test::str(a.as_pathname()->as_os_str().as_bytes()), p103);
  UnixStream s = UnixStream::connect(Path::from_bytes(c103.as_bytes())).unwrap();

  std::string p104 = p103 + "a";
  CString c104 = CString::new_(Str::from_raw_parts(p104.data(), p104.size())).unwrap();
  // Each entry point that takes a path must refuse 104 bytes with the same kind and text, whether
  // it binds, connects or sends.
  auto too_long = [](const io::Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(message(e), "path must be shorter than SUN_LEN");
  };
  too_long(UnixListener::bind(Path::from_bytes(c104.as_bytes())).unwrap_err());
  too_long(UnixStream::connect(Path::from_bytes(c104.as_bytes())).unwrap_err());
  too_long(UnixDatagram::bind(Path::from_bytes(c104.as_bytes())).unwrap_err());
  too_long(UnixDatagram::unbound().unwrap().send_to(bytes("x"), Path::from_bytes(c104.as_bytes())).unwrap_err());
  too_long(UnixDatagram::unbound().unwrap().connect(Path::from_bytes(c104.as_bytes())).unwrap_err());
  // The length is given by hand, since measuring the literal as a C string would stop at the inner
  // NUL.
  io::Error nul = SocketAddr::from_path(Slice<u8>(reinterpret_cast<const u8*>("a\0b"), 3)).unwrap_err();
  EXPECT_EQ(nul.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(message(nul), "paths may not contain interior null bytes");

  // The empty path is the bare family.
  EXPECT_EQ(SocketAddr::from_path(Slice<u8>()).unwrap().raw_len(), 2u);
  // 2 bytes ahead of the path, the letter and the closing NUL.
  EXPECT_EQ(SocketAddr::from_path(bytes("x")).unwrap().raw_len(), 4u);
}

TEST(UnixAddr, RecordsFromThePlatform) {
  // Length 0: an unnamed peer.
  sockaddr_in in{};
  // The zeroed record's family is not AF_UNIX, yet it is accepted: a length of 0 is settled before
  // the family matters.
  EXPECT_TRUE(SocketAddr::from_parts(&in, 0).unwrap().is_unnamed());
  // Another family.
  in.sin_family = AF_INET;
  io::Error e = SocketAddr::from_parts(&in, sizeof in).unwrap_err();
  EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(message(e), "file descriptor did not correspond to a Unix socket");

  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  EXPECT_TRUE(SocketAddr::from_parts(&un, 2).unwrap().is_unnamed());
  // The host's abstract namespace (a leading NUL) counts as unnamed.
  std::memcpy(un.sun_path, "\0abstract", 9);
  // 9 is the leading NUL and the eight letters; memcpy is used because a string copy would stop at
  // that NUL.
  EXPECT_TRUE(SocketAddr::from_parts(&un, 2 + 9).unwrap().is_unnamed());
  // A path that fills the whole field has no NUL in the record; it is still read whole.
  std::memset(un.sun_path, 'p', sizeof un.sun_path);
  const SocketAddr full = SocketAddr::from_parts(&un, sizeof un).unwrap();
  EXPECT_EQ(full.as_pathname()->as_os_str().as_bytes().len(), sizeof un.sun_path);
  // A length past the record is cut to it.
  EXPECT_EQ(SocketAddr::from_parts(&un, sizeof un + 50).unwrap().raw_len(), sizeof un);
  std::strcpy(un.sun_path, "/x");
  // Only "/x" and its NUL were overwritten, and the field still holds 'p' after them. The length
  // of 2 + 3 ends the record there, and the NUL is not part of the path shown.
  EXPECT_EQ(show<"{:?}">(SocketAddr::from_parts(&un, 2 + 3).unwrap()), "\"/x\" (pathname)");
}

}  // namespace
