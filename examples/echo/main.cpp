// echo: a TCP echo server with one thread per connection, and its client.
//
//   echo serve [ADDR] [--connections N]   listen on ADDR (default 127.0.0.1:0), echo lines back
//   echo send ADDR LINE...                send each LINE, print what comes back
//
// The server's first line of output is "listening on ADDR" with the port it was given, so a
// caller that asked for port 0 can read it there. Each connection gets a thread that echoes
// every line it reads; when the peer closes, the thread sends a report through a channel to a
// logger thread, which prints it. With `--connections N` the server stops after its N-th
// connection has finished and prints a summary. Idle connections are dropped after ten
// seconds, so nothing waits forever.
#include "vrel/vrel.h"

namespace {

using namespace vrel;
using time::Duration;

constexpr Duration IDLE_LIMIT = Duration::from_secs(10);

// What a connection's thread tells the logger when it is done.
struct Report {
  u64 id;
  net::SocketAddr peer;
  u64 lines;
  u64 bytes;
  String error;  // empty when the connection ended cleanly
};

struct Totals {
  u64 lines = 0, bytes = 0;
};

// Echoes each line read from `stream` back to it, until the peer closes its side.
io::Result<Totals> echo_lines(net::TcpStream stream) {
  VREL_TRY(stream.set_read_timeout(Some(IDLE_LIMIT)));
  net::TcpStream out = VREL_TRY(stream.try_clone());
  io::BufReader in(std::move(stream));
  Totals t;
  String line;
  while (usize n = VREL_TRY(in.read_line(line))) {
    VREL_TRY(out.write_all(line.as_bytes()));
    t.lines += 1;
    t.bytes += n;
    line.clear();
  }
  return Ok(t);
}

// Serves until `max_connections` connections have come and gone (0: no limit).
int serve(Str addr, u64 max_connections) {
  io::Result<net::TcpListener> bound = net::TcpListener::bind(addr);
  if (bound.is_err()) {
    eprintln<"echo: cannot listen on {}: {}">(addr, bound.unwrap_err_unchecked());
    return 1;
  }
  net::TcpListener listener = std::move(bound).unwrap();
  println<"listening on {}">(listener.local_addr().unwrap());

  auto [tx, rx] = sync::mpsc::channel<Report>();
  // The logger prints the reports as the connections finish and adds them up.
  auto logger = thread::spawn([rx = std::move(rx)] {
    Totals all;
    u64 connections = 0;
    for (Report r : rx) {
      if (r.error.is_empty()) println<"#{} {}: {} lines, {} bytes">(r.id, r.peer, r.lines, r.bytes);
      else println<"#{} {}: {} lines, {} bytes, then {}">(r.id, r.peer, r.lines, r.bytes, r.error);
      connections += 1;
      all.lines += r.lines;
      all.bytes += r.bytes;
    }
    println<"served {} connections: {} lines, {} bytes">(connections, all.lines, all.bytes);
  });

  Vec<thread::JoinHandle<Unit>> workers;
  for (u64 id = 1; max_connections == 0 || id <= max_connections; ++id) {
    io::Result<std::pair<net::TcpStream, net::SocketAddr>> accepted = listener.accept();
    if (accepted.is_err()) {
      eprintln<"echo: accept failed: {}">(accepted.unwrap_err_unchecked());
      continue;
    }
    auto [stream, peer] = std::move(accepted).unwrap();
    workers.push(thread::spawn([tx = tx, id, peer = peer, stream = std::move(stream)]() mutable {
      Report r{id, peer, 0, 0, String()};
      io::Result<Totals> done = echo_lines(std::move(stream));
      if (done.is_ok()) {
        r.lines = done.unwrap().lines;
        r.bytes = done.unwrap().bytes;
      } else {
        r.error = format<"{}">(done.unwrap_err_unchecked());
      }
      (void)tx.send(std::move(r));
      return Unit();
    }));
  }
  for (thread::JoinHandle<Unit>& w : workers) (void)std::move(w).join();
  { auto last = std::move(tx); }  // the last sender goes: the logger's loop ends
  (void)std::move(logger).join();
  return 0;
}

io::Result<Unit> send_lines(Str addr, Slice<String> lines) {
  net::TcpStream stream = VREL_TRY(net::TcpStream::connect(addr));
  VREL_TRY(stream.set_read_timeout(Some(IDLE_LIMIT)));
  io::BufReader in(VREL_TRY(stream.try_clone()));
  String reply;
  for (const String& line : lines) {
    String request = format<"{}\n">(line);
    VREL_TRY(stream.write_all(request.as_bytes()));
    reply.clear();
    VREL_TRY(in.read_line(reply));
    println<"{}">(reply.as_str().trim_end_matches(U'\n'));
  }
  // Closing our side ends the server's loop; it then closes too.
  VREL_TRY(stream.shutdown(net::Shutdown::Write));
  reply.clear();
  if (VREL_TRY(in.read_line(reply)) != 0) return Err(io::Error::new_(io::ErrorKind::InvalidData, "reply after the end"));
  return Ok();
}

int usage() {
  eprintln<"usage: echo serve [ADDR] [--connections N]\n       echo send ADDR LINE...">();
  return 2;
}

int run() {
  Vec<String> args;
  for (String a : env::args()) args.push(std::move(a));
  if (args.len() >= 2 && args[1] == "serve") {
    Str addr = "127.0.0.1:0";
    u64 max = 0;
    for (usize i = 2; i < args.len(); ++i) {
      if (args[i] == "--connections" && i + 1 < args.len()) {
        Result<u64, num::ParseIntError> n = args[++i].as_str().parse<u64>();
        if (n.is_err()) return usage();
        max = n.unwrap();
      } else {
        addr = args[i].as_str();
      }
    }
    return serve(addr, max);
  }
  if (args.len() >= 3 && args[1] == "send") {
    io::Result<Unit> r = send_lines(args[2].as_str(), args.as_slice().slice_unchecked(3, args.len()));
    if (r.is_err()) {
      eprintln<"echo: {}: {}">(args[2], r.unwrap_err_unchecked());
      return 1;
    }
    return 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) { return rt::start(argc, argv, run); }
