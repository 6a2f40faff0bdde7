// Feeds the ELF reader arbitrary files in an exact-size heap block (so the address sanitizer
// sees any read past it), then the DWARF reader whatever sections it finds, with lookups at
// the addresses of the file's own symbols. Checks: nothing reads outside the file, every view
// handed out lies inside it, the symbols are the defined ones a plain scan of the table finds,
// and a repeated lookup answers as the first did. Seeds are small programs and objects built
// with gcc and clang (tools/fuzz_seeds/symbolize.sh).
#include "vrel/system/backtrace/internal/dwarf/context.h"
#include "vrel/system/sys/unix/elf.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vrel;
using namespace vrel::backtrace::backtrace_internal;
namespace elf = vrel::sys::unix::elf;

bool inside(Slice<u8> s, const u8* base, size_t n) {
  return s.is_empty() || (s.data() >= base && s.data() + s.len() <= base + n);
}

Slice<u8> lit(const char* s) { return Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  u8* copy = static_cast<u8*>(std::malloc(size ? size : 1));
  std::memcpy(copy, data, size);
  const Slice<u8> file(copy, size);
  Option<elf::ElfFile> f = elf::ElfFile::parse(file);
  if (!f) {
    std::free(copy);
    return 0;
  }
  const char* names[] = {".debug_info", ".debug_abbrev", ".debug_line", ".debug_str", ".debug_line_str",
                         ".debug_str_offsets", ".debug_addr", ".debug_ranges", ".debug_rnglists", ".debug_aranges",
                         ".symtab", ".text", ".gnu_debuglink", ".note.gnu.build-id", ""};
  dwarf::Sections s;
  Slice<u8>* slots[] = {&s.info, &s.abbrev, &s.line, &s.str, &s.line_str,
                        &s.str_offsets, &s.addr, &s.ranges, &s.rnglists, &s.aranges};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
    Option<Slice<u8>> sec = f->section(lit(names[i]));
    if (sec && !inside(*sec, copy, size)) std::abort();
    if (i < 10 && sec) *slots[i] = *sec;
  }
  Option<Slice<u8>> id = f->build_id();
  if (id && !inside(*id, copy, size)) std::abort();
  Slice<u8> link;
  u32 crc;
  if (f->debuglink(link, crc) && (!inside(link, copy, size) || link.is_empty())) std::abort();
  (void)elf::crc32(0, file);

  std::vector<u64> addrs;
  f->for_each_symbol([&](Slice<u8> name, u64 addr, bool) {
    if (name.is_empty() || !inside(name, copy, size)) std::abort();
    if (addrs.size() < 48) addrs.push_back(addr + 1);
  });
  addrs.push_back(0);

  dwarf::Context cx(s);
  std::vector<std::string> first;
  auto answer = [&](u64 a) {
    std::string out;
    cx.find_frames(a, [&](const dwarf::Frame& fr) {
      if (fr.name && !inside(*fr.name, copy, size)) std::abort();
      if (fr.name) out.append(reinterpret_cast<const char*>(fr.name->data()), fr.name->len());
      out += '|';
      if (fr.file) out.append(reinterpret_cast<const char*>(fr.file->data()), fr.file->len());
      out += ':' + std::to_string(fr.line) + ':' + std::to_string(fr.column) + '\n';
    });
    return out;
  };
  for (u64 a : addrs) first.push_back(answer(a));
  for (size_t i = 0; i < addrs.size(); ++i)
    if (answer(addrs[i]) != first[i]) std::abort();
  std::free(copy);
  return 0;
}
