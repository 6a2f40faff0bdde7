// The formatting guide's examples: format strings, options, and formatting a type of one's own.
#include "vrel/vrel.h"

// begin-example: display
struct Money {
  vrel::i64 cents;
};

// `{}` asks for `Display`: the text a user reads.
template <>
struct vrel::fmt::Display<Money> {
  static vrel::fmt::Result fmt(const Money& m, vrel::fmt::Formatter& f) {
    const vrel::i64 abs = m.cents < 0 ? -m.cents : m.cents;
    return vrel::fmt::write<"{}${}.{:02}">(f, m.cents < 0 ? vrel::Str("-") : vrel::Str(""), abs / 100, abs % 100);
  }
};

// `{:?}` asks for `Debug`: the text a programmer reads; the builders lay out records.
template <>
struct vrel::fmt::Debug<Money> {
  static vrel::fmt::Result fmt(const Money& m, vrel::fmt::Formatter& f) {
    return f.debug_struct("Money").field("cents", m.cents).finish();
  }
};
// end-example: display

int run() {
  using namespace vrel;
  // begin-example: basics
  println<"Hello, {}! {} + {} = {}">("world", 2, 3, 2 + 3);
  println<"{0} {1} {0}">("ping", "pong");  // by position
  println<"[{:<6}] [{:^6}] [{:>6}] [{:*^7}]">("ab", "ab", "ab", "ab");
  println<"[{:+}] [{:05}] [{:#x}] [{:#b}] [{:o}] [{:e}]">(7, -42, 255, 5, 8, 1500.0);
  println<"[{:.3}] [{:8.2}] [{:.*}]">(3.14159, 2.5, usize{1}, 0.25);  // `.*`: precision, then value
  println<"{:?} {:?} {:?}">("quoted\n", U'é', Vec<i32>{1, 2});
  String s = format<"{}-{}">("made", "once");            // into a new String
  format_to<", then {}">(s, "appended");                 // onto an existing one
  println<"{}">(s);
  // end-example: basics

  // begin-example: use
  Money price{-1250};
  println<"{} | {:?}">(price, price);
  println<"{:#?}">(Vec<Money>{{5}, {99}});
  // end-example: use
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
