// Load: 64 client threads, each making 1,000 request/response round trips on its own
// connection, against one listener served by a pool of threads; every byte of every reply is
// checked. Bounded: each socket has a read time-out, so a lost message fails instead of hanging.
#include "vrel/system/net/tcp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace vrel;
using namespace vrel::net;

namespace {

constexpr int CLIENTS = 64;
constexpr int ROUNDS = 1000;
constexpr int POOL = 8;
constexpr usize MAX_LEN = 200;
const time::Duration LIMIT = time::Duration::from_secs(30);

u8 request_byte(int client, int round, usize k) { return static_cast<u8>(client * 7 + round * 13 + k * 3); }
usize request_len(int client, int round) { return 1 + static_cast<usize>(client * 31 + round * 17) % MAX_LEN; }

// Reads framed requests (a length byte, then the bytes) and answers each with the bytes plus
// one, until the client closes.
bool serve(TcpStream& s) {
  u8 buf[MAX_LEN];
  for (;;) {
    u8 len;
    auto n = s.read(SliceMut<u8>(&len, 1));
    if (n.is_err()) return false;
    if (n.unwrap_unchecked() == 0) return true;
    if (s.read_exact(SliceMut<u8>(buf, len)).is_err()) return false;
    for (usize k = 0; k < len; ++k) buf[k] = static_cast<u8>(buf[k] + 1);
    if (s.write_all(Slice<u8>(buf, len)).is_err()) return false;
  }
}

TEST(TcpLoad, ManyClientsAgainstAThreadPool) {
  TcpListener listener = TcpListener::bind("127.0.0.1:0").unwrap();
  const SocketAddr addr = listener.local_addr().unwrap();
  std::atomic<bool> stop{false};
  std::atomic<int> served{0}, server_failures{0};

  std::vector<std::thread> pool;
  for (int w = 0; w < POOL; ++w) {
    pool.emplace_back([&] {
      for (;;) {
        auto accepted = listener.accept();
        if (stop.load()) return;
        if (accepted.is_err()) {
          ++server_failures;
          continue;
        }
        TcpStream s = std::move(accepted.unwrap_unchecked().first);
        if (s.set_nodelay(true).is_err() || s.set_read_timeout(Some(LIMIT)).is_err() || !serve(s)) ++server_failures;
        ++served;
      }
    });
  }

  std::atomic<long> checked_bytes{0};
  std::atomic<int> client_failures{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < CLIENTS; ++c) {
    clients.emplace_back([&, c] {
      auto conn = TcpStream::connect(addr);
      if (conn.is_err()) {
        ++client_failures;
        return;
      }
      TcpStream s = std::move(conn.unwrap_unchecked());
      if (s.set_nodelay(true).is_err() || s.set_read_timeout(Some(LIMIT)).is_err()) ++client_failures;
      u8 out[1 + MAX_LEN], in[MAX_LEN];
      for (int r = 0; r < ROUNDS; ++r) {
        const usize len = request_len(c, r);
        out[0] = static_cast<u8>(len);
        for (usize k = 0; k < len; ++k) out[1 + k] = request_byte(c, r, k);
        if (s.write_all(Slice<u8>(out, 1 + len)).is_err() || s.read_exact(SliceMut<u8>(in, len)).is_err()) {
          ++client_failures;
          return;
        }
        for (usize k = 0; k < len; ++k) {
          if (in[k] != static_cast<u8>(request_byte(c, r, k) + 1)) {
            ++client_failures;
            return;
          }
        }
        checked_bytes += static_cast<long>(len);
      }
    });
  }
  for (std::thread& t : clients) t.join();

  // Wake every worker out of accept.
  stop.store(true);
  for (int w = 0; w < POOL; ++w) (void)TcpStream::connect(addr);
  for (std::thread& t : pool) t.join();

  EXPECT_EQ(client_failures.load(), 0);
  EXPECT_EQ(server_failures.load(), 0);
  EXPECT_EQ(served.load(), CLIENTS);
  long want = 0;
  for (int c = 0; c < CLIENTS; ++c)
    for (int r = 0; r < ROUNDS; ++r) want += static_cast<long>(request_len(c, r));
  EXPECT_EQ(checked_bytes.load(), want);
}

}  // namespace
