// Reading Mach-O files: thin images of either width and byte order, the x86-64 slice of a fat
// file, load commands, the UUID, the DWARF sections, the symbol table and the debug map its
// stab entries form.
//
//   Option<macho::Header> h = macho::find_header(file_bytes);
//   Option<macho::Object> obj = macho::Object::parse(*h);   obj->section(name);   obj->search_symtab(addr);
//
// The record layouts are those of the format's published definition, read field by field in
// the file's byte order (fat headers are always big-endian). Every read is checked against the
// bytes given: a malformed file yields fewer commands, sections or symbols, never a read
// outside them. Views returned point into those bytes.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/reader.h"
#include "vrel/system/backtrace/internal/search.h"

#include <type_traits>

namespace vrel::backtrace::backtrace_internal::macho {

inline constexpr u32 MH_MAGIC = 0xfeedface;
inline constexpr u32 MH_CIGAM = 0xcefaedfe;
inline constexpr u32 MH_MAGIC_64 = 0xfeedfacf;
inline constexpr u32 MH_CIGAM_64 = 0xcffaedfe;
inline constexpr u32 FAT_MAGIC = 0xcafebabe;
inline constexpr u32 FAT_MAGIC_64 = 0xcafebabf;
inline constexpr u32 CPU_TYPE_X86_64 = 0x01000007;
inline constexpr u32 MH_OBJECT = 0x1;
inline constexpr u32 LC_SEGMENT = 0x1;
inline constexpr u32 LC_SYMTAB = 0x2;
inline constexpr u32 LC_SEGMENT_64 = 0x19;
inline constexpr u32 LC_UUID = 0x1b;
inline constexpr u8 N_STAB = 0xe0;
inline constexpr u8 N_TYPE = 0x0e;
inline constexpr u8 N_UNDF = 0x0;
inline constexpr u8 N_EXT = 0x01;
inline constexpr u8 N_FUN = 0x24;
inline constexpr u8 N_SO = 0x64;
inline constexpr u8 N_OSO = 0x66;
inline constexpr u32 SECTION_TYPE = 0xff;
inline constexpr u32 S_ZEROFILL = 0x1;
inline constexpr u32 S_GB_ZEROFILL = 0xc;
inline constexpr u32 S_THREAD_LOCAL_ZEROFILL = 0x12;

// Sizes of the records: mach_header, mach_header_64, segment_command(_64), section(_64),
// nlist(_64), fat_arch(_64).
inline constexpr usize HEADER_SIZE = 28;
inline constexpr usize HEADER_SIZE_64 = 32;
inline constexpr usize SEGMENT_SIZE = 56;
inline constexpr usize SEGMENT_SIZE_64 = 72;
inline constexpr usize SECTION_SIZE = 68;
inline constexpr usize SECTION_SIZE_64 = 80;
inline constexpr usize NLIST_SIZE = 12;
inline constexpr usize NLIST_SIZE_64 = 16;
inline constexpr usize FAT_ARCH_SIZE = 20;
inline constexpr usize FAT_ARCH_SIZE_64 = 32;

// A thin image: `data` starts at its header, and its file offsets count from there.
struct Header {
  Slice<u8> data;
  bool big_endian;
  bool is64;
  u32 cputype;
  u32 filetype;
  u32 ncmds;
  u32 sizeofcmds;

  usize size() const noexcept { return is64 ? HEADER_SIZE_64 : HEADER_SIZE; }
  Reader reader() const noexcept { return Reader(data, big_endian); }
};

// A thin header at the start of `data`, of either width and byte order.
Option<Header> parse_thin(Slice<u8> data) noexcept;
// A thin header at the start of `data`, or the x86-64 slice of a fat file (32-bit or 64-bit
// fat header); nothing for any other start.
Option<Header> find_header(Slice<u8> data) noexcept;

// Calls `f(cmd, command)` for each load command in order, `command` reading the whole command
// (its cmd and cmdsize included). False when the list is truncated or malformed; the commands
// before the fault have been passed on.
bool for_each_command(const Header& h, void (*f)(void* ctx, u32 cmd, Reader command), void* ctx) noexcept;
template <class F>
bool for_each_command(const Header& h, F&& f) {
  using Fn = std::remove_reference_t<F>;
  return for_each_command(h, [](void* c, u32 cmd, Reader r) { (*static_cast<Fn*>(c))(cmd, r); },
                          static_cast<void*>(&f));
}

struct Uuid {
  u8 bytes[16];
  bool operator==(const Uuid& o) const noexcept;
};
Option<Uuid> uuid(const Header& h) noexcept;

// A segment command: its name and placement, and a cursor on its section records.
struct Segment {
  u8 name[16];
  u64 vmaddr, vmsize, fileoff, filesize;
  u32 nsects;
  Reader sections;
};
// Reads the segment command `command` (of type `cmd`); false when it is not one or is cut.
bool read_segment(const Header& h, u32 cmd, Reader command, Segment& out) noexcept;

// A 16-byte name field as bytes, up to its first NUL.
Slice<u8> name16(const u8* field) noexcept;

struct Section {
  u8 name[16];
  u64 addr, size;
  u32 offset, flags;
};

using Symbol = SymtabEntry;

// Where an address range of an image came from: the function `name` of object file `object`.
struct ObjectMapEntry {
  u64 address;
  u64 size;
  Slice<u8> name;
  u32 object;
};

// An object file named by the debug map: a path, or an archive path and a member name.
struct ObjectFile {
  Slice<u8> path;
  Option<Slice<u8>> member;
};

class Object {
 public:
  static Option<Object> parse(const Header& h);

  const Header& header() const noexcept { return hdr_; }

  // The DWARF section with the name used elsewhere (".debug_info"): a section of that name, or
  // of the Mach-O form of it ("__debug_info", cut to the 16 bytes a name may have). Zero-fill
  // sections are empty; one reaching outside the file is absent.
  Option<Slice<u8>> section(Slice<u8> name) const noexcept;

  // The last symbol at or below `addr` (images: symbols sorted by address); of several at that
  // address, an external one before the others, else the first in the table.
  const Symbol* search_symtab(u64 addr) const noexcept;
  // The address of the symbol `name` (object files: symbols sorted by name).
  Option<u64> symbol_address(Slice<u8> name) const noexcept;

  // The debug-map entry covering `addr`.
  const ObjectMapEntry* object_map_entry(u64 addr) const noexcept;
  Slice<ObjectFile> objects() const noexcept { return objects_.as_slice(); }

  Slice<Symbol> symbols() const noexcept { return syms_.as_slice(); }
  bool sorted_by_name() const noexcept { return by_name_; }

 private:
  Object() noexcept = default;
  void read_symtab(Reader command);

  Header hdr_{};
  Vec<Section> sections_;
  Vec<Symbol> syms_;
  bool by_name_ = false;
  Vec<ObjectMapEntry> map_;  // sorted by address
  Vec<ObjectFile> objects_;
};

// The segments an image in memory states (header and load commands at `image`), for the list
// of loaded images: each segment command's address and size in memory, and the bias, which
// starts as `slide`. When no "__TEXT" segment maps file offset 0 (with bytes), addresses are
// made relative to the text segment's. False when the header is not a native-order Mach-O one
// or its command list is malformed.
struct ImageSegment {
  u64 vmaddr;
  u64 vmsize;
};
bool image_segments(const u8* image, u64 slide, Vec<ImageSegment>& out, u64& bias);

}  // namespace vrel::backtrace::backtrace_internal::macho
