// `Mapping`: one parsed image (or object file) ready for lookups: its mapped file, whatever
// else it keeps alive (a `Stash`), its symbol table and the DWARF context over its debug
// information, wherever that lives.
//
//   Option<Box<Mapping>> m = Mapping::open_image(path);
//   m->resolve(lookup_addr, [](const Found& f) { ... });
//
// Where the debug information comes from: for an ELF image (the host's own), the image itself,
// or when it has none its separate debug file (by build ID, then by debug link); for a Mach-O
// image, a `.dSYM` bundle beside it whose UUID matches, else the image itself, whose debug
// map then leads to the object files (or archive members) it was linked from, each parsed on
// first need and remembered, also when it cannot be. A lookup address is an address as the
// image states it (in memory minus the image's bias). `resolve` reports what the debug
// information says at the address (the inlined chain, innermost first), else what the object
// file the address came from says, else the nearest symbol-table name at or below it.
// Nothing found, nothing reported; no lookup allocates once the tables it needs exist. Not
// safe for use by two threads at once.
#pragma once

#include "vrel/alloc/boxed.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/dwarf/context.h"
#include "vrel/system/backtrace/internal/macho.h"
#include "vrel/system/backtrace/internal/stash.h"
#include "vrel/system/sys/unix/mmap.h"

#include <type_traits>

namespace vrel::backtrace::backtrace_internal {

// One symbol found at an address: from the debug information, or (`symtab`) a symbol-table
// name alone. A line or column of 0 is unknown.
struct Found {
  Option<Slice<u8>> name;
  Option<Slice<u8>> file;
  u32 line = 0;
  u32 column = 0;
  bool symtab = false;
};

struct MappingOptions {
  // Where the host keeps separate debug files.
  Slice<u8> debug_dir;
  MappingOptions() noexcept;
};

class Mapping {
 public:
  // The image at `path` (ELF or Mach-O, thin or fat); nothing when it cannot be read.
  static Option<Box<Mapping>> open_image(Slice<u8> path, const MappingOptions& opts = MappingOptions());
  // A Mach-O object file, or the member `member` of the static archive at `path`.
  static Option<Box<Mapping>> open_object(Slice<u8> path, Option<Slice<u8>> member);

  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping();

  template <class F>
  usize resolve(u64 addr, F&& f) {
    using Fn = std::remove_reference_t<F>;
    return resolve(addr, [](void* c, const Found& fd) { (*static_cast<Fn*>(c))(fd); }, static_cast<void*>(&f));
  }
  usize resolve(u64 addr, void (*f)(void* ctx, const Found& found), void* ctx);

  // Where the debug information was found (for tests).
  enum class Source : u8 { Image, SeparateFile, Bundle };
  Source source() const noexcept { return source_; }
  // How many object files of the debug map have been parsed so far, and how many are known
  // unreadable.
  usize objects_parsed() const noexcept;
  usize objects_absent() const noexcept;

 private:
  // (The parsed object is owned through a plain pointer: a box of the type being defined
  // cannot be named inside it.)
  struct ObjectSlot {
    u8 state = 0;  // 0 not tried, 1 absent, 2 parsed and owned by `mapping`
    Mapping* mapping = nullptr;
  };

  template <class>
  friend class vrel::Box;
  explicit Mapping(sys::unix::Mmap&& map) noexcept : map_(std::move(map)) {}
  static Option<Box<Mapping>> open_elf(sys::unix::Mmap&& map, Slice<u8> path, const MappingOptions& opts);
  static Option<Box<Mapping>> open_macho(sys::unix::Mmap&& map, Slice<u8> path);
  static Option<Box<Mapping>> from_macho(sys::unix::Mmap&& map, Slice<u8> image);
  static Option<Box<Mapping>> load_dsym(Slice<u8> dir, const macho::Uuid& uuid);
  void build_macho_context(const macho::Header& h);
  // The frames of the debug information at `addr`; `symbol`, when given, is the symbol the
  // address lies in (else the symbol table is searched).
  usize frames(u64 addr, void (*f)(void*, const Found&), void* ctx, const macho::Symbol* symbol = nullptr);
  // The nearest symbol at or below `addr`: its name and address.
  bool search_symtab(u64 addr, Slice<u8>& name, u64& at) const noexcept;
  Mapping* object_mapping(u32 index);

  sys::unix::Mmap map_;
  Stash stash_;
  Source source_ = Source::Image;
  Vec<SymtabEntry> elf_syms_;  // sorted by address, global names first at each
  Option<macho::Object> macho_;
  Vec<ObjectSlot> objects_;
  Option<Box<dwarf::Context>> dwarf_;
};

}  // namespace vrel::backtrace::backtrace_internal
