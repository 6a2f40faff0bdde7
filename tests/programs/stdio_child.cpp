// The standard streams and the print front in a started program (argv[1] picks the case).
// What each case prints is checked by tests/system/io/stdio_process_test.cpp; failed checks
// inside a case are reported as "FAIL <what>" on standard error.
#include "vrel/alloc/string.h"
#include "vrel/alloc/sync/arc.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/io/capture.h"
#include "vrel/system/io/print.h"
#include "vrel/system/io/stdio.h"
#include "vrel/system/panic/panic.h"
#include "vrel/system/process/process.h"
#include "vrel/system/rt/rt.h"
#include "vrel/system/sys_common/at_exit.h"
#include "vrel/system/thread/spawn.h"
#include "vrel/system/thread/sleep.h"
#include "vrel/system/thread/thread.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace vrel;

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::string line = std::string("FAIL ") + what + "\n";
  (void)!::write(2, line.data(), line.size());
}

// Prints a line of its own while it is being formatted.
struct PrintsWhileShown {};

}  // namespace

template <>
struct vrel::fmt::Display<PrintsWhileShown> {
  static fmt::Result fmt(const PrintsWhileShown&, fmt::Formatter& f) {
    println<"inner">();
    return f.write_str("shown");
  }
};

namespace {

// Descriptor 0 becomes a pipe holding `text`, already closed for writing.
void stdin_from(const char* text) {
  int p[2];
  check(::pipe(p) == 0, "pipe");
  check(::write(p[1], text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text)), "fill pipe");
  ::close(p[1]);
  ::dup2(p[0], 0);
  ::close(p[0]);
}

std::string contents(const io::LocalStream& s) {
  auto g = sync::ignore_poison((*s).lock());
  return std::string(reinterpret_cast<const char*>(g->as_ptr()), g->len());
}

int run(const std::string& mode) {
  if (mode == "closed") {
    // Descriptor 1 closed after start-up: every print succeeds without a trace.
    ::close(1);
    for (int i = 0; i < 3000; ++i) println<"line {} of the closed stream">(i);
    print<"a partial line">();
    check(io::stdout().flush().is_ok(), "flush of a closed stdout");
    eprintln<"closed: done">();
  } else if (mode == "broken") {
    // Descriptor 1 is a pipe nobody reads: the first complete line fails.
    println<"nobody reads this">();
    eprintln<"not reached">();
  } else if (mode == "partial_exit") {
    print<"no newline, then exit">();
    process::exit(3);
  } else if (mode == "partial_return") {
    print<"no newline, then return">();
  } else if (mode == "after_shutdown") {
    // Standard output was used before the shutdown; a hook that runs after its flush prints a
    // partial line and ends the process at once: the line is out already.
    print<"before|">();
    (void)sys_common::at_exit([] {
      print<"from a later hook|">();
      ::_exit(0);
    });
  } else if (mode == "first_use_after_shutdown") {
    // Standard output first used once every exit hook has run: unbuffered from the start.
    std::atexit([] {
      print<"first use at C exit">();
      ::_exit(0);
    });
  } else if (mode == "held_at_exit") {
    // Another thread holds the lock for good when main returns: the shutdown flush must not
    // wait for it (the alarm ends a process that hangs), and leaves its partial line alone.
    ::alarm(10);
    std::atomic<bool> locked{false};
    auto h = thread::spawn([&locked] {
      io::StdoutLock out = io::stdout().lock();
      (void)out.write_all(Str("held").as_bytes());
      locked.store(true);
      for (;;) thread::sleep_ms(1000);
    });
    while (!locked.load()) thread::yield_now();
    (void)h;
    return 4;
  } else if (mode == "threads") {
    // 8 threads x 10^4 whole lines through one line-buffered stream.
    Vec<thread::JoinHandle<Unit>> ts;
    for (u32 t = 0; t < 8; ++t)
      ts.push(thread::spawn([t] {
        for (u32 i = 0; i < 10000; ++i) println<"thread {} line {:05} ..............................">(t, i);
      }));
    for (auto& h : ts) check(std::move(h).join().is_ok(), "join");
  } else if (mode == "reentrant") {
    // A thread holding the lock prints: the lock is entered again, the texts keep their order.
    {
      io::StdoutLock out = io::stdout().lock();
      check(out.write_all(Str("a").as_bytes()).is_ok(), "write a");
      println<"b">();
      io::StdoutLock again = io::stdout().lock();
      check(again.write_all(Str("c\n").as_bytes()).is_ok(), "write c");
    }
    // A value that prints while formatted: its line goes between the pieces of the outer one.
    println<"outer {} end">(PrintsWhileShown{});
    eprintln<"to stderr {}">(PrintsWhileShown{});
  } else if (mode == "capture") {
    // Capture on one thread only; the others print to the real stream meanwhile.
    io::LocalStream buf = io::LocalStream::make();
    auto h = thread::spawn([&buf] {
      (void)io::set_output_capture(Some(buf.clone()));
      println<"captured {}">(1);
      eprintln<"captured {}">(2);
      // Printed while a captured print formats it: to the real stream.
      println<"captured {}">(PrintsWhileShown{});
      (void)io::set_output_capture(None);
    });
    println<"main thread">();
    check(std::move(h).join().is_ok(), "join");
    println<"after join">();
    const std::string got = "buffer=[" + contents(buf) + "]\n";
    (void)!::write(2, got.data(), got.size());
  } else if (mode == "stdin") {
    stdin_from("first\nsecond\r\nthird");
    String line;
    check(io::stdin().read_line(line).unwrap() == 6 && line.as_str() == Str("first\n"), "read_line");
    {
      io::StdinLock in = io::stdin().lock();
      Slice<u8> avail = in.fill_buf().unwrap();
      check(avail.len() == 13 && avail[0] == 's', "fill_buf holds the rest");
      in.consume(1);
    }
    usize n = 0;
    for (auto&& l : io::stdin().lines()) {
      String s = std::move(l).unwrap();
      println<"[{}]">(s);
      ++n;
    }
    check(n == 2, "two more lines");
    // A panic while the lock is held poisons it; standard input is entered all the same.
    io::LocalStream quiet = io::LocalStream::make();
    (void)io::set_output_capture(Some(quiet.clone()));
    auto r = panic::catch_unwind([] {
      io::StdinLock held = io::stdin().lock();
      VREL_PANIC("while reading");
    });
    (void)io::set_output_capture(None);
    check(r.is_err(), "the panic was caught");
    check(io::stdin().read_line(line).unwrap() == 0, "end of input, through a poisoned lock");
  } else if (mode == "stdin_closed") {
    ::close(0);
    String line;
    check(io::stdin().read_line(line).unwrap() == 0 && line.is_empty(), "closed stdin reads nothing");
    Vec<u8> all;
    check(io::stdin().read_to_end(all).unwrap() == 0, "read_to_end of a closed stdin");
  } else if (mode == "stderr") {
    // Standard error is unbuffered: a partial line is out before the process ends abruptly.
    eprint<"unbuffered">();
    ::_exit(0);
  } else if (mode == "dbg") {
    int x = 20;
    int& same = VREL_DBG(x);
    check(&same == &x, "an lvalue comes back as itself");
    const int sum = VREL_DBG(x + 1) * 2;
    check(sum == 42, "a value comes back");
    String moved = VREL_DBG(String::from("text"));
    check(moved.as_str() == Str("text"), "a temporary is moved out");
    Vec<i32> v = {1, 2};
    (void)VREL_DBG(v);
  } else {
    check(false, "unknown mode");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  return vrel::rt::start(argc, argv, [&mode] { return run(mode); });
}
