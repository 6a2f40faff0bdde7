// Symbolization: turning an instruction address of a stack frame into the symbols at it, each
// with an optional function name, file, line and column. Several symbols for one address are
// functions inlined into each other, innermost first.
//
//   vrel::backtrace::resolve(return_address, [](const vrel::backtrace::Symbol& s) {
//     print(s.name(), s.filename_raw(), s.lineno(), s.colno()); });
//
// The address is taken to be a return address: 1 is subtracted before the lookup (0 stays 0),
// and that adjusted address is what `Symbol::addr` reports. The callback runs once per symbol,
// in order, and not at all when nothing is known. Names and paths are raw bytes owned by the
// resolver: a `Symbol` and everything it hands out are valid only during its callback (copy
// what must outlive it). Resolution reads the images' files and their debug information on
// first use, keeps the last four parsed images, and reports every failure as fewer symbols.
// It never sees images loaded after its first use in the process.
//
// `resolve` takes the global backtrace lock (see "vrel/system/backtrace/lock.h") around the
// lookup; `resolve_unsynchronized` is for callers that already hold it. The callback must not
// resolve, capture or print a backtrace itself (the lock is not reentrant), and must not
// panic: a panic escaping it ends the process with "cannot panic during the backtrace
// function". The first resolution of an image blocks on its files.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/lock.h"

#include <type_traits>

namespace vrel::backtrace {

// A symbol's name: the raw bytes, and their demangled form when they are UTF-8 and the
// demangler takes them. `Display` writes the demangled form (the alternate form `{:#}` without
// a hash suffix) or else the raw bytes as text with U+FFFD for each invalid sequence; `Debug`
// makes the same choice, writing raw text in its quoted, escaped form.
class VREL_API SymbolName {
 public:
  explicit SymbolName(Slice<u8> bytes);

  Slice<u8> as_bytes() const noexcept { return bytes_; }
  // The demangled text, or the raw bytes when they are text; nothing otherwise.
  Option<Str> as_str() const noexcept;
  bool is_demangled() const noexcept { return demangled_.is_some(); }

 private:
  friend struct fmt::Display<SymbolName>;
  friend struct fmt::Debug<SymbolName>;
  Slice<u8> bytes_;
  Option<String> demangled_;
};

// One symbol at an address: from the debug information (a Frame symbol: the adjusted address,
// maybe a name, maybe a file, line and column) or from the symbol table (a Symtab symbol: a
// name only). A line or column the debug information does not state is absent.
class VREL_API Symbol {
 public:
  enum class Kind : u8 { Frame, Symtab };

  Kind kind() const noexcept { return kind_; }
  Option<SymbolName> name() const;
  // The raw name bytes.
  Option<Slice<u8>> name_bytes() const noexcept { return name_; }
  // Frame symbols only.
  Option<void*> addr() const noexcept;
  Option<Slice<u8>> filename_raw() const noexcept { return file_; }
  Option<u32> lineno() const noexcept;
  Option<u32> colno() const noexcept;

  // (Built by the resolver.)
  Symbol(Kind kind, void* addr, Option<Slice<u8>> name, Option<Slice<u8>> file, u32 line, u32 column) noexcept
      : kind_(kind), addr_(addr), name_(name), file_(file), line_(line), column_(column) {}

 private:
  Kind kind_;
  void* addr_;
  Option<Slice<u8>> name_;
  Option<Slice<u8>> file_;
  u32 line_;    // 0: absent
  u32 column_;  // 0: absent
};

}  // namespace vrel::backtrace

namespace vrel::backtrace::backtrace_internal {
VREL_API void resolve_unsynchronized(void* addr, void (*f)(void* ctx, const Symbol& s), void* ctx);
}  // namespace vrel::backtrace::backtrace_internal

namespace vrel::backtrace {

// Calls `f(symbol)` for each symbol at `addr`; the caller holds the global backtrace lock.
template <class F>
void resolve_unsynchronized(void* addr, F&& f) {
  using Fn = std::remove_reference_t<F>;
  backtrace_internal::resolve_unsynchronized(
      addr, [](void* ctx, const Symbol& s) { (*static_cast<Fn*>(ctx))(s); }, static_cast<void*>(&f));
}

// Calls `f(symbol)` for each symbol at `addr`, under the global backtrace lock.
template <class F>
void resolve(void* addr, F&& f) {
  LockGuard guard = lock();
  resolve_unsynchronized(addr, static_cast<F&&>(f));
}

}  // namespace vrel::backtrace

namespace vrel {
template <>
struct fmt::Display<backtrace::SymbolName> {
  VREL_API static fmt::Result fmt(const backtrace::SymbolName& n, fmt::Formatter& f);
};
template <>
struct fmt::Debug<backtrace::SymbolName> {
  VREL_API static fmt::Result fmt(const backtrace::SymbolName& n, fmt::Formatter& f);
};
// Symbol { name: ..., addr: 0x..., lineno: ... }, each field only when known.
template <>
struct fmt::Debug<backtrace::Symbol> {
  VREL_API static fmt::Result fmt(const backtrace::Symbol& s, fmt::Formatter& f);
};
}  // namespace vrel
