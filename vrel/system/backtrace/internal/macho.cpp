/*
 * Reads Mach-O files and loaded images: it selects the x86-64 part of a universal file, walks the
 * load commands, and gathers debug sections, symbols and the map from functions to their object
 * files. The commands are walked by for_each_command, whose callbacks decode the UUID, the
 * segments and the symbol table. Object::parse stores the header first because read_symtab needs
 * it, and read_symtab leaves the symbols sorted by name or by address, which by_name_ records and
 * the lookups depend on. Names and paths are slices of the input, which must outlive them.
 */
#include "vrel/system/backtrace/internal/macho.h"

#include "vrel/alloc/slice/sort.h"

#include <cstring>

namespace vrel::backtrace::backtrace_internal::macho {

namespace {

// Assembles the value byte by byte, so the pointer needs no alignment and the host's byte order
// does not matter.
u32 load_le32(const u8* p) noexcept {
  return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
         static_cast<u32>(p[3]) << 24;
}

int compare_bytes(Slice<u8> a, Slice<u8> b) noexcept {
  const usize n = a.len() < b.len() ? a.len() : b.len();
  // The length test keeps memcmp away from the pointer of an empty slice. On a tie the shorter
  // name sorts first, so "ab" comes before "abc".
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.len() < b.len() ? -1 : (a.len() > b.len() ? 1 : 0);
}

}  // namespace

// A name that fills all 16 bytes has no terminating zero, hence the bound. The result points into
// the field and lives no longer than it does.
Slice<u8> name16(const u8* field) noexcept {
  usize n = 0;
  while (n < 16 && field[n] != 0) ++n;
  return Slice<u8>(field, n);
}

bool Uuid::operator==(const Uuid& o) const noexcept { return std::memcmp(bytes, o.bytes, 16) == 0; }

Option<Header> parse_thin(Slice<u8> data) noexcept {
  if (data.len() < HEADER_SIZE) return None;
  Header h;
  // The magic is loaded as little-endian whatever the file's order, so a big-endian file shows up
  // as the byte-swapped constant.
  switch (load_le32(data.data())) {
    case MH_MAGIC: h.big_endian = false, h.is64 = false; break;
    case MH_MAGIC_64: h.big_endian = false, h.is64 = true; break;
    case MH_CIGAM: h.big_endian = true, h.is64 = false; break;
    case MH_CIGAM_64: h.big_endian = true, h.is64 = true; break;
    default: return None;
  }
  // The first length check covers only the 32-bit header; the 64-bit one is longer.
  if (data.len() < h.size()) return None;
  h.data = data;
  Reader r = h.reader();
  r.skip(4);
  h.cputype = r.u32_();
  r.u32_();  // cpusubtype
  h.filetype = r.u32_();
  h.ncmds = r.u32_();
  h.sizeofcmds = r.u32_();
  return h;
}

Option<Header> find_header(Slice<u8> data) noexcept {
  // The header of a universal file is big-endian even when the parts it lists are not.
  Reader r(data, true);
  const u32 magic = r.u32_();
  if (r.failed()) return None;
  if (magic != FAT_MAGIC && magic != FAT_MAGIC_64) return parse_thin(data);
  const bool wide = magic == FAT_MAGIC_64;
  const u32 n = r.u32_();
  for (u32 i = 0; i < n && !r.failed(); ++i) {
    const u32 cputype = r.u32_();
    r.u32_();  // cpusubtype
    const u64 offset = wide ? r.u64_() : r.u32_();
    const u64 size = wide ? r.u64_() : r.u32_();
    r.skip(wide ? 8 : 4);  // align (and the 64-bit form's reserved word)
    if (r.failed()) return None;
    if (cputype != CPU_TYPE_X86_64) continue;
    Slice<u8> slice;
    // The first x86-64 entry decides the result: if its range or header is bad, later entries are
    // not tried.
    if (!sub_range(data, offset, size, slice)) return None;
    return parse_thin(slice);
  }
  return None;
}

bool for_each_command(const Header& h, void (*f)(void* ctx, u32 cmd, Reader command), void* ctx) noexcept {
  Slice<u8> cmds;
  if (!sub_range(h.data, h.size(), h.sizeofcmds, cmds)) return false;
  Reader r(cmds, h.big_endian);
  for (u32 i = 0; i < h.ncmds; ++i) {
    // The command and its size are read from a copy, so the callback's reader still starts at the
    // 8-byte command header. That is why the callbacks begin by skipping 8 bytes.
    Reader peek = r;
    const u32 cmd = peek.u32_();
    const u32 size = peek.u32_();
    // A size below 8 could not even hold the command header, and a size of 0 would keep the walk
    // in place. Commands before the bad one have already been passed to the callback.
    if (peek.failed() || size < 8 || size > r.remaining()) return false;
    f(ctx, cmd, r.split(size));
  }
  return true;
}

Option<Uuid> uuid(const Header& h) noexcept {
  Option<Uuid> out;
  (void)for_each_command(h, [&](u32 cmd, Reader r) {
    // The first UUID wins; later ones are ignored.
    if (cmd != LC_UUID || out) return;
    r.skip(8);
    Slice<u8> b = r.bytes(16);
    if (r.failed()) return;
    Uuid u;
    std::memcpy(u.bytes, b.data(), 16);
    out = u;
  });
  return out;
}

bool read_segment(const Header&, u32 cmd, Reader r, Segment& s) noexcept {
  if (cmd != LC_SEGMENT && cmd != LC_SEGMENT_64) return false;
  const bool wide = cmd == LC_SEGMENT_64;
  r.skip(8);
  Slice<u8> name = r.bytes(16);
  if (r.failed()) return false;
  std::memcpy(s.name, name.data(), 16);
  s.vmaddr = wide ? r.u64_() : r.u32_();
  s.vmsize = wide ? r.u64_() : r.u32_();
  s.fileoff = wide ? r.u64_() : r.u32_();
  s.filesize = wide ? r.u64_() : r.u32_();
  r.skip(8);  // maxprot, initprot
  s.nsects = r.u32_();
  r.skip(4);  // flags
  if (r.failed()) return false;
  // The reader now stands at the first section header, where Object::parse continues.
  s.sections = r;
  return true;
}

Option<Object> Object::parse(const Header& h) {
  Object o;
  o.hdr_ = h;
  const bool is_object = h.filetype == MH_OBJECT;
  const u32 seg_cmd = h.is64 ? LC_SEGMENT_64 : LC_SEGMENT;
  (void)for_each_command(h, [&](u32 cmd, Reader r) {
    if (cmd == LC_SYMTAB) {
      o.read_symtab(r);
      return;
    }
    if (cmd != seg_cmd) return;
    Segment seg;
    if (!read_segment(h, cmd, r, seg)) return;
    const Slice<u8> name = name16(seg.name);
    // Images keep their debug information in a segment of its own; a relocatable object file
    // has all its sections in one unnamed segment.
    if (!bytes_eq(name, "__DWARF") && !(is_object && name.is_empty())) return;
    // When several segments match, the sections of the last one replace those of the earlier ones.
    o.sections_.clear();
    Reader sr = seg.sections;
    for (u32 i = 0; i < seg.nsects; ++i) {
      Section s;
      Slice<u8> sn = sr.bytes(16);
      sr.skip(16);  // segname
      s.addr = h.is64 ? sr.u64_() : sr.u32_();
      s.size = h.is64 ? sr.u64_() : sr.u32_();
      s.offset = sr.u32_();
      sr.skip(12);  // align, reloff, nreloc
      s.flags = sr.u32_();
      sr.skip(h.is64 ? 12 : 8);  // reserved words
      // The check comes before the copy because the name slice may be short after a failed read.
      // Sections read before the fault are kept.
      if (sr.failed()) break;
      std::memcpy(s.name, sn.data(), 16);
      o.sections_.push(s);
    }
  });
  return o;
}

void Object::read_symtab(Reader r) {
  r.skip(8);
  const u32 symoff = r.u32_(), nsyms = r.u32_(), stroff = r.u32_(), strsize = r.u32_();
  if (r.failed()) return;
  Slice<u8> strtab;
  if (!sub_range(hdr_.data, stroff, strsize, strtab)) return;
  const usize entry = hdr_.is64 ? NLIST_SIZE_64 : NLIST_SIZE;
  // This guards the subtraction below against wrapping. For a 1000-byte file with the table at 900
  // and 16-byte entries, 100 / 16 lets 6 entries fit.
  if (symoff > hdr_.data.len()) return;
  // A table reaching past the file keeps the entries that fit.
  const u64 fit = (hdr_.data.len() - symoff) / entry;
  const u64 count = nsyms < fit ? nsyms : fit;
  Reader s = Reader::at(hdr_.data, symoff, hdr_.big_endian);

  // The debug map: an object file starts with N_SO and N_OSO entries and ends with an empty
  // N_SO; in between, each function is a named N_FUN (its address) and an unnamed one (its
  // size).
  // (Plain flags: the compiler cannot follow optionals through this loop.)
  u32 object = 0;
  bool in_object = false;
  Symbol function{Slice<u8>(), 0, false};
  bool in_function = false;
  syms_.clear();
  for (u64 i = 0; i < count; ++i) {
    const u32 strx = s.u32_();
    const u8 type = s.u8_();
    s.skip(3);  // n_sect, n_desc
    const u64 value = hdr_.is64 ? s.u64_() : s.u32_();
    if (s.failed()) break;
    Slice<u8> name;
    bool named = false;
    // A string index outside the table leaves the entry unnamed but does not end the walk, as an
    // object's boundaries must still be seen.
    if (strx < strtab.len()) {
      Reader nr = Reader::at(strtab, strx);
      name = nr.cstr();
      named = !nr.failed();
    }
    if ((type & N_STAB) == 0) {
      // Undefined symbols are references to other images and have no address here, so they are
      // left out.
      if ((type & N_TYPE) != N_UNDF && named && !name.is_empty()) syms_.push(Symbol{name, value, (type & N_EXT) != 0});
      continue;
    }
    switch (type) {
      case N_SO: in_object = false; break;
      case N_OSO:
        in_object = false;
        if (named && !name.is_empty()) {
          // The index is taken before the push below, so it is the position this object file will
          // have; the map entries refer to it.
          object = static_cast<u32>(objects_.len());
          in_object = true;
          ObjectFile f{name, None};
          // An archive member is written as "libx.a(foo.o)". Here k is 6, so the path is the first
          // 6 bytes, "libx.a", and the member is the 13 - 6 - 2 = 5 bytes after the parenthesis,
          // "foo.o".
          if (name[name.len() - 1] == ')') {
            for (usize k = 0; k + 1 < name.len(); ++k) {
              if (name[k] != '(') continue;
              f.path = Slice<u8>(name.data(), k);
              f.member = Slice<u8>(name.data() + k + 1, name.len() - k - 2);
              break;
            }
          }
          objects_.push(f);
        }
        break;
      case N_FUN:
        if (!named) break;
        if (!name.is_empty()) {
          function = Symbol{name, value, false};
          in_function = true;
        } else if (in_function) {
          // In the unnamed entry the value is the function's size. The pair is recorded only while
          // an object file is open, and the pending function is cleared so that a stray second
          // size is ignored.
          if (in_object) map_.push(ObjectMapEntry{function.addr, value, function.name, object});
          in_function = false;
        }
        break;
      default: break;
    }
  }
  // Symbols of a relocatable object file are looked up by name, those of other files by address,
  // and each order serves one binary search.
  if (hdr_.filetype == MH_OBJECT) {
    by_name_ = true;
    slice::sort_by(syms_, [](const Symbol& a, const Symbol& b) { return compare_bytes(a.name, b.name); });
  } else {
    by_name_ = false;
    // External names first among those at one address: a function's own name before the
    // local aliases a file may give it.
    slice::sort_by(syms_, [](const Symbol& a, const Symbol& b) {
      if (a.addr != b.addr) return a.addr <=> b.addr;
      return static_cast<int>(b.external) <=> static_cast<int>(a.external);
    });
    slice::sort_by(map_, [](const ObjectMapEntry& a, const ObjectMapEntry& b) { return a.address <=> b.address; });
  }
}

Option<Slice<u8>> Object::section(Slice<u8> name) const noexcept {
  // The Mach-O spelling: "__" for the leading ".", and at most 16 bytes.
  u8 alt[16];
  // For example, ".debug_str_offsets" becomes "__debug_str_offs", cut at 16 bytes as the section
  // header has it. Without a leading dot alt_len stays 0 and only the exact name matches.
  usize alt_len = 0;
  if (!name.is_empty() && name[0] == '.') {
    alt[alt_len++] = '_';
    alt[alt_len++] = '_';
    for (usize i = 1; i < name.len() && alt_len < 16; ++i) alt[alt_len++] = name[i];
  }
  for (const Section& s : sections_) {
    const Slice<u8> sn = name16(s.name);
    const bool match = sn == name || (alt_len > 0 && sn == Slice<u8>(alt, alt_len));
    if (!match) continue;
    const u32 type = s.flags & SECTION_TYPE;
    // Such sections occupy no bytes in the file, so the result is an empty slice and their offset
    // is not used.
    if (type == S_ZEROFILL || type == S_GB_ZEROFILL || type == S_THREAD_LOCAL_ZEROFILL) return Slice<u8>();
    Slice<u8> out;
    if (!sub_range(hdr_.data, s.offset, s.size, out)) return None;
    return out;
  }
  return None;
}

const Symbol* Object::search_symtab(u64 addr) const noexcept {
  // Symbols sorted by name cannot be searched by address.
  if (by_name_) return nullptr;
  return nearest_symbol(syms_.as_slice(), addr);
}

Option<u64> Object::symbol_address(Slice<u8> name) const noexcept {
  if (!by_name_) {
    // The symbols are in address order here, so a name needs a linear scan, and the lowest address
    // wins among duplicates.
    for (const Symbol& s : syms_)
      if (s.name == name) return s.addr;
    return None;
  }
  const usize lo = partition_point(syms_.len(), [&](usize i) { return compare_bytes(syms_[i].name, name) < 0; });
  if (lo < syms_.len() && syms_[lo].name == name) return syms_[lo].addr;
  return None;
}

const ObjectMapEntry* Object::object_map_entry(u64 addr) const noexcept {
  // This counts the entries that start at or below the address, so the candidate is the one
  // before. With entries at 0x100 and 0x200, address 0x180 gives 1 and selects the first.
  const usize lo = partition_point(map_.len(), [&](usize i) { return map_[i].address <= addr; });
  if (lo == 0) return nullptr;
  const ObjectMapEntry& e = map_[lo - 1];
  // An entry at 0x100 of size 0x20 covers 0x11f but not 0x120. A size of 0 sets no limit, so the
  // entry then reaches up to the next one.
  if (e.size != 0 && addr - e.address >= e.size) return nullptr;
  return &e;
}

bool image_segments(const u8* image, u64 slide, Vec<ImageSegment>& out, u64& bias) {
  if (image == nullptr) return false;
  const u32 magic = load_le32(image);
  if (magic != MH_MAGIC && magic != MH_MAGIC_64) return false;
  const usize hs = magic == MH_MAGIC_64 ? HEADER_SIZE_64 : HEADER_SIZE;
  // The loader mapped the header and its commands; their extent is in the header.
  const u32 sizeofcmds = load_le32(image + 20);
  Option<Header> h = parse_thin(Slice<u8>(image, hs + sizeofcmds));
  if (!h) return false;
  out.clear();
  usize text = 0;
  bool has_text = false, text_at_zero = false;
  const bool ok = for_each_command(*h, [&](u32 cmd, Reader r) {
    Segment seg;
    if (!read_segment(*h, cmd, r, seg)) return;
    if (bytes_eq(name16(seg.name), "__TEXT")) {
      // An index is kept instead of a pointer because later pushes may move the elements.
      text = out.len();
      has_text = true;
      if (seg.fileoff == 0 && seg.filesize != 0) text_at_zero = true;
    }
    out.push(ImageSegment{seg.vmaddr, seg.vmsize});
  });
  if (!ok) return false;
  bias = slide;
  if (!text_at_zero && has_text) {
    // The address is copied first because the loop changes the entry it comes from. With text at
    // 0x1000 and slide 0x5000, a segment at 0x3000 becomes 0x2000 and the bias 0x6000, so their
    // sum remains 0x8000.
    const u64 t = out[text].vmaddr;
    for (ImageSegment& s : out) s.vmaddr -= t;
    bias += t;
  }
  return true;
}

}  // namespace vrel::backtrace::backtrace_internal::macho
