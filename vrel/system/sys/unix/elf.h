// Reading the host's own object format, ELF (64-bit, little-endian): the sections, symbols and
// notes of an image file, the loadable segments of an image in memory, and the separate debug
// file that carries an image's debug information.
//
//   vrel::Option<vrel::sys::unix::elf::ElfFile> f = vrel::sys::unix::elf::ElfFile::parse(bytes);
//   vrel::Option<vrel::Slice<vrel::u8>> info = f->section(vrel::Str(".debug_info").as_bytes());
//
// Every read of a file is bounds-checked against the bytes given: a malformed file yields
// fewer sections or symbols, never a read outside them. Views returned point into those
// bytes and live as long as they do. Sections that are compressed (the host's toolchain does
// not compress by default, and nothing here decompresses) count as absent.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/sys/unix/mmap.h"

#include <type_traits>

namespace vrel::sys::unix::elf {

// The first four bytes of every ELF file.
inline bool has_magic(Slice<u8> data) noexcept {
  return data.len() >= 4 && data[0] == 0x7f && data[1] == 'E' && data[2] == 'L' && data[3] == 'F';
}

class VREL_API ElfFile {
 public:
  // Accepts a 64-bit little-endian file whose section headers lie inside it (a file without
  // section headers parses, with no sections).
  static Option<ElfFile> parse(Slice<u8> data) noexcept;

  Slice<u8> data() const noexcept { return data_; }

  // The first section of that name: empty for a section that occupies no file space, absent
  // when missing, compressed or reaching outside the file.
  Option<Slice<u8>> section(Slice<u8> name) const noexcept;

  // The descriptor of the GNU build-ID note, if there is one.
  Option<Slice<u8>> build_id() const noexcept;

  // The file name and checksum of the `.gnu_debuglink` section, if there is one.
  bool debuglink(Slice<u8>& name, u32& crc) const noexcept;

  // Whether the file has a full symbol table (not only the dynamic one).
  bool has_symtab() const noexcept;

  // Calls `f(name, address, global)` for every defined, named function, object or untyped
  // symbol of the full symbol table, or of the dynamic one when there is no full table;
  // `global` tells a symbol visible outside its object file (global or weak binding).
  template <class F>
  void for_each_symbol(F&& f) const {
    using Fn = std::remove_reference_t<F>;
    symbols([](void* ctx, Slice<u8> name, u64 addr, bool global) { (*static_cast<Fn*>(ctx))(name, addr, global); },
            static_cast<void*>(&f));
  }

 private:
  ElfFile() noexcept = default;
  void symbols(void (*f)(void*, Slice<u8>, u64, bool), void* ctx) const noexcept;
  // The header of section `i` (`i` < count), as its bytes.
  Slice<u8> shdr(usize i) const noexcept;
  Option<Slice<u8>> section_data(Slice<u8> hdr) const noexcept;
  Option<usize> find(Slice<u8> name) const noexcept;
  Option<usize> find_type(u32 type) const noexcept;

  Slice<u8> data_;
  Slice<u8> shdrs_;
  usize shnum_ = 0;
  Slice<u8> shstrtab_;
};

// The loadable segments (stated address, size in memory) of an image whose ELF header is
// mapped at `header`, as the loader mapped it. False when the header is not one this host
// loads; nothing is reported then.
VREL_API bool for_each_load_segment(const void* header, void (*f)(void* ctx, u64 vaddr, u64 memsz), void* ctx) noexcept;

// The CRC-32 that `.gnu_debuglink` records (the IEEE polynomial, reflected, starting at `crc`).
VREL_API u32 crc32(u32 crc, Slice<u8> bytes) noexcept;

// Where the host keeps separate debug files.
inline constexpr const char DEBUG_DIR[] = "/usr/lib/debug";

// Looks for the separate debug file of the image `image` loaded from `path`: first by build ID,
// `<debug_dir>/.build-id/<2 hex digits>/<the rest>.debug`, whose own build ID must match; then
// by `.gnu_debuglink` name, beside the image, in its `.debug` folder and under
// `<debug_dir>/<the image's folder>`, whose checksum must match. The first file that fits is
// mapped and returned.
VREL_API Option<Mmap> find_debug_file(const ElfFile& image, Slice<u8> path, Slice<u8> debug_dir) noexcept;

}  // namespace vrel::sys::unix::elf
