// The host's object format read from this test program's own file and image.
#include "vrel/system/sys/unix/elf.h"
#include "vrel/system/sys/unix/mmap.h"

#include <link.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

using namespace vrel::sys::unix;
using vrel::Slice;
using vrel::u8;

// Reads this program's ELF data in two ways: from its file, mapped by `self`, for sections and
// symbols, and from the image already in memory, for load segments. Hand-made headers cover input
// that is refused or has no usable sections, and a last test covers the checksum. The function
// `self` doubles as a known landmark: its symbol must be found in the file, and its address must
// fall inside a load segment.
Slice<u8> lit(const char* s) { return Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

vrel::Option<Mmap> self() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return vrel::None;
  // `readlink` adds no terminating NUL, so the path is built from the returned length.
  return Mmap::map(vrel::CString::new_(Slice<u8>(reinterpret_cast<const u8*>(exe), static_cast<size_t>(n))).unwrap().as_c_str());
}

TEST(Elf, SectionsOfThisProgram) {
  vrel::Option<Mmap> m = self();
  ASSERT_TRUE(m);
  vrel::Option<elf::ElfFile> f = elf::ElfFile::parse(m->bytes());
  ASSERT_TRUE(f);
  vrel::Option<Slice<u8>> text = f->section(lit(".text"));
  ASSERT_TRUE(text);
  EXPECT_GT(text->len(), 0u);
  // The section is a view into the mapping and not a copy, so `m` has to outlive it.
  EXPECT_TRUE(text->data() >= m->bytes().data() && text->data() + text->len() <= m->bytes().data() + m->bytes().len());
  vrel::Option<Slice<u8>> bss = f->section(lit(".bss"));  // occupies no file space
  ASSERT_TRUE(bss);
  EXPECT_TRUE(bss->is_empty());
  EXPECT_FALSE(f->section(lit(".no_such_section")));
  EXPECT_TRUE(f->section(lit(".debug_info")));  // built with debug information
  EXPECT_TRUE(f->has_symtab());
  size_t n = 0;
  bool saw_self = false;
  f->for_each_symbol([&](Slice<u8> name, vrel::u64, bool) {
    ++n;
    // The mangled name of `self` in the unnamed namespace; renaming or moving that function, or
    // changing its parameters, means changing this text.
    saw_self |= name == lit("_ZN12_GLOBAL__N_14selfEv");
  });
  EXPECT_GT(n, 100u);
  EXPECT_TRUE(saw_self);
}

TEST(Elf, RefusesWhatIsNotA64BitLittleEndianFile) {
  EXPECT_FALSE(elf::ElfFile::parse(lit("")));
  // The magic alone is too short for a header. The literal is split because `E` is a hex digit and
  // would otherwise be read as part of the `\x7f` escape.
  EXPECT_FALSE(elf::ElfFile::parse(lit("\x7f" "ELF")));
  std::string h(64, '\0');
  std::memcpy(h.data(), "\x7f" "ELF\x01\x01", 6);  // 32-bit
  EXPECT_FALSE(elf::ElfFile::parse(lit(h.c_str())));
  // A 64-bit header whose section headers lie past the end has no sections, and no symbols.
  std::string g(64, '\0');
  std::memcpy(g.data(), "\x7f" "ELF\x02\x01", 6);
  // 0x1000 is far beyond the 64 bytes of `g`. The three fields are written at their offsets in the
  // 64-bit ELF header, in the host's byte order.
  const vrel::u64 shoff = 0x1000;
  std::memcpy(g.data() + 0x28, &shoff, 8);
  const vrel::u16 shentsize = 64, shnum = 3;
  std::memcpy(g.data() + 0x3a, &shentsize, 2);
  std::memcpy(g.data() + 0x3c, &shnum, 2);
  vrel::Option<elf::ElfFile> f = elf::ElfFile::parse(Slice<u8>(reinterpret_cast<const u8*>(g.data()), g.size()));
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->section(lit(".text")));
  EXPECT_FALSE(f->build_id());
  int syms = 0;
  f->for_each_symbol([&](Slice<u8>, vrel::u64, bool) { ++syms; });
  EXPECT_EQ(syms, 0);
}

TEST(Elf, LoadSegmentsOfThisImageHoldItsCode) {
  dl_phdr_info first{};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        *static_cast<dl_phdr_info*>(data) = *info;
        // A nonzero result stops the iteration after the first entry, which is the main program.
        return 1;
      },
      &first);
  const void* header = nullptr;
  // The segment that starts at file offset 0 contains the ELF header, so its mapped address is
  // where the header lies.
  for (int i = 0; i < first.dlpi_phnum; ++i)
    if (first.dlpi_phdr[i].p_type == PT_LOAD && first.dlpi_phdr[i].p_offset == 0)
      header = reinterpret_cast<const void*>(first.dlpi_addr + first.dlpi_phdr[i].p_vaddr);
  ASSERT_NE(header, nullptr);
  struct Ctx {
    // Segment addresses are relative to the load address, so `bias` is added before comparing them
    // with `here`, a real address.
    vrel::u64 bias, here;
    bool holds;
    int count;
  } ctx{first.dlpi_addr, reinterpret_cast<vrel::u64>(&self), false, 0};
  ASSERT_TRUE(elf::for_each_load_segment(
      header,
      [](void* c, vrel::u64 vaddr, vrel::u64 memsz) {
        Ctx* x = static_cast<Ctx*>(c);
        ++x->count;
        // The end is exclusive, and `|=` keeps a match from one segment when later ones do not
        // match.
        x->holds |= x->bias + vaddr <= x->here && x->here < x->bias + vaddr + memsz;
      },
      &ctx));
  EXPECT_GE(ctx.count, 2);
  EXPECT_TRUE(ctx.holds);
  EXPECT_FALSE(elf::for_each_load_segment("not an image", [](void*, vrel::u64, vrel::u64) {}, nullptr));
}

TEST(Elf, DebugLinkChecksum) {
  // The check value of the reflected IEEE CRC-32.
  EXPECT_EQ(elf::crc32(0, lit("123456789")), 0xCBF43926u);
  // Empty input leaves the starting value unchanged.
  EXPECT_EQ(elf::crc32(0, lit("")), 0u);
  // Checksums continue across pieces.
  EXPECT_EQ(elf::crc32(elf::crc32(0, lit("1234")), lit("56789")), 0xCBF43926u);
}

}  // namespace
