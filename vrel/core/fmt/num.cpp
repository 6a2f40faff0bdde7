#include "vrel/core/fmt/num.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel::fmt {

namespace {
Result fmt_decimal(u128 n, bool nonneg, Formatter& f) {
  char buf[40];
  usize pos = sizeof(buf);
  do {
    buf[--pos] = static_cast<char>('0' + static_cast<unsigned>(n % 10));
    n /= 10;
  } while (n != 0);
  return f.pad_integral(nonneg, "", Str::from_raw_parts(buf + pos, sizeof(buf) - pos));
}

template <class T>
Result fmt_int(T v, Formatter& f) {
  if constexpr (static_cast<T>(-1) < T(0)) {
    bool nonneg = v >= 0;
    u128 mag = nonneg ? static_cast<u128>(v) : u128(0) - static_cast<u128>(static_cast<i128>(v));
    return fmt_decimal(mag, nonneg, f);
  } else {
    return fmt_decimal(static_cast<u128>(v), true, f);
  }
}
}  // namespace

#define VREL_FMT_INT_DEF(T)                                                  \
  Result Display<T>::fmt(const T& v, Formatter& f) { return fmt_int(v, f); } \
  Result Debug<T>::fmt(const T& v, Formatter& f) { return fmt_int(v, f); }

VREL_FMT_INT_DEF(signed char)
VREL_FMT_INT_DEF(short)
VREL_FMT_INT_DEF(int)
VREL_FMT_INT_DEF(long)
VREL_FMT_INT_DEF(long long)
VREL_FMT_INT_DEF(unsigned char)
VREL_FMT_INT_DEF(unsigned short)
VREL_FMT_INT_DEF(unsigned int)
VREL_FMT_INT_DEF(unsigned long)
VREL_FMT_INT_DEF(unsigned long long)
VREL_FMT_INT_DEF(__int128)
VREL_FMT_INT_DEF(unsigned __int128)

}  // namespace vrel::fmt
