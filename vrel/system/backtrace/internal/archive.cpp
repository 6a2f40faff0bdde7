/*
 * Walks a static archive member by member and returns the contents of the first one with the
 * wanted name. Each step checks the fixed-size header, works out the name under one of three
 * conventions, and then compares or moves on. The table of long names is remembered when it goes
 * by, so it has to come before the members that refer to it.
 */
#include "vrel/system/backtrace/internal/archive.h"

#include "vrel/system/backtrace/internal/reader.h"

#include <cstring>

namespace vrel::backtrace::backtrace_internal::archive {

namespace {

// The name is at bytes 0 to 15, the decimal size at 48 to 57 and the end mark at 58 and 59.
constexpr usize MEMBER_HEADER = 60;

// A decimal field, padded with spaces; false when it holds anything else.
bool decimal(const u8* p, usize n, u64& out) noexcept {
  u64 v = 0;
  usize i = 0;
  while (i < n && p[i] == ' ') ++i;
  const usize start = i;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i) {
    // Below this limit v * 10 + 9 still fits in 64 bits, so the next digit cannot overflow.
    if (v > (~u64{0} - 9) / 10) return false;
    v = v * 10 + static_cast<u64>(p[i] - '0');
  }
  // A field of spaces alone is refused, not read as 0.
  if (i == start) return false;
  for (; i < n; ++i)
    if (p[i] != ' ') return false;
  out = v;
  return true;
}

Slice<u8> trim_right(Slice<u8> s, u8 c) noexcept {
  usize n = s.len();
  while (n > 0 && s[n - 1] == c) --n;
  return Slice<u8>(s.data(), n);
}

}  // namespace

Option<Slice<u8>> find_member(Slice<u8> data, Slice<u8> want) noexcept {
  if (data.len() < 8 || std::memcmp(data.data(), "!<arch>\n", 8) != 0) return None;
  Slice<u8> long_names;
  u64 pos = 8;
  while (pos < data.len()) {
    if (data.len() - pos < MEMBER_HEADER) return None;
    const u8* h = data.data() + pos;
    if (h[58] != '`' || h[59] != '\n') return None;
    u64 size;
    if (!decimal(h + 48, 10, size)) return None;
    // With a header at 8 the body starts at 68; a size of 7 ends it at 75, and the next header is
    // at 76.
    const u64 body = pos + MEMBER_HEADER;
    // Written as a subtraction so that a huge size cannot wrap; the header check above ensures
    // that body is within the data.
    if (size > data.len() - body) return None;
    Slice<u8> contents(data.data() + body, static_cast<usize>(size));
    const Slice<u8> raw(h, 16);
    Slice<u8> name;
    bool is_table = false;
    if (raw[0] == '#' && raw[1] == '1' && raw[2] == '/') {
      u64 n;
      if (!decimal(h + 3, 13, n) || n > size) return None;
      // The name takes the first n bytes of the body and may be padded with zeros. With size 120
      // and n 20, the contents are the remaining 100 bytes.
      name = trim_right(Slice<u8>(contents.data(), static_cast<usize>(n)), 0);
      contents = Slice<u8>(contents.data() + n, static_cast<usize>(size - n));
      is_table = bytes_eq(name, "__.SYMDEF") || bytes_eq(name, "__.SYMDEF SORTED");
    } else if (raw[0] == '/') {
      const Slice<u8> rest = trim_right(Slice<u8>(raw.data() + 1, 15), ' ');
      if (rest.is_empty() || bytes_eq(rest, "SYM64/")) {
        is_table = true;  // the symbol table
      } else if (bytes_eq(rest, "/")) {
        long_names = contents;
        is_table = true;
      } else {
        u64 off;
        // Also fails when no table of long names has been seen, since its length is then 0.
        if (!decimal(raw.data() + 1, 15, off) || off >= long_names.len()) return None;
        // A long name ends with "/\n".
        usize end = static_cast<usize>(off);
        while (end < long_names.len() && long_names[end] != '\n') ++end;
        name = Slice<u8>(long_names.data() + off, end - static_cast<usize>(off));
        if (!name.is_empty() && name[name.len() - 1] == '/') name = Slice<u8>(name.data(), name.len() - 1);
      }
    } else {
      name = trim_right(raw, ' ');
      // "foo.o/" becomes "foo.o"; the slash lets a name contain spaces.
      if (!name.is_empty() && name[name.len() - 1] == '/') name = Slice<u8>(name.data(), name.len() - 1);
      is_table = bytes_eq(name, "__.SYMDEF") || bytes_eq(name, "__.SYMDEF SORTED");
    }
    if (!is_table && name == want) return contents;
    // Members start at even offsets.
    pos = body + size + (size & 1);
  }
  return None;
}

}  // namespace vrel::backtrace::backtrace_internal::archive
