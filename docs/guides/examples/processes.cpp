// The processes guide's examples: running a program to its end, feeding a child through a pipe,
// and how a child ended.
#include "vrel/vrel.h"

using namespace vrel;

io::Result<Unit> run_processes() {
  // begin-example: output
  // `output` runs the program to its end and collects both of its output streams.
  process::Output o = VREL_TRY(process::Command("/bin/sh")
                                   .arg("-c")
                                   .arg("echo \"hello $WHO\"; echo warning >&2; exit 3")
                                   .env("WHO", "child")
                                   .output());
  println<"{} | success {} | code {:?}">(o.status, o.status.success(), o.status.code());
  println<"out {:?} | err {:?}">(String::from_utf8_lossy(o.stdout.as_slice()).as_ref(),
                                 String::from_utf8_lossy(o.stderr.as_slice()).as_ref());
  // end-example: output

  // begin-example: status
  // `status` lets the child share this process's streams and only waits for it.
  process::ExitStatus s = VREL_TRY(process::Command("/bin/echo").args({"from", "echo"}).status());
  println<"echo: {}">(s);
  process::ExitStatus killed = VREL_TRY(process::Command("/bin/sh").args({"-c", "kill -9 $$"}).status());
  println<"{} (signal {:?})">(killed, killed.signal());
  io::Result<process::Child> none = process::Command("no-such-program-here").spawn();
  println<"spawn: {:?}">(none.unwrap_err().kind());
  // end-example: status

  // begin-example: pipes
  // Pipes both ways: write the child's input, then read all it wrote.
  process::Child sort = VREL_TRY(process::Command("/usr/bin/sort")
                                     .stdin(process::Stdio::piped())
                                     .stdout(process::Stdio::piped())
                                     .spawn());
  VREL_TRY(sort.stdin->write_all(Str("pear\napple\nfig\n").as_bytes()));
  sort.stdin = None;  // closing our end tells the child its input is done
  process::Output sorted = VREL_TRY(std::move(sort).wait_with_output());
  print<"{}">(String::from_utf8_lossy(sorted.stdout.as_slice()).as_ref());
  // end-example: pipes
  return Ok();
}

int run() {
  io::Result<Unit> r = run_processes();
  if (r.is_err()) {
    eprintln<"error: {}">(r.unwrap_err());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
