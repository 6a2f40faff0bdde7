/*
 * Turns the bytes of an ELF file into sections, symbols and notes, and uses them to find a
 * matching debug file. `ElfFile::parse` records the section header table and its name table; later
 * lookups walk that table afresh and fetch contents through `section_data`. `find_debug_file`
 * combines these with `crc32` and `Mmap`, trying the build ID before the debug link.
 * `for_each_load_segment` stands apart: it takes a bare pointer to an image in memory, so the
 * caller must pass one whose ELF and program headers are mapped.
 */
#include "vrel/system/sys/unix/elf.h"

#include "vrel/system/ffi/c_str.h"

#include <cstring>
#include <elf.h>

namespace vrel::sys::unix::elf {

namespace {

// Compares by subtraction because `off + len` could wrap. With 100 bytes, offset 90 and length 20
// fail, since 20 > 10; offset 100 with length 0 gives an empty view.
bool sub(Slice<u8> data, u64 off, u64 len, Slice<u8>& out) noexcept {
  if (off > data.len() || len > data.len() - off) return false;
  out = Slice<u8>(data.data() + off, static_cast<usize>(len));
  return true;
}

// Copies the value out, since a structure in a file may start at an address not aligned for `T`.
template <class T>
T load(const u8* p) noexcept {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The NUL-terminated name at `off` in a string table, or empty when it runs off the table.
Slice<u8> str_at(Slice<u8> table, u64 off) noexcept {
  if (off >= table.len()) return Slice<u8>();
  const u8* p = table.data() + off;
  const void* nul = std::memchr(p, 0, table.len() - static_cast<usize>(off));
  if (nul == nullptr) return Slice<u8>();
  return Slice<u8>(p, static_cast<usize>(static_cast<const u8*>(nul) - p));
}

constexpr u32 GNU_NOTE_NAME_LEN = 4;  // "GNU" and its NUL

}  // namespace

Option<ElfFile> ElfFile::parse(Slice<u8> data) noexcept {
  if (data.len() < sizeof(Elf64_Ehdr) || !has_magic(data)) return None;
  const Elf64_Ehdr eh = load<Elf64_Ehdr>(data.data());
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) return None;
  ElfFile f;
  f.data_ = data;
  if (eh.e_shoff == 0) return f;
  if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff > data.len() ||
      data.len() - eh.e_shoff < sizeof(Elf64_Shdr))
    return f;
  // Counts and indices too large for the header live in section 0.
  const Elf64_Shdr first = load<Elf64_Shdr>(data.data() + eh.e_shoff);
  u64 count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
  u64 strndx = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
  const u64 room = (data.len() - eh.e_shoff) / sizeof(Elf64_Shdr);
  // A table claiming 10 headers where only 8 fit is dropped whole. Past this check, `shdr(i)`
  // stays inside the file for every `i` below `shnum_`.
  if (count > room) return f;
  f.shnum_ = static_cast<usize>(count);
  f.shdrs_ = Slice<u8>(data.data() + eh.e_shoff, f.shnum_ * sizeof(Elf64_Shdr));
  if (strndx < count) {
    // `shdr` and `section_data` read `shdrs_` and `data_`, so both must be set by now. Without a
    // usable name table, sections can still be found by type.
    Option<Slice<u8>> s = f.section_data(f.shdr(static_cast<usize>(strndx)));
    if (s) f.shstrtab_ = *s;
  }
  return f;
}

Slice<u8> ElfFile::shdr(usize i) const noexcept {
  return Slice<u8>(shdrs_.data() + i * sizeof(Elf64_Shdr), sizeof(Elf64_Shdr));
}

Option<Slice<u8>> ElfFile::section_data(Slice<u8> hdr) const noexcept {
  const Elf64_Shdr sh = load<Elf64_Shdr>(hdr.data());
  if (sh.sh_flags & SHF_COMPRESSED) return None;
  // Such a section has a size but no bytes in the file, so its range must not be checked against
  // the file.
  if (sh.sh_type == SHT_NOBITS) return Slice<u8>();
  Slice<u8> out;
  if (!sub(data_, sh.sh_offset, sh.sh_size, out)) return None;
  return out;
}

Option<usize> ElfFile::find(Slice<u8> name) const noexcept {
  for (usize i = 0; i < shnum_; ++i) {
    const Elf64_Shdr sh = load<Elf64_Shdr>(shdr(i).data());
    if (sh.sh_type == SHT_NULL) continue;
    if (str_at(shstrtab_, sh.sh_name) == name) return i;
  }
  return None;
}

Option<usize> ElfFile::find_type(u32 type) const noexcept {
  for (usize i = 0; i < shnum_; ++i)
    if (load<Elf64_Shdr>(shdr(i).data()).sh_type == type) return i;
  return None;
}

Option<Slice<u8>> ElfFile::section(Slice<u8> name) const noexcept {
  Option<usize> i = find(name);
  if (!i) return None;
  return section_data(shdr(*i));
}

Option<Slice<u8>> ElfFile::build_id() const noexcept {
  for (usize i = 0; i < shnum_; ++i) {
    const Elf64_Shdr sh = load<Elf64_Shdr>(shdr(i).data());
    if (sh.sh_type != SHT_NOTE) continue;
    Option<Slice<u8>> notes = section_data(shdr(i));
    if (!notes) continue;
    // Notes: name size, descriptor size, type, then name and descriptor, each padded to 4.
    u64 pos = 0;
    const u64 n = notes->len();
    while (n - pos >= sizeof(Elf64_Nhdr)) {
      const Elf64_Nhdr nh = load<Elf64_Nhdr>(notes->data() + pos);
      pos += sizeof(Elf64_Nhdr);
      // Widened before rounding, because 0xFFFFFFFF + 3 would wrap to 2 in 32 bits. A size of 4
      // stays 4, and 5 becomes 8.
      const u64 name_len = (u64{nh.n_namesz} + 3) & ~u64{3};
      const u64 desc_len = (u64{nh.n_descsz} + 3) & ~u64{3};
      if (name_len > n - pos) break;
      const u8* name = notes->data() + pos;
      pos += name_len;
      // Tests the unpadded size, so a last note without trailing padding is still accepted; only
      // stepping on to another note needs the padding.
      if (nh.n_descsz > n - pos) break;
      const Slice<u8> desc(notes->data() + pos, nh.n_descsz);
      if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == GNU_NOTE_NAME_LEN && std::memcmp(name, "GNU", 4) == 0 &&
          nh.n_descsz > 0)
        return desc;
      if (desc_len > n - pos) break;
      pos += desc_len;
    }
  }
  return None;
}

bool ElfFile::debuglink(Slice<u8>& name, u32& crc) const noexcept {
  Option<Slice<u8>> s = section(Str(".gnu_debuglink").as_bytes());
  if (!s) return false;
  const Slice<u8> n = str_at(*s, 0);
  if (n.is_empty()) return false;
  // The checksum follows the name and its NUL, rounded up to 4: a 9-byte name gives 13 & ~3 = 12,
  // so the section needs at least 16 bytes.
  const u64 crc_at = (n.len() + 1 + 3) & ~u64{3};
  if (crc_at > s->len() || s->len() - crc_at < 4) return false;
  name = n;
  crc = load<u32>(s->data() + crc_at);
  return true;
}

bool ElfFile::has_symtab() const noexcept { return find_type(SHT_SYMTAB).is_some(); }

void ElfFile::symbols(void (*f)(void*, Slice<u8>, u64, bool), void* ctx) const noexcept {
  Option<usize> tab = find_type(SHT_SYMTAB);
  if (!tab) tab = find_type(SHT_DYNSYM);
  if (!tab) return;
  const Elf64_Shdr sh = load<Elf64_Shdr>(shdr(*tab).data());
  Option<Slice<u8>> syms = section_data(shdr(*tab));
  // `sh_link` of a symbol table is the index of the section holding its names.
  if (!syms || sh.sh_link >= shnum_) return;
  Option<Slice<u8>> strs = section_data(shdr(sh.sh_link));
  if (!strs) return;
  const usize count = syms->len() / sizeof(Elf64_Sym);
  // Entry 0 is the reserved null symbol.
  for (usize i = 1; i < count; ++i) {
    const Elf64_Sym s = load<Elf64_Sym>(syms->data() + i * sizeof(Elf64_Sym));
    if (s.st_shndx == SHN_UNDEF || s.st_shndx == SHN_ABS) continue;
    const unsigned type = ELF64_ST_TYPE(s.st_info);
    if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE && type != STT_GNU_IFUNC) continue;
    const Slice<u8> name = str_at(*strs, s.st_name);
    if (name.is_empty()) continue;
    f(ctx, name, s.st_value, ELF64_ST_BIND(s.st_info) != STB_LOCAL);
  }
}

bool for_each_load_segment(const void* header, void (*f)(void* ctx, u64 vaddr, u64 memsz), void* ctx) noexcept {
  const u8* base = static_cast<const u8*>(header);
  if (base == nullptr || !has_magic(Slice<u8>(base, 4))) return false;
  const Elf64_Ehdr eh = load<Elf64_Ehdr>(base);
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB) return false;
  // The loader found the program headers in the first loadable segment; an extended count
  // (PN_XNUM) would need the section headers, which are not mapped.
  if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == PN_XNUM || eh.e_phoff == 0) return false;
  for (u32 i = 0; i < eh.e_phnum; ++i) {
    const Elf64_Phdr ph = load<Elf64_Phdr>(base + eh.e_phoff + i * sizeof(Elf64_Phdr));
    // Passes the address the file states, without the distance by which the loader moved the
    // image.
    if (ph.p_type == PT_LOAD) f(ctx, ph.p_vaddr, ph.p_memsz);
  }
  return true;
}

namespace {
struct CrcTable {
  u32 v[256];
  constexpr CrcTable() : v() {
    for (u32 i = 0; i < 256; ++i) {
      u32 c = i;
      // Handles one bit per step, lowest first, mixing in the polynomial when a 1 is shifted out.
      // Entry 128 shifts down to 1 in seven steps, and the eighth makes it 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[i] = c;
    }
  }
};
constexpr CrcTable CRC_TABLE;
}  // namespace

// The inversions at both ends cancel between calls, so passing one result as the next `crc`
// continues the checksum over data split into pieces.
u32 crc32(u32 crc, Slice<u8> bytes) noexcept {
  crc = ~crc;
  for (u8 b : bytes) crc = CRC_TABLE.v[(crc ^ b) & 0xff] ^ (crc >> 8);
  return ~crc;
}

namespace {

void push(Vec<u8>& v, Slice<u8> s) { v.extend_from_slice(s); }
void push(Vec<u8>& v, const char* s) { v.extend_from_slice(Slice<u8>(reinterpret_cast<const u8*>(s), std::strlen(s))); }

// A path with a NUL byte inside cannot be passed on and counts as not found.
Option<Mmap> map_bytes(const Vec<u8>& path) {
  Result<CString, NulError> c = CString::new_(path.as_slice());
  if (c.is_err()) return None;
  return Mmap::map(c.unwrap_unchecked().as_c_str());
}

}  // namespace

Option<Mmap> find_debug_file(const ElfFile& image, Slice<u8> path, Slice<u8> debug_dir) noexcept {
  static constexpr char HEX[] = "0123456789abcdef";
  Option<Slice<u8>> id = image.build_id();
  // The first byte names the folder and the rest the file, so at least two are needed: bytes ab cd
  // ef give `ab/cdef.debug`.
  if (id && id->len() >= 2) {
    Vec<u8> p;
    push(p, debug_dir);
    push(p, "/.build-id/");
    for (usize i = 0; i < id->len(); ++i) {
      if (i == 1) p.push('/');
      p.push(static_cast<u8>(HEX[(*id)[i] >> 4]));
      p.push(static_cast<u8>(HEX[(*id)[i] & 15]));
    }
    push(p, ".debug");
    Option<Mmap> m = map_bytes(p);
    if (m) {
      Option<ElfFile> f = ElfFile::parse(m->bytes());
      if (f) {
        Option<Slice<u8>> other = f->build_id();
        if (other && *other == *id) return m;
      }
    }
  }
  Slice<u8> name;
  u32 crc;
  if (!image.debuglink(name, crc)) return None;
  // The image's folder, with its trailing slash ("" for a bare file name).
  usize cut = path.len();
  while (cut > 0 && path[cut - 1] != '/') --cut;
  const Slice<u8> dir(path.data(), cut);
  // For `/usr/bin/app` this tries `/usr/bin/`, `/usr/bin/.debug/` and `<debug_dir>/usr/bin/`. The
  // last needs an absolute folder, as the two are simply joined.
  for (int where = 0; where < 3; ++where) {
    Vec<u8> p;
    if (where == 2) {
      if (dir.is_empty() || dir[0] != '/') break;
      push(p, debug_dir);
    }
    push(p, dir);
    if (where == 1) push(p, ".debug/");
    push(p, name);
    // The link may carry the image's own name; the image is not its own debug file.
    if (p.as_slice() == path) continue;
    Option<Mmap> m = map_bytes(p);
    if (m && crc32(0, m->bytes()) == crc && ElfFile::parse(m->bytes())) return m;
  }
  return None;
}

}  // namespace vrel::sys::unix::elf
