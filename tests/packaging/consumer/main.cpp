// A program of a project that uses vrel from outside its tree: counts words with the hash map,
// sums on a second thread, and prints through the format front to standard output.
#include "vrel/vrel.h"

#include <unistd.h>

namespace {

struct Stdout final : vrel::fmt::Write {
  vrel::fmt::Result write_str(vrel::Str s) override {
    const char* p = s.data();
    vrel::usize n = s.len();
    while (n > 0) {
      ssize_t w = ::write(1, p, n);
      if (w <= 0) return vrel::Err(vrel::fmt::Error{});
      p += w;
      n -= static_cast<vrel::usize>(w);
    }
    return vrel::Ok();
  }
};

int run() {
  using namespace vrel;
  collections::HashMap<String, u64> counts;
  const Str words[] = {"to", "be", "or", "not", "to", "be"};
  for (Str w : words) counts.entry(String::from(w)).or_insert(0) += 1;

  thread::JoinHandle<u64> h = thread::spawn([] {
    u64 sum = 0;
    for (u64 i = 1; i <= 100; ++i) sum += i;
    return sum;
  });
  const u64 sum = std::move(h).join().unwrap();

  Stdout out;
  (void)fmt::write<"to={} be={} or={} words={} sum={:>6}\n">(out, *counts.get("to"), *counts.get("be"),
                                                              *counts.get("or"), counts.len(), sum);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
