// The networking guide's examples: addresses, a TCP server and client, UDP datagrams. Everything
// stays on the loopback interface, on ports the system picks.
#include "vrel/vrel.h"

using namespace vrel;
using time::Duration;

io::Result<Unit> run_net() {
  // begin-example: addrs
  println<"{:?}">(Str("192.168.1.20").parse<net::Ipv4Addr>());
  println<"{:?}">(Str("[2001:db8::1]:8080").parse<net::SocketAddr>());
  println<"{}">(Str("300.1.1.1").parse<net::Ipv4Addr>().unwrap_err());
  net::Ipv4Addr home(127, 0, 0, 1);
  println<"{} loopback {} private {}">(home, home.is_loopback(), net::Ipv4Addr(10, 1, 2, 3).is_private());
  // end-example: addrs

  // begin-example: tcp
  // A server that answers one connection on its own thread: it upper-cases one line.
  net::TcpListener listener = VREL_TRY(net::TcpListener::bind("127.0.0.1:0"));   // port 0: any free one
  net::SocketAddr addr = VREL_TRY(listener.local_addr());
  thread::JoinHandle<io::Result<Unit>> server = thread::spawn([listener = std::move(listener)]() -> io::Result<Unit> {
    auto [conn, peer] = VREL_TRY(listener.accept());
    VREL_TRY(conn.set_read_timeout(Some(Duration::from_secs(5))));
    io::BufReader in(VREL_TRY(conn.try_clone()));
    String line;
    VREL_TRY(in.read_line(line));
    VREL_TRY(conn.write_all(line.to_uppercase().as_bytes()));
    return Ok();
  });

  net::TcpStream client = VREL_TRY(net::TcpStream::connect(addr));
  VREL_TRY(client.set_read_timeout(Some(Duration::from_secs(5))));
  VREL_TRY(client.write_all(Str("hello, server\n").as_bytes()));
  String reply;
  VREL_TRY(client.read_to_string(reply));   // to the end: the server closes after answering
  println<"reply: {:?}">(reply);
  VREL_TRY(std::move(server).join().unwrap());
  // end-example: tcp

  // begin-example: udp
  net::UdpSocket a = VREL_TRY(net::UdpSocket::bind("127.0.0.1:0"));
  net::UdpSocket b = VREL_TRY(net::UdpSocket::bind("127.0.0.1:0"));
  VREL_TRY(b.set_read_timeout(Some(Duration::from_secs(5))));
  net::SocketAddr b_addr = VREL_TRY(b.local_addr());
  VREL_TRY(a.send_to(Str("ping").as_bytes(), b_addr));
  u8 buf[64];
  auto [n, from] = VREL_TRY(b.recv_from(SliceMut<u8>(buf)));
  println<"{} bytes {:?} from a: {}">(n, str::from_utf8(Slice<u8>(buf, n)), from == VREL_TRY(a.local_addr()));
  // end-example: udp
  return Ok();
}

int run() {
  io::Result<Unit> r = run_net();
  if (r.is_err()) {
    eprintln<"error: {}">(r.unwrap_err());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
