// Writing to a TCP connection whose peer has closed, with SIGPIPE at its default action (which
// would end this process). argv[1] names the side that keeps writing: "client" (made by
// connect) or "server" (made by accept). Prints the kind of the first failing plain write and
// of the vectored write after it, one per line; a signal would end the program before that.
#include "vrel/system/io/error_kind.h"
#include "vrel/system/net/tcp.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace vrel;
using namespace vrel::net;

namespace {

void print_kind(const char* what, const io::Result<usize>& r) {
  const Str name = r.is_ok() ? Str("no error") : io::name(r.unwrap_err_unchecked().kind());
  std::printf("%s: %.*s\n", what, static_cast<int>(name.len()), name.data());
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_DFL);
  const bool client_writes = argc > 1 && std::strcmp(argv[1], "server") != 0;

  TcpListener listener = TcpListener::bind("127.0.0.1:0").unwrap();
  TcpStream client = TcpStream::connect(listener.local_addr().unwrap()).unwrap();
  TcpStream server = std::move(listener.accept().unwrap().first);
  TcpStream writer = client_writes ? std::move(client) : std::move(server);
  {
    // The peer goes away.
    TcpStream gone = client_writes ? std::move(server) : std::move(client);
  }

  // The first writes may still be taken (the peer's reset comes back after them).
  const u8 byte = 'x';
  io::Result<usize> r = Ok(usize{0});
  for (int i = 0; i < 400; ++i) {
    r = writer.write(Slice<u8>(&byte, 1));
    if (r.is_err()) break;
    const timespec pause{0, 5'000'000};
    nanosleep(&pause, nullptr);
  }
  print_kind("plain", r);
  io::IoSlice parts[] = {io::IoSlice(Slice<u8>(&byte, 1)), io::IoSlice(Slice<u8>(&byte, 1))};
  print_kind("vectored", writer.write_vectored(Slice<io::IoSlice>(parts, 2)));
  return 0;
}
