// A short tour of what the library can do so far.
#include "vrel/vrel.h"

#include <unistd.h>

namespace {

// Standard output as a text sink.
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

struct Point {
  int x, y;
};

}  // namespace

template <>
struct vrel::fmt::Debug<Point> {
  static vrel::fmt::Result fmt(const Point& p, vrel::fmt::Formatter& f) {
    return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
  }
};

int tour() {
  using namespace vrel;
  Stdout out;

  (void)fmt::write<"vrel tour\n=========\n\n">(out);

  struct Row {
    Str name;
    u64 count;
    bool ok;
  };
  const Row rows[] = {{"alpha", 1, true}, {"beta", 22, false}, {"gamma", 333, true}, {"δέλτα", 4444, true}};

  (void)fmt::write<"{:<8}|{:>8}|{:^7}\n">(out, "name", "count", "ok");
  (void)fmt::write<"{:-<8}+{:->8}+{:-^7}\n">(out, "", "", "");
  for (const Row& r : rows) (void)fmt::write<"{:<8}|{:>8}|{:^7}\n">(out, r.name, r.count, r.ok);

  (void)fmt::write<"\nzero padding: {:+06}  fill: {:*^9}  precision: {:.3}\n">(out, 42, "mid", "truncate");
  Point p{3, -4};
  (void)fmt::write<"debug: {:?}\npretty:\n{:#?}\n">(out, p, p);
  Option<int> some = Some(5);
  Option<int> none = None;
  (void)fmt::write<"options: {:?} {:?}\n">(out, some, none);

  // The heap: growable arrays and owned text.
  Vec<u64> squares;
  for (u64 i = 1; i <= 8; ++i) squares.push(i * i);
  String line = format<"{} squares: {:?}">(squares.len(), squares);
  (void)fmt::write<"\n{}\n">(out, line);
  String word = String::from("straße ");
  word.push_str(Str("Σ"));
  (void)fmt::write<"text {:?} has {} bytes; repeated: {}\n">(out, word, word.len(), str::repeat("ab", 3));

  // Numbers in every radix, parsing with precise errors.
  (void)fmt::write<"\n255 = {:#x} = {:#o} = {:#010b} = {:e}; min i128 = {}\n">(out, 255, 255, 255, 255,
                                                                             i128(u128(1) << 127));
  (void)fmt::write<"parse: {:?} {:?} {:?}\n">(out, Str("-42").parse<i32>(), Str("300").parse<u8>(),
                                              num::from_str_radix<u32>("zz", 36));

  // An ordered map and sorting.
  collections::BTreeMap<Str, u32> words;
  for (Str w : {Str("pear"), Str("apple"), Str("fig"), Str("apple")}) {
    if (Option<u32&> n = words.get_mut(w)) *n += 1;
    else words.insert(w, 1);
  }
  Vec<i64> nums = {5, -3, 9, 0, -3, 12};
  slice::sort(nums);
  (void)fmt::write<"map: {:?}\nsorted: {:?}\n">(out, words, nums);

  // Durations render in the unit that fits.
  (void)fmt::write<"durations: {:?} {:?} {:.1?}\n">(out, time::Duration::from_millis(1500),
                                                  time::Duration::from_micros(42), time::Duration::new_(0, 999'960'000));

  // Characters and escapes.
  (void)fmt::write<"escaped: {:?} {:?} {}\n">(out, Str("tab\there \"quoted\""), U'\u0301',
                                                char_::is_alphabetic(U'é'));

  // Panics unwind, run destructors and can be caught; the hook's report goes to standard error.
  Result<int, AnyBox> caught = panic::catch_unwind([&] {
    Vec<int> v = {1, 2, 3};
    return v[7];
  });
  const String* msg = caught.is_err() ? caught.unwrap_err_unchecked().downcast_ref<String>() : nullptr;
  (void)fmt::write<"\ncaught a panic: {}\nrunning on thread {:?}\n">(out, msg ? msg->as_str() : Str("?"),
                                                                    thread::current().name());
  return 0;
}

// The program starts through the runtime: standard descriptors, signals, the main thread's
// identity and a panic boundary around `tour`.
int main(int argc, char** argv) { return vrel::rt::start(argc, argv, tour); }
