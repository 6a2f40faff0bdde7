// The numbers guide's examples: parsing, checked conversion, and rendering integers and floats.
#include "vrel/vrel.h"

int run() {
  using namespace vrel;
  // begin-example: parse
  // Parsing returns a Result: the value, or why the text is not one.
  Result<i32, num::ParseIntError> n = Str("-42").parse<i32>();
  println<"{:?} {:?}">(n, Str("300").parse<u8>());
  println<"{:?} {:?}">(Str("").parse<u32>(), Str("4x").parse<u32>());
  if (Result<u8, num::ParseIntError> r = Str("256").parse<u8>(); r.is_err())
    println<"256 as u8: {}">(r.unwrap_err());
  println<"{:?} {:?}">(num::from_str_radix<u32>("ff", 16), num::from_str_radix<i64>("-zz", 36));
  println<"{:?} {:?} {:?}">(Str("2.5e-3").parse<double>(), Str("-inf").parse<float>(), Str("true").parse<bool>());
  // end-example: parse

  // begin-example: convert
  // Conversions between integer types are checked: the value fits, or it is an error.
  println<"{:?} {:?}">(num::try_from<u8>(200), num::try_from<u8>(300));
  Option<num::NonZeroU32> some = num::NonZeroU32::new_(5), none = num::NonZeroU32::new_(0);
  println<"{:?} {:?}">(some, none);
  println<"u64 max {}, i128 min {}">(num::IntInfo<u64>::MAX, num::IntInfo<i128>::MIN);
  // end-example: convert

  // begin-example: render
  // Floats print as the shortest text that reads back as the same value.
  println<"{} {} {} {:?}">(0.1 + 0.2, 1e21, 1.0 / 3.0, 1.0);
  println<"{:.2} {:.0} {:e} {:E}">(2.675, 0.5, 123456.0, 0.00042);
  println<"{} {} {:?}">(0.0 / 0.0, -1.0 / 0.0, -0.0);
  println<"{:#x} {:#o} {:#b} {:08.3}">(48879, 8, 10, -1.5);
  // end-example: render
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
