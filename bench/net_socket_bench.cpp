// Sockets over the loopback (127.0.0.1), beside plain system calls doing the same work:
//   BM_tcp_transfer_1GiB/vrel       TcpStream::write_all of 64 KiB chunks, the receiver
//                                   TcpStream::read into a 64 KiB buffer
//   BM_tcp_transfer_1GiB/send_recv  send(2) / recv(2) loops, the same calls in the same sizes
//                                   (MSG_NOSIGNAL on the sends, as the library passes it)
//   BM_udp_ping_pong/vrel           UdpSocket::send_to + recv_from, 32-byte datagrams echoed
//                                   by a thread doing the same
//   BM_udp_ping_pong/sendto_recvfrom  sendto(2) / recvfrom(2) on both sides
// The transfer's connection is made once per benchmark (its setup is not what is measured:
// one connect against a gigabyte); a receiving thread is started for each gigabyte. The
// ping-pong's echo thread runs for the whole benchmark; an iteration is one round trip.
#include "vrel/system/net/tcp.h"
#include "vrel/system/net/udp.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace vrel;
using namespace vrel::net;

// TOTAL has to stay a multiple of CHUNK: the senders step by whole chunks (2^30 / 2^16 = 16384 of
// them) while the receivers stop once TOTAL bytes have arrived. With a remainder, the extra bytes
// would stay in the connection and be counted by the next iteration's receiver.
constexpr size_t TOTAL = size_t{1} << 30;
constexpr size_t CHUNK = size_t{64} << 10;
constexpr size_t DATAGRAM = 32;

// perror reads errno, so call this straight after the failing call, before anything else can
// overwrite it.
[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::abort();
}

// ---- TCP transfer ---------------------------------------------------------------------------

void BM_tcp_transfer_vrel(benchmark::State& state) {
  // Port 0 lets the kernel pick a free port, and local_addr reads back the chosen one for the
  // connect.
  TcpListener listener = TcpListener::bind("127.0.0.1:0").unwrap();
  TcpStream tx = TcpStream::connect(listener.local_addr().unwrap()).unwrap();
  // Connecting first and accepting afterwards on one thread works because the kernel completes the
  // handshake into the listener's queue.
  TcpStream rx = std::move(listener.accept().unwrap().first);
  std::vector<u8> out(CHUNK, 0x5a);
  for (auto _ : state) {
    // The receiver needs its own thread: a gigabyte does not fit in the socket buffers, so a
    // sender with nobody reading would block for good.
    std::thread receiver([&] {
      std::vector<u8> in(CHUNK);
      size_t got = 0;
      // A read may return less than a full buffer, so progress is counted in bytes, not in reads.
      // Zero means the peer closed; without the abort the loop would spin forever.
      while (got < TOTAL) {
        auto n = rx.read(SliceMut<u8>(in.data(), in.size()));
        if (n.is_err() || n.unwrap_unchecked() == 0) std::abort();
        got += n.unwrap_unchecked();
      }
    });
    for (size_t sent = 0; sent < TOTAL; sent += CHUNK)
      if (tx.write_all(Slice<u8>(out.data(), CHUNK)).is_err()) std::abort();
    // Joining inside the timed loop makes an iteration end when the last byte is received, not
    // merely queued, and keeps two receivers from sharing rx.
    receiver.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TOTAL));
}

void BM_tcp_transfer_plain(benchmark::State& state) {
  const int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in a is still zero at bind; getsockname then overwrites a with the assigned port,
  // which the connect below relies on. The || chain stops at the first call that returns nonzero.
  if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) || ::listen(l, 128) ||
      ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len))
    die("listen");
  const int tx = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(tx, reinterpret_cast<sockaddr*>(&a), sizeof a)) die("connect");
  const int rx = ::accept(l, nullptr, nullptr);
  if (rx < 0) die("accept");
  std::vector<char> out(CHUNK, 0x5a);
  for (auto _ : state) {
    std::thread receiver([&] {
      std::vector<char> in(CHUNK);
      size_t got = 0;
      while (got < TOTAL) {
        const ssize_t n = ::recv(rx, in.data(), in.size(), 0);
        // The sign is tested before the cast, since -1 as size_t would be a huge count.
        if (n <= 0) std::abort();
        got += static_cast<size_t>(n);
      }
    });
    for (size_t sent = 0; sent < TOTAL; sent += CHUNK) {
      // send may take only part of a chunk: if it accepts 40000 of 65536 bytes, off becomes 40000
      // and the next call offers the remaining 25536.
      for (size_t off = 0; off < CHUNK;) {
        const ssize_t n = ::send(tx, out.data() + off, CHUNK - off, MSG_NOSIGNAL);
        if (n <= 0) std::abort();
        off += static_cast<size_t>(n);
      }
    }
    receiver.join();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TOTAL));
  ::close(rx);
  ::close(tx);
  ::close(l);
}

// ---- UDP ping-pong --------------------------------------------------------------------------

// The first byte of a datagram: 0 echo it, 1 stop.
void BM_udp_ping_pong_vrel(benchmark::State& state) {
  UdpSocket server = UdpSocket::bind("127.0.0.1:0").unwrap();
  UdpSocket client = UdpSocket::bind("127.0.0.1:0").unwrap();
  const SocketAddr server_addr = server.local_addr().unwrap();
  std::thread echo([&] {
    u8 buf[DATAGRAM];
    for (;;) {
      auto r = server.recv_from(SliceMut<u8>(buf, DATAGRAM));
      if (r.is_err()) std::abort();
      const auto [n, from] = r.unwrap_unchecked();
      // The stop test comes before the reply, so the final datagram is not echoed and the client
      // need not receive again.
      if (buf[0] == 1) return;
      if (server.send_to(Slice<u8>(buf, n), from).is_err()) std::abort();
    }
  });
  // The zeroed first byte asks for an echo. Only one datagram is in flight at a time, as each send
  // waits for its reply.
  u8 msg[DATAGRAM] = {}, back[DATAGRAM];
  for (auto _ : state) {
    if (client.send_to(Slice<u8>(msg, DATAGRAM), server_addr).is_err()) std::abort();
    auto r = client.recv_from(SliceMut<u8>(back, DATAGRAM));
    if (r.is_err() || r.unwrap_unchecked().first != DATAGRAM) std::abort();
  }
  // The echo thread blocks in recv_from, so this datagram must go out before the join, which would
  // otherwise never return.
  msg[0] = 1;
  (void)client.send_to(Slice<u8>(msg, DATAGRAM), server_addr);
  echo.join();
}

void BM_udp_ping_pong_plain(benchmark::State& state) {
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int client = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // After getsockname, a holds the server's real port and serves as the destination of every
  // client send below.
  if (::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a) || ::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len))
    die("bind");
  sockaddr_in c{};
  c.sin_family = AF_INET;
  c.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(client, reinterpret_cast<sockaddr*>(&c), sizeof c)) die("bind");
  std::thread echo([&] {
    char buf[DATAGRAM];
    for (;;) {
      sockaddr_storage from;
      // recvfrom overwrites from_len with the sender's address length, so it is set to the full
      // capacity again before each call.
      socklen_t from_len = sizeof from;
      const ssize_t n = ::recvfrom(server, buf, DATAGRAM, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
      if (n < 0) std::abort();
      if (buf[0] == 1) return;
      if (::sendto(server, buf, static_cast<size_t>(n), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), from_len) < 0)
        std::abort();
    }
  });
  char msg[DATAGRAM] = {}, back[DATAGRAM];
  for (auto _ : state) {
    if (::sendto(client, msg, DATAGRAM, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) std::abort();
    sockaddr_storage from;
    socklen_t from_len = sizeof from;
    if (::recvfrom(client, back, DATAGRAM, 0, reinterpret_cast<sockaddr*>(&from), &from_len) != DATAGRAM) std::abort();
  }
  msg[0] = 1;
  (void)::sendto(client, msg, DATAGRAM, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  echo.join();
  ::close(client);
  ::close(server);
}

// Wall-clock time is used because half the work runs on a second thread, which the main thread's
// CPU time would not include.
BENCHMARK(BM_tcp_transfer_vrel)->Name("BM_tcp_transfer_1GiB/vrel")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_tcp_transfer_plain)->Name("BM_tcp_transfer_1GiB/send_recv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_udp_ping_pong_vrel)->Name("BM_udp_ping_pong/vrel")->UseRealTime();
BENCHMARK(BM_udp_ping_pong_plain)->Name("BM_udp_ping_pong/sendto_recvfrom")->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
