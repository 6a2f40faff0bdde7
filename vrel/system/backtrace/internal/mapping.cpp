#include "vrel/system/backtrace/internal/mapping.h"

#include "vrel/alloc/slice/sort.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/backtrace/internal/archive.h"
#include "vrel/system/backtrace/internal/path.h"
#include "vrel/system/sys/unix/elf.h"

namespace vrel::backtrace::backtrace_internal {

namespace {

constexpr const char* DWARF_SECTIONS[] = {".debug_info",        ".debug_abbrev", ".debug_line",   ".debug_str",
                                          ".debug_line_str",    ".debug_str_offsets", ".debug_addr",
                                          ".debug_ranges",      ".debug_rnglists",    ".debug_aranges"};

Slice<u8> lit(const char* s) noexcept { return Slice<u8>(reinterpret_cast<const u8*>(s), __builtin_strlen(s)); }

// The DWARF sections of a file, through its own section lookup; a missing one is empty.
template <class Lookup>
dwarf::Sections sections_of(Lookup&& find, bool big_endian) {
  dwarf::Sections s;
  Slice<u8>* slots[] = {&s.info,        &s.abbrev, &s.line,   &s.str,      &s.line_str,
                        &s.str_offsets, &s.addr,   &s.ranges, &s.rnglists, &s.aranges};
  for (usize i = 0; i < sizeof slots / sizeof slots[0]; ++i) {
    Option<Slice<u8>> d = find(lit(DWARF_SECTIONS[i]));
    *slots[i] = d ? *d : Slice<u8>();
  }
  s.big_endian = big_endian;
  return s;
}

bool ends_with(Slice<u8> s, const char* suffix) noexcept {
  const Slice<u8> x = lit(suffix);
  return s.len() >= x.len() && Slice<u8>(s.data() + s.len() - x.len(), x.len()) == x;
}

}  // namespace

MappingOptions::MappingOptions() noexcept : debug_dir(lit(sys::unix::elf::DEBUG_DIR)) {}

Option<Box<Mapping>> Mapping::open_image(Slice<u8> path, const MappingOptions& opts) {
  Option<sys::unix::Mmap> map = path::map_file(path);
  if (!map) return None;
  // This host's own images are ELF; Mach-O files are read as the platform's images.
  if (sys::unix::elf::has_magic(map->bytes())) return open_elf(std::move(*map), path, opts);
  return open_macho(std::move(*map), path);
}

Option<Box<Mapping>> Mapping::open_elf(sys::unix::Mmap&& map, Slice<u8> path, const MappingOptions& opts) {
  Option<sys::unix::elf::ElfFile> image = sys::unix::elf::ElfFile::parse(map.bytes());
  if (!image) return None;
  Box<Mapping> m = Box<Mapping>::make(std::move(map));
  Option<sys::unix::elf::ElfFile> debug;
  Option<Slice<u8>> info = image->section(lit(".debug_info"));
  if (!info || info->is_empty()) {
    Option<sys::unix::Mmap> d = sys::unix::elf::find_debug_file(*image, path, opts.debug_dir);
    if (d) {
      debug = sys::unix::elf::ElfFile::parse(m->stash_.cache_mmap(std::move(*d)));
      if (debug) m->source_ = Source::SeparateFile;
    }
  }
  const sys::unix::elf::ElfFile& dwarf_file = debug ? *debug : *image;
  // The full symbol table, from the debug file when the image kept only the dynamic one.
  const sys::unix::elf::ElfFile& sym_file = (!image->has_symtab() && debug && debug->has_symtab()) ? *debug : *image;
  sym_file.for_each_symbol(
      [&](Slice<u8> name, u64 addr, bool global) { m->elf_syms_.push(SymtabEntry{name, addr, global}); });
  // Of several names at one address, the global one is the function's own; the local ones
  // are aliases the library keeps for itself.
  slice::sort_by(m->elf_syms_, [](const SymtabEntry& a, const SymtabEntry& b) {
    if (a.addr != b.addr) return a.addr <=> b.addr;
    return static_cast<int>(b.external) <=> static_cast<int>(a.external);
  });
  m->dwarf_ = Box<dwarf::Context>::make(sections_of([&](Slice<u8> n) { return dwarf_file.section(n); }, false));
  return m;
}

void Mapping::build_macho_context(const macho::Header& h) {
  macho_ = macho::Object::parse(h);
  const macho::Object& obj = *macho_;
  dwarf_ = Box<dwarf::Context>::make(sections_of([&](Slice<u8> n) { return obj.section(n); }, h.big_endian));
  objects_.resize_with(obj.objects().len(), [] { return ObjectSlot(); });
}

Option<Box<Mapping>> Mapping::from_macho(sys::unix::Mmap&& map, Slice<u8> image) {
  Option<macho::Header> h = macho::find_header(image);
  if (!h) return None;
  Box<Mapping> m = Box<Mapping>::make(std::move(map));
  m->build_macho_context(*h);
  return m;
}

Option<Box<Mapping>> Mapping::open_macho(sys::unix::Mmap&& map, Slice<u8> path) {
  Option<macho::Header> h = macho::find_header(map.bytes());
  if (!h) return None;
  Option<macho::Uuid> id = macho::uuid(*h);
  Option<Slice<u8>> dir = path::parent(path);
  if (id && dir) {
    Option<Box<Mapping>> bundle = load_dsym(*dir, *id);
    if (bundle) return bundle;
  }
  const Slice<u8> bytes = map.bytes();
  return from_macho(std::move(map), bytes);
}

Option<Box<Mapping>> Mapping::load_dsym(Slice<u8> dir, const macho::Uuid& uuid) {
  Option<Box<Mapping>> found;
  (void)path::list_dir(dir, [&](Slice<u8> entry) {
    if (str::from_utf8(entry).is_err() || !ends_with(entry, ".dSYM")) return true;
    const Vec<u8> bundle = path::join(dir, entry);
    const Vec<u8> dwarf_dir = path::join(bundle.as_slice(), lit("Contents/Resources/DWARF"));
    // Any candidate that cannot be mapped ends the search of its bundle.
    (void)path::list_dir(dwarf_dir.as_slice(), [&](Slice<u8> name) {
      const Vec<u8> file = path::join(dwarf_dir.as_slice(), name);
      Option<sys::unix::Mmap> map = path::map_file(file.as_slice());
      if (!map) return false;
      Option<macho::Header> h = macho::find_header(map->bytes());
      if (!h) return true;
      Option<macho::Uuid> other = macho::uuid(*h);
      if (!other || !(*other == uuid)) return true;
      Box<Mapping> m = Box<Mapping>::make(std::move(*map));
      m->build_macho_context(*h);
      m->source_ = Source::Bundle;
      found = std::move(m);
      return false;
    });
    return found.is_none();
  });
  return found;
}

Option<Box<Mapping>> Mapping::open_object(Slice<u8> path, Option<Slice<u8>> member) {
  Option<sys::unix::Mmap> map = path::map_file(path);
  if (!map) return None;
  Slice<u8> bytes = map->bytes();
  if (member) {
    Option<Slice<u8>> m = archive::find_member(bytes, *member);
    if (!m) return None;
    bytes = *m;
  }
  Option<macho::Header> h = macho::parse_thin(bytes);
  if (!h) return None;
  Box<Mapping> m = Box<Mapping>::make(std::move(*map));
  m->build_macho_context(*h);
  return m;
}

namespace {
bool is_mangled(Slice<u8> n) noexcept {
  return (n.len() >= 2 && n[0] == '_' && n[1] == 'Z') || (n.len() >= 3 && n[0] == '_' && n[1] == '_' && n[2] == 'Z');
}
}  // namespace

usize Mapping::frames(u64 addr, void (*f)(void*, const Found&), void* ctx, const macho::Symbol* symbol) {
  if (!dwarf_) return 0;
  return (*dwarf_)->find_frames(addr, [&](const dwarf::Frame& fr) {
    Found fd;
    fd.name = fr.name;
    fd.file = fr.file;
    fd.line = fr.line;
    fd.column = fr.column;
    // A function entry without a linkage name (virtual members, a lambda's invoker, names the
    // compiler spelled with their template arguments) names only the bare function; the
    // mangled symbol that starts within the same stretch of code is its full name. Code that
    // no function entry covers takes whatever symbol starts there.
    if (fr.outermost && (fr.plain_name || !fr.name)) {
      Slice<u8> name;
      u64 at;
      bool have = false;
      if (symbol != nullptr) {
        name = symbol->name;
        at = symbol->addr;
        have = true;
      } else {
        have = search_symtab(addr, name, at);
      }
      if (have && at >= fr.range_begin && (!fr.name || is_mangled(name))) fd.name = name;
    }
    f(ctx, fd);
  });
}

bool Mapping::search_symtab(u64 addr, Slice<u8>& name, u64& at) const noexcept {
  if (macho_) {
    const macho::Symbol* s = macho_->search_symtab(addr);
    if (s == nullptr) return false;
    name = s->name;
    at = s->addr;
    return true;
  }
  const SymtabEntry* s = nearest_symbol(elf_syms_.as_slice(), addr);
  if (s == nullptr) return false;
  name = s->name;
  at = s->addr;
  return true;
}

Mapping::~Mapping() {
  for (ObjectSlot& slot : objects_)
    if (slot.mapping != nullptr) (void)Box<Mapping>::from_raw(slot.mapping);
}

Mapping* Mapping::object_mapping(u32 index) {
  if (index >= objects_.len()) return nullptr;
  ObjectSlot& slot = objects_[index];
  if (slot.state == 0) {
    const macho::ObjectFile& of = macho_->objects()[index];
    Option<Box<Mapping>> m = open_object(of.path, of.member);
    slot.state = 1;
    if (m) {
      slot.mapping = m->into_raw();
      slot.state = 2;
    }
  }
  return slot.mapping;
}

usize Mapping::resolve(u64 addr, void (*f)(void* ctx, const Found& found), void* ctx) {
  usize n = frames(addr, f, ctx);
  if (n > 0) return n;
  if (macho_) {
    if (const macho::ObjectMapEntry* e = macho_->object_map_entry(addr)) {
      if (Mapping* obj = object_mapping(e->object); obj != nullptr && obj->macho_) {
        // The function's address in the object file, as far from its symbol as in the image.
        Option<u64> at = obj->macho_->symbol_address(e->name);
        if (at) {
          // The debug map's name for the function stands in for the object's symbol table,
          // which is ordered by name.
          const macho::Symbol sym{e->name, *at, true};
          n = obj->frames(addr - e->address + *at, f, ctx, &sym);
        }
        if (n > 0) return n;
      }
    }
  }
  Slice<u8> name;
  u64 at;
  if (!search_symtab(addr, name, at)) return 0;
  Found fd;
  fd.name = name;
  fd.symtab = true;
  f(ctx, fd);
  return 1;
}

usize Mapping::objects_parsed() const noexcept {
  usize n = 0;
  for (const ObjectSlot& s : objects_) n += s.state == 2;
  return n;
}

usize Mapping::objects_absent() const noexcept {
  usize n = 0;
  for (const ObjectSlot& s : objects_) n += s.state == 1;
  return n;
}

}  // namespace vrel::backtrace::backtrace_internal
