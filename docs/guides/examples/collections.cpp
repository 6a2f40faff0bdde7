// The collections guide's examples: growable arrays, sorting, the hash map and set, the ordered map.
#include "vrel/vrel.h"

int run() {
  using namespace vrel;
  // begin-example: vec
  Vec<i32> v = {5, -3, 9, 0, -3, 12};
  v.push(7);
  v.insert(0, 100);
  println<"{:?} len {} first {:?}">(v, v.len(), v.first());
  v.retain([](const i32& x) { return x >= 0; });
  slice::sort(v);
  Option<i32> largest = v.pop();
  println<"{:?} popped {:?}">(v, largest);
  println<"9 at {:?}, 8 would go at {:?}">(slice::binary_search(v, 9), slice::binary_search(v, 8));
  // end-example: vec

  // begin-example: sort
  struct City {
    Str name;
    u32 people;
  };
  Vec<City> cities = {{"Lyon", 522}, {"Oslo", 709}, {"Bern", 134}, {"Graz", 291}};
  slice::sort_by_key(cities, [](const City& c) { return c.people; });
  for (const City& c : cities) print<"{} ">(c.name);
  slice::sort_by(cities, [](const City& a, const City& b) { return a.name <=> b.name; });
  println<"| first by name: {}">(cities[0].name);
  // end-example: sort

  // begin-example: hash
  collections::HashMap<String, u32> stock;
  stock.insert(String::from("apple"), 3);
  for (Str fruit : {Str("pear"), Str("apple"), Str("pear")}) stock.entry(String::from(fruit)).or_insert(0) += 1;
  println<"apple {:?}, pear {:?}, plum {:?}">(stock.get("apple"), stock.get("pear"), stock.get("plum"));
  Option<u32> apples = stock.remove("apple");
  println<"removed {:?}, {} left">(apples, stock.len());

  collections::HashSet<i32> seen;
  for (i32 x : {3, 1, 3, 2, 1}) {
    if (!seen.insert(x)) println<"{} again">(x);
  }
  // end-example: hash

  // begin-example: btree
  // The ordered map walks its keys in order, and finds ranges of them.
  collections::BTreeMap<u32, Str> events;
  events.insert(1990, "web");
  events.insert(1969, "moon");
  events.insert(2007, "phone");
  events.insert(1983, "tcp/ip");
  println<"{:?}">(events);
  using Year = collections::Bound<u32>;
  for (auto [year, what] : events.range(Year::included(1980), Year::excluded(2000))) print<"{}:{} ">(year, what);
  if (auto first = events.first_key_value()) {
    auto [year, what] = *first;
    println<"| earliest: {} in {}">(what, year);
  }
  // end-example: btree
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
