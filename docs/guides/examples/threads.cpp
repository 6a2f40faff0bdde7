// The threads-and-channels guide's examples: spawning and joining, scoped threads borrowing
// data, shared state behind a lock, and message channels.
#include "vrel/vrel.h"

using namespace vrel;

int run() {
  // begin-example: spawn
  // A thread runs a closure that owns what it uses; `join` hands back its result.
  thread::JoinHandle<u64> h = thread::spawn([] {
    u64 sum = 0;
    for (u64 i = 1; i <= 1000; ++i) sum += i;
    return sum;
  });
  println<"sum: {:?}">(std::move(h).join());

  thread::JoinHandle<int> named =
      thread::Builder::new_().name(String::from("worker")).spawn([] { return 7; }).unwrap();
  String name = String::from(named.thread().name().unwrap());
  println<"{} answered {:?}">(name, std::move(named).join());
  // end-example: spawn

  // begin-example: scope
  // Scoped threads may borrow from the caller: the scope waits for all of them.
  Vec<u32> data = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5};
  u32 left = 0, right = 0;
  const usize half = data.len() / 2;
  thread::scope([&](const thread::Scope& s) {
    s.spawn([&] { for (usize i = 0; i < half; ++i) left += data[i]; });
    s.spawn([&] { for (usize i = half; i < data.len(); ++i) right += data[i]; });
  });
  println<"{} + {} = {}">(left, right, left + right);
  // end-example: scope

  // begin-example: mutex
  // Shared, changing state: a lock, shared between threads by counted reference.
  Arc<sync::Mutex<Vec<u32>>> log = Arc<sync::Mutex<Vec<u32>>>::make();
  Vec<thread::JoinHandle<Unit>> workers;
  for (u32 id = 0; id < 4; ++id) {
    workers.push(thread::spawn([log, id] {
      log->lock().unwrap()->push(id * 10);
      return Unit();
    }));
  }
  for (thread::JoinHandle<Unit>& w : workers) std::move(w).join().unwrap();
  Vec<u32> seen = log->lock().unwrap()->clone();
  slice::sort(seen);   // the threads ran in any order
  println<"{:?}">(seen);
  // end-example: mutex

  // begin-example: channel
  // Channels: many senders, one receiver; the loop ends when every sender is gone.
  auto [tx, rx] = sync::mpsc::channel<String>();
  for (u32 id = 1; id <= 3; ++id) {
    thread::spawn([tx = tx, id] {   // each thread its own sender
      for (u32 n = 0; n < 2; ++n) (void)tx.send(format<"worker {} item {}">(id, n));
    });
  }
  { auto last = std::move(tx); }   // drop this thread's sender too
  Vec<String> got;
  for (String msg : rx) got.push(std::move(msg));
  slice::sort(got);
  println<"{} messages, first {:?}, last {:?}">(got.len(), got.first(), got.last());

  // A bounded channel makes a fast sender wait for the receiver.
  auto [stx, srx] = sync::mpsc::sync_channel<u32>(1);
  thread::JoinHandle<Unit> producer = thread::spawn([stx = std::move(stx)] {
    for (u32 i = 1; i <= 5; ++i) (void)stx.send(i * i);
    return Unit();
  });
  u32 total = 0;
  for (u32 v : srx) total += v;
  std::move(producer).join().unwrap();
  println<"squares add up to {}">(total);
  // end-example: channel
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
