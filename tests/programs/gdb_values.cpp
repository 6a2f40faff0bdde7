// Values of the library's vocabulary types, for the debugger test: it stops this program in
// `inspect` and prints each of `main`'s locals by name. Built without optimization, so every
// local lives in memory at the stop.
#include "vrel/vrel.h"

#include <initializer_list>
#include <utility>

namespace {
struct Point {
  int x, y;
};
}  // namespace

// Where the debugger stops; taking every local's address keeps it used and in memory.
[[gnu::noinline]] void inspect(std::initializer_list<const void*> values) {
  for (const void* v : values) asm volatile("" : : "r"(v) : "memory");
}

int main() {
  using namespace vrel;
  using collections::BTreeMap;
  using collections::BTreeSet;
  using collections::HashMap;
  using collections::HashSet;
  using time::Duration;

  Str text = "hello";
  Str no_text;
  Str accented = "héllo wörld";
  Str escaped = "say \"hi\"\n";
  Str invalid = Str::from_raw_parts("a\xff" "z\xc3", 4);  // a stray byte, then a cut-off character
  String owned = String::from("owned text");
  String no_owned;
  BoxStr boxed_text = BoxStr::from("boxed");

  const u8 latin1[] = {'c', 'a', 'f', 0xE9};
  OsStr os_text = OsStr::from_bytes(Slice<u8>(latin1, 4));
  OsString os_owned = OsString::from(String::from("os owned"));
  BoxOsStr os_boxed = OsString::from(String::from("os boxed")).into_boxed_os_str();
  Path path = "/usr/lib/libvrel.so";
  PathBuf path_buf = PathBuf::from(String::from("/tmp"));
  path_buf.push(Path::from_bytes(Slice<u8>(latin1, 4)));
  BoxPath no_box_path;

  Vec<int> numbers = Vec<int>::with_capacity(8);
  numbers.push(1);
  numbers.push(2);
  numbers.push(3);
  Vec<int> no_numbers;
  Vec<String> words;
  words.push(String::from("a"));
  words.push(String::from("b"));
  Vec<Point> points;
  points.push(Point{1, 2});
  Slice<int> window(numbers.data() + 1, 2);

  int target = 9;
  Option<int> some_int = 5;
  Option<int> no_int;
  Option<String> some_text = String::from("inside");
  Option<int&> some_ref = SomeRefTo(target);
  Option<Vec<int>> some_vec = Vec<int>::from_slice(Slice<int>(numbers.data(), 2));

  Result<int, Str> ok_int = Ok(7);
  Result<int, Str> err_text = Err(Str("bad"));
  fmt::Result fmt_ok = Ok();
  fmt::Result fmt_err = Err(fmt::Error{});

  Box<int> boxed_int = Box<int>::make(42);
  Box<Point> boxed_point = Box<Point>::make(Point{3, 4});
  Box<int> moved_box = Box<int>::make(1);
  Box<int> taker = std::move(moved_box);

  Arc<String> shared = Arc<String>::make(String::from("shared"));
  Arc<String> shared_too = shared;
  Weak<String> observer = Arc<String>::downgrade(shared);
  Weak<int> orphan = [] {
    Arc<int> gone = Arc<int>::make(1);
    return Arc<int>::downgrade(gone);
  }();

  BTreeMap<int, Str> small_map;
  (void)small_map.insert(2, "two");
  (void)small_map.insert(1, "one");
  (void)small_map.insert(3, "three");
  BTreeMap<int, int> no_map;
  // Enough entries for a tree three levels deep; inserted out of order.
  BTreeMap<u32, u32> big_map;
  for (u32 i = 0; i < 300; ++i) (void)big_map.insert((i * 7) % 300, (i * 7) % 300 * 10);
  BTreeSet<int> small_set;
  small_set.insert(30);
  small_set.insert(10);
  small_set.insert(20);

  // Hash maps print in bucket order, which changes from run to run (the hash keys are random);
  // beside each, its keys in the map's own iteration order.
  HashMap<String, u32> word_map;
  (void)word_map.insert(String::from("one"), 1);
  (void)word_map.insert(String::from("two"), 2);
  (void)word_map.insert(String::from("three"), 3);
  Vec<Str> word_order;
  for (const String& k : word_map.keys()) word_order.push(k.as_str());
  // Several groups of buckets, and tombstones left by removals.
  HashMap<u32, u32> squares;
  for (u32 i = 0; i < 100; ++i) (void)squares.insert(i, i * i);
  for (u32 i = 0; i < 100; i += 3) (void)squares.remove(i);
  Vec<u32> squares_order;
  for (const u32& k : squares.keys()) squares_order.push(k);
  HashMap<int, int> no_hash_map;
  HashMap<int, int> emptied;  // allocated, then emptied
  (void)emptied.insert(1, 1);
  (void)emptied.remove(1);
  HashSet<int> small_hash_set;
  small_hash_set.insert(10);
  small_hash_set.insert(20);
  small_hash_set.insert(30);
  Vec<int> hash_set_order;
  for (const int& x : small_hash_set.iter()) hash_set_order.push(x);

  Duration seconds = Duration::new_(1, 500'000'000);
  Duration millis = Duration::new_(0, 1'500'000);
  Duration micros = Duration::new_(0, 1'500);
  Duration nanos = Duration::new_(0, 123);
  Duration zero;
  Duration minute = Duration::from_secs(61);
  Duration fine = Duration::new_(1, 1);

  // Words for the test to view as values of any of the types above: an unreadable address (16)
  // where a pointer belongs, and 5 where a length or a capacity does.
  const usize damaged[4] = {16, 5, 5, 5};
  // And lengths far beyond the memory behind real pointers.
  const usize long_text[2] = {reinterpret_cast<usize>(escaped.data()), usize{1} << 62};
  const usize long_vec[3] = {reinterpret_cast<usize>(numbers.data()), usize{1} << 62, usize{1} << 62};

  inspect({&damaged, &long_text, &long_vec, &text, &no_text, &accented, &escaped, &invalid, &owned, &no_owned, &boxed_text, &os_text, &os_owned, &os_boxed, &path, &path_buf, &no_box_path, &numbers, &no_numbers,
           &words, &points, &window, &some_int, &no_int, &some_text, &some_ref, &some_vec, &ok_int, &err_text,
           &fmt_ok, &fmt_err, &boxed_int, &boxed_point, &moved_box, &taker, &shared, &shared_too, &observer,
           &orphan, &small_map, &no_map, &big_map, &small_set, &word_map, &word_order, &squares, &squares_order,
           &no_hash_map, &emptied, &small_hash_set, &hash_set_order, &seconds, &millis, &micros, &nanos, &zero, &minute,
           &fine});
  return 0;
}
