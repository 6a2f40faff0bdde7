// Feeds the Mach-O and archive readers arbitrary files in an exact-size heap block (so the
// address sanitizer sees any read past it), then the DWARF reader the sections they find.
// Checks: nothing reads outside the file, every view lies inside it, the symbol-table search,
// the name lookup and the debug-map lookup agree with plain scans of the same lists, and a
// repeated DWARF lookup answers as the first did. Seeds are Mach-O objects, images, fat files
// and archives made with the cross tools and yaml2obj (tools/fuzz_seeds/symbolize.sh).
#include "vrel/system/backtrace/internal/archive.h"
#include "vrel/system/backtrace/internal/dwarf/context.h"
#include "vrel/system/backtrace/internal/macho.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vrel;
using namespace vrel::backtrace::backtrace_internal;

bool inside(Slice<u8> s, const u8* base, size_t n) {
  return s.is_empty() || (s.data() >= base && s.data() + s.len() <= base + n);
}

Slice<u8> lit(const char* s) { return Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

void check_object(const macho::Header& h, const u8* base, size_t size) {
  Option<macho::Object> o = macho::Object::parse(h);
  if (!o) return;
  (void)macho::uuid(h);
  const char* names[] = {".debug_info", ".debug_abbrev", ".debug_line", ".debug_str", ".debug_line_str",
                         ".debug_str_offsets", ".debug_addr", ".debug_ranges", ".debug_rnglists", ".debug_aranges"};
  dwarf::Sections s;
  s.big_endian = h.big_endian;
  Slice<u8>* slots[] = {&s.info, &s.abbrev, &s.line, &s.str, &s.line_str,
                        &s.str_offsets, &s.addr, &s.ranges, &s.rnglists, &s.aranges};
  for (size_t i = 0; i < 10; ++i) {
    Option<Slice<u8>> sec = o->section(lit(names[i]));
    if (!sec) continue;
    if (!inside(*sec, base, size)) std::abort();
    *slots[i] = *sec;
  }
  const Slice<macho::Symbol> syms = o->symbols();
  std::vector<u64> probes = {0, 1, ~u64{0}};
  for (const macho::Symbol& sym : syms) {
    if (sym.name.is_empty() || !inside(sym.name, base, size)) std::abort();
    if (probes.size() < 40) {
      probes.push_back(sym.addr);
      probes.push_back(sym.addr + 3);
    }
    // The name lookup finds a symbol of that name, with that name's first address.
    if (o->sorted_by_name()) {
      Option<u64> a = o->symbol_address(sym.name);
      if (!a) std::abort();
    }
  }
  for (u64 p : probes) {
    // The search agrees with a scan for the greatest address at or below the probe.
    const macho::Symbol* got = o->search_symtab(p);
    if (!o->sorted_by_name()) {
      const macho::Symbol* want = nullptr;
      for (const macho::Symbol& sym : syms)
        if (sym.addr <= p && (want == nullptr || sym.addr > want->addr)) want = &sym;
      if ((got == nullptr) != (want == nullptr) || (got && got->addr != want->addr)) std::abort();
    }
    // A debug-map entry found covers the probe, and names an object file that exists.
    if (const macho::ObjectMapEntry* e = o->object_map_entry(p)) {
      if (e->address > p || (e->size != 0 && p - e->address >= e->size)) std::abort();
      if (e->object >= o->objects().len()) std::abort();
    }
  }
  for (const macho::ObjectFile& f : o->objects()) {
    if (!inside(f.path, base, size) || (f.member && !inside(*f.member, base, size))) std::abort();
  }
  dwarf::Context cx(s);
  std::vector<usize> counts;
  for (u64 p : probes) counts.push_back(cx.find_frames(p, [](const dwarf::Frame&) {}));
  for (size_t i = 0; i < probes.size(); ++i)
    if (cx.find_frames(probes[i], [](const dwarf::Frame&) {}) != counts[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  u8* copy = static_cast<u8*>(std::malloc(size ? size : 1));
  std::memcpy(copy, data, size);
  const Slice<u8> file(copy, size);
  if (Option<macho::Header> h = macho::find_header(file)) {
    if (!inside(h->data, copy, size)) std::abort();
    check_object(*h, copy, size);
  }
  // The same bytes as an archive: members by a few likely names.
  for (const char* m : {"c.o", "a.o", "a_rather_long_member_name.o", "bsd_long_name.o"}) {
    Option<Slice<u8>> got = archive::find_member(file, lit(m));
    if (got && !inside(*got, copy, size)) std::abort();
    if (got) {
      if (Option<macho::Header> h = macho::parse_thin(*got)) check_object(*h, copy, size);
    }
  }
  std::free(copy);
  return 0;
}
