// runner: runs several commands at once, collects what each writes, and prints a table of how
// each ended and how long it took.
//
//   runner PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
//
// Commands are separated by "--". Each runs on a thread of its own, with its standard output
// and error piped and collected, and its standard input on "/dev/null". The table lists, per
// command: its number, how it ended ("exit code: 0", "signal: 9", or the error that kept it
// from starting), the wall-clock time from start to end, the bytes it wrote to each stream,
// the first line of its standard output, and the command itself. Every command's standard
// error follows the table. The exit code is 0 when every command succeeded, 1 otherwise.
#include "vrel/vrel.h"

namespace {

using namespace vrel;

struct Outcome {
  String how;  // "exit code: 0", "signal: 9", or the reason it did not start
  bool success = false;
  time::Duration took;
  process::Output output{process::ExitStatus::from_raw(0), Vec<u8>(), Vec<u8>()};  // empty unless it ran
};

Outcome run_one(process::Command cmd) {
  Outcome o;
  time::Instant start = time::Instant::now();
  io::Result<process::Output> out = cmd.output();
  o.took = start.elapsed();
  if (out.is_err()) {
    o.how = format<"{}">(out.unwrap_err_unchecked());
    return o;
  }
  o.output = std::move(out).unwrap();
  o.success = o.output.status.success();
  o.how = format<"{}">(o.output.status);
  return o;
}

// The first line of `bytes`, lossily decoded, shortened to at most `max` characters.
String first_line(Slice<u8> bytes, usize max) {
  Cow<Str> text = String::from_utf8_lossy(bytes);
  Str line = text.as_ref().lines().next().unwrap_or(Str(""));
  String shown;
  usize n = 0;
  for (char32_t c : line.chars()) {
    if (n++ == max) {
      shown.push_str("…");
      break;
    }
    shown.push(c);
  }
  return shown;
}

int run() {
  env::ArgsOs args = env::args_os();
  args.next();  // the program's own name
  Vec<Vec<OsString>> commands;
  commands.push(Vec<OsString>());
  while (Option<OsString> a = args.next()) {
    if (a->as_os_str() == OsStr("--")) commands.push(Vec<OsString>());
    else commands.last_mut()->push(std::move(*a));
  }
  for (const Vec<OsString>& c : commands) {
    if (c.is_empty()) {
      eprintln<"usage: runner PROGRAM [ARG...] [-- PROGRAM [ARG...]]...">();
      return 2;
    }
  }

  // One thread per command, each waiting for its own child, so each timing is its own.
  Vec<String> shown;
  Vec<thread::JoinHandle<Outcome>> running;
  for (const Vec<OsString>& c : commands) {
    process::Command cmd(c[0].as_os_str());
    for (usize i = 1; i < c.len(); ++i) cmd.arg(c[i].as_os_str());
    shown.push(format<"{:?}">(cmd));
    running.push(thread::spawn([cmd = std::move(cmd)]() mutable { return run_one(std::move(cmd)); }));
  }

  Vec<Outcome> done;
  for (thread::JoinHandle<Outcome>& h : running) done.push(std::move(h).join().unwrap());

  println<"{:>2}  {:<22} {:>10} {:>6} {:>6}  {:<24}  {}">("#", "status", "time", "out", "err", "first line", "command");
  usize failed = 0;
  for (usize i = 0; i < done.len(); ++i) {
    const Outcome& o = done[i];
    if (!o.success) ++failed;
    // (A duration's Debug form ignores width, so it is rendered first and then aligned.)
    println<"{:>2}  {:<22} {:>10} {:>6} {:>6}  {:<24}  {}">(i + 1, o.how, format<"{:.1?}">(o.took), o.output.stdout.len(),
                                                           o.output.stderr.len(), first_line(o.output.stdout, 24),
                                                           shown[i]);
  }
  for (usize i = 0; i < done.len(); ++i) {
    if (done[i].output.stderr.is_empty()) continue;
    println<"\n--- standard error of #{} ---\n{}">(i + 1, String::from_utf8_lossy(done[i].output.stderr).as_ref().trim_end());
  }
  println<"\n{} of {} commands succeeded">(done.len() - failed, done.len());
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return rt::start(argc, argv, run); }
