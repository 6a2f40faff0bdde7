// Feeds the DWARF reader arbitrary debug sections and looks addresses up in them. Each section
// is copied into an exact-size heap block of its own (so the address sanitizer sees any read
// past it). Checks: nothing reads outside the sections, every lookup ends, every name handed
// out lies inside the sections, and a second lookup of an address (from the tables the first
// built) gives exactly the first one's answer.
//
// Input: one flags byte (bit 0: big-endian), then for each section in the order info, abbrev,
// line, str, line_str, str_offsets, addr, ranges, rnglists, aranges a little-endian 16-bit
// length and that many bytes (a missing tail is empty), then the rest: 8-byte addresses to
// look up (besides a few fixed ones). Seeds are the sections of small programs built with gcc
// and clang in every DWARF version (tools/fuzz_seeds/symbolize.sh).
#include "vrel/system/backtrace/internal/dwarf/context.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vrel;
using namespace vrel::backtrace::backtrace_internal;

struct Owned {
  std::vector<u8*> blocks;
  ~Owned() {
    for (u8* b : blocks) std::free(b);
  }
  Slice<u8> copy(const u8* p, size_t n) {
    if (n == 0) return Slice<u8>();
    u8* b = static_cast<u8*>(std::malloc(n));
    std::memcpy(b, p, n);
    blocks.push_back(b);
    return Slice<u8>(b, n);
  }
};

struct Seen {
  std::string name, file;
  u32 line, column;
  bool has_name, has_file;
  bool operator==(const Seen&) const = default;
};

bool inside(Slice<u8> s, const dwarf::Sections& secs) {
  const Slice<u8> all[] = {secs.info, secs.abbrev, secs.line, secs.str, secs.line_str,
                           secs.str_offsets, secs.addr, secs.ranges, secs.rnglists, secs.aranges};
  if (s.is_empty()) return true;
  for (Slice<u8> a : all)
    if (s.data() >= a.data() && s.data() + s.len() <= a.data() + a.len()) return true;
  return false;
}

std::vector<Seen> look(dwarf::Context& cx, u64 addr, const dwarf::Sections& secs) {
  std::vector<Seen> out;
  cx.find_frames(addr, [&](const dwarf::Frame& f) {
    if (f.name && !inside(*f.name, secs)) std::abort();
    Seen s{};
    s.has_name = f.name.is_some();
    if (f.name) s.name.assign(reinterpret_cast<const char*>(f.name->data()), f.name->len());
    s.has_file = f.file.is_some();
    if (f.file) s.file.assign(reinterpret_cast<const char*>(f.file->data()), f.file->len());
    s.line = f.line;
    s.column = f.column;
    out.push_back(s);
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Owned owned;
  dwarf::Sections s;
  s.big_endian = (data[0] & 1) != 0;
  size_t pos = 1;
  Slice<u8>* slots[] = {&s.info, &s.abbrev, &s.line, &s.str, &s.line_str,
                        &s.str_offsets, &s.addr, &s.ranges, &s.rnglists, &s.aranges};
  for (Slice<u8>* slot : slots) {
    if (size - pos < 2) break;
    size_t n = data[pos] | static_cast<size_t>(data[pos + 1]) << 8;
    pos += 2;
    if (n > size - pos) n = size - pos;
    *slot = owned.copy(data + pos, n);
    pos += n;
  }
  std::vector<u64> addrs = {0, 1, 0x10, 0x1000, 0x1130, 0x401000, ~u64{0}};
  for (; size - pos >= 8; pos += 8) {
    u64 a;
    std::memcpy(&a, data + pos, 8);
    addrs.push_back(a);
    if (addrs.size() > 64) break;
  }
  dwarf::Context cx(s);
  std::vector<std::vector<Seen>> first;
  for (u64 a : addrs) first.push_back(look(cx, a, s));
  for (size_t i = 0; i < addrs.size(); ++i)
    if (look(cx, addrs[i], s) != first[i]) std::abort();
  return 0;
}
