#include "vrel/system/net/internal/render.h"

#include "vrel/core/macros.h"

namespace vrel::net_internal {

namespace {

// Each octet's decimal text, packed little end first, with its length in the top byte: one
// unaligned four-byte store writes it (the length byte lands past the text and is overwritten
// by whatever follows).
struct OctetTable {
  u32 entry[256];
};
constexpr OctetTable make_octet_table() noexcept {
  OctetTable t{};
  for (u32 v = 0; v < 256; ++v) {
    u32 packed = 0, len = 0;
    if (v >= 100) packed |= ('0' + v / 100) << (8 * len++);
    if (v >= 10) packed |= ('0' + v / 10 % 10) << (8 * len++);
    packed |= ('0' + v % 10) << (8 * len++);
    t.entry[v] = packed | (len << 24);
  }
  return t;
}
constexpr OctetTable OCTETS = make_octet_table();

VREL_INLINE char* put_octet(char* out, u8 v) noexcept {
  const u32 e = OCTETS.entry[v];
  __builtin_memcpy(out, &e, 4);
  return out + (e >> 24);
}

constexpr char HEX[] = "0123456789abcdef";

// Lower-case hexadecimal without leading zeros.
VREL_INLINE char* put_group(char* out, u16 v) noexcept {
  if (v < 0x10) {
    *out = HEX[v];
    return out + 1;
  }
  const int digits = (32 - __builtin_clz(v) + 3) / 4;
  for (int i = digits - 1; i >= 0; --i) *out++ = HEX[(v >> (4 * i)) & 0xf];
  return out;
}

VREL_INLINE char* put_groups(char* out, const u16* seg, usize from, usize to) noexcept {
  for (usize i = from; i < to; ++i) {
    if (i != from) *out++ = ':';
    out = put_group(out, seg[i]);
  }
  return out;
}

}  // namespace

usize write_ipv4(char* out, net::Ipv4Addr a) noexcept {
  const net::Array<u8, 4> o = a.octets();
  char* p = put_octet(out, o.items[0]);
  *p++ = '.';
  p = put_octet(p, o.items[1]);
  *p++ = '.';
  p = put_octet(p, o.items[2]);
  *p++ = '.';
  p = put_octet(p, o.items[3]);
  return static_cast<usize>(p - out);
}

usize write_ipv6(char* out, const net::Ipv6Addr& a) noexcept {
  u16 seg[8];
  for (usize i = 0; i < 8; ++i) seg[i] = a.segment(i);
  char* p = out;
  if (a.is_unspecified()) {
    __builtin_memcpy(p, "::", 2);
    return 2;
  }
  if (a.is_loopback()) {
    __builtin_memcpy(p, "::1", 3);
    return 3;
  }
  // The IPv4-compatible (::a.b.c.d) and IPv4-mapped (::ffff:a.b.c.d) ranges keep the dotted
  // quad in their last four bytes.
  if ((seg[0] | seg[1] | seg[2] | seg[3] | seg[4]) == 0 && (seg[5] == 0 || seg[5] == 0xffff)) {
    if (seg[5] == 0) {
      __builtin_memcpy(p, "::", 2);
      p += 2;
    } else {
      __builtin_memcpy(p, "::ffff:", 7);
      p += 7;
    }
    p += write_ipv4(p, net::Ipv4Addr::from_bits((u32{seg[6]} << 16) | seg[7]));
    return static_cast<usize>(p - out);
  }
  // RFC 5952: the longest run of zero segments becomes "::", the first of equal runs, and a
  // single zero segment is never compressed.
  usize best_start = 0, best_len = 0, run_start = 0, run_len = 0;
  for (usize i = 0; i < 8; ++i) {
    if (seg[i] == 0) {
      if (run_len == 0) run_start = i;
      ++run_len;
      if (run_len > best_len) {
        best_start = run_start;
        best_len = run_len;
      }
    } else {
      run_len = 0;
    }
  }
  if (best_len < 2) return static_cast<usize>(put_groups(p, seg, 0, 8) - out);
  p = put_groups(p, seg, 0, best_start);
  *p++ = ':';
  *p++ = ':';
  p = put_groups(p, seg, best_start + best_len, 8);
  return static_cast<usize>(p - out);
}

usize write_decimal(char* out, u32 v) noexcept {
  char tmp[10];
  usize n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (usize i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

}  // namespace vrel::net_internal
