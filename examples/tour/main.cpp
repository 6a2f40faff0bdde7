// A short tour of what the library can do so far, printed through the print front.
#include "vrel/vrel.h"

namespace {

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
  println<"vrel tour\n=========\n">();

  struct Row {
    Str name;
    u64 count;
    bool ok;
  };
  const Row rows[] = {{"alpha", 1, true}, {"beta", 22, false}, {"gamma", 333, true}, {"δέλτα", 4444, true}};

  println<"{:<8}|{:>8}|{:^7}">("name", "count", "ok");
  println<"{:-<8}+{:->8}+{:-^7}">("", "", "");
  for (const Row& r : rows) println<"{:<8}|{:>8}|{:^7}">(r.name, r.count, r.ok);

  println<"\nzero padding: {:+06}  fill: {:*^9}  precision: {:.3}">(42, "mid", "truncate");
  Point p{3, -4};
  println<"debug: {:?}\npretty:\n{:#?}">(p, p);
  Option<int> some = Some(5);
  Option<int> none = None;
  println<"options: {:?} {:?}">(some, none);

  // The heap: growable arrays and owned text.
  Vec<u64> squares;
  for (u64 i = 1; i <= 8; ++i) squares.push(i * i);
  String line = format<"{} squares: {:?}">(squares.len(), squares);
  println<"\n{}">(line);
  String word = String::from("straße ");
  word.push_str(Str("Σ"));
  println<"text {:?} has {} bytes; repeated: {}">(word, word.len(), str::repeat("ab", 3));

  // Numbers in every radix, parsing with precise errors.
  println<"\n255 = {:#x} = {:#o} = {:#010b} = {:e}; min i128 = {}">(255, 255, 255, 255, i128(u128(1) << 127));
  println<"parse: {:?} {:?} {:?}">(Str("-42").parse<i32>(), Str("300").parse<u8>(),
                                   num::from_str_radix<u32>("zz", 36));

  // An ordered map and sorting.
  collections::BTreeMap<Str, u32> words;
  for (Str w : {Str("pear"), Str("apple"), Str("fig"), Str("apple")}) {
    if (Option<u32&> n = words.get_mut(w)) *n += 1;
    else words.insert(w, 1);
  }
  Vec<i64> nums = {5, -3, 9, 0, -3, 12};
  slice::sort(nums);
  println<"map: {:?}\nsorted: {:?}">(words, nums);

  // Durations render in the unit that fits.
  println<"durations: {:?} {:?} {:.1?}">(time::Duration::from_millis(1500), time::Duration::from_micros(42),
                                         time::Duration::new_(0, 999'960'000));

  // Characters and escapes.
  println<"escaped: {:?} {:?} {}">(Str("tab\there \"quoted\""), U'\u0301', char_::is_alphabetic(U'é'));

  // Panics unwind, run destructors and can be caught; the hook's report goes to standard error.
  Result<int, AnyBox> caught = panic::catch_unwind([&] {
    Vec<int> v = {1, 2, 3};
    return v[7];
  });
  const String* msg = caught.is_err() ? caught.unwrap_err_unchecked().downcast_ref<String>() : nullptr;
  println<"\ncaught a panic: {}\nrunning on thread {:?}">(msg ? msg->as_str() : Str("?"), thread::current().name());

  // Standard error, and a look at a value on the way: position, expression and pretty form.
  eprintln<"\n(this line went to standard error)">();
  const i64 total = VREL_DBG(nums[0] + nums[5]);
  println<"total: {}">(total);
  return 0;
}

// The program starts through the runtime: standard descriptors, signals, the main thread's
// identity and a panic boundary around `tour`.
int main(int argc, char** argv) { return vrel::rt::start(argc, argv, tour); }
