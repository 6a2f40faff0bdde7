/*
 * Looks up an instruction address in the global cache, hands each symbol found to a callback, and
 * formats symbols and their names. A Symbol holds raw name bytes; demangling happens when a
 * SymbolName is built from them, and the formatters prefer that form over the raw bytes. The
 * lookup takes no lock itself, so the caller must already hold the global backtrace lock.
 */
#include "vrel/system/backtrace/symbolize.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/str/lossy.h"
#include "vrel/core/str/validations.h"
#include "vrel/system/backtrace/internal/bomb.h"
#include "vrel/system/backtrace/internal/cache.h"
#include "vrel/system/backtrace/internal/demangle.h"

namespace vrel::backtrace {

SymbolName::SymbolName(Slice<u8> bytes) : bytes_(bytes), demangled_(backtrace_internal::demangle(bytes)) {}

Option<Str> SymbolName::as_str() const noexcept {
  if (demangled_) return demangled_->as_str();
  Result<Str, str::Utf8Error> s = str::from_utf8(bytes_);
  if (s.is_ok()) return s.unwrap_unchecked();
  return None;
}

// Demangles anew on each call, so keep the result if it is needed twice; name_bytes() avoids that
// work.
Option<SymbolName> Symbol::name() const {
  if (!name_) return None;
  return SymbolName(*name_);
}

Option<void*> Symbol::addr() const noexcept {
  if (kind_ != Kind::Frame) return None;
  return addr_;
}

Option<u32> Symbol::lineno() const noexcept {
  if (line_ == 0) return None;
  return line_;
}

Option<u32> Symbol::colno() const noexcept {
  if (column_ == 0) return None;
  return column_;
}

}  // namespace vrel::backtrace

namespace vrel::backtrace::backtrace_internal {

void resolve_unsynchronized(void* addr, void (*f)(void* ctx, const Symbol& s), void* ctx) {
  // A frame's address is where its call returns to, one past the call: the byte before it
  // belongs to the call itself.
  const u64 raw = reinterpret_cast<u64>(addr);
  // When a call is a function's last instruction, its return address can already lie in the next
  // function. A 5-byte call at 0x1000 returns to 0x1005 and is looked up as 0x1004. 0 is kept
  // because subtracting would wrap to the highest address.
  const u64 adjusted = raw == 0 ? 0 : raw - 1;
  void* const at = reinterpret_cast<void*>(adjusted);
  (void)backtrace_internal::global_cache().resolve(adjusted, [&](const backtrace_internal::Found& fd) {
    const Symbol s(fd.symtab ? Symbol::Kind::Symtab : Symbol::Kind::Frame, at, fd.name, fd.file, fd.line, fd.column);
    // Armed only around the callback: a panic unwinding out of f skips disarm(), and the bomb then
    // ends the process.
    backtrace_internal::Bomb bomb;
    f(ctx, s);
    bomb.disarm();
  });
}

}  // namespace vrel::backtrace::backtrace_internal

namespace vrel {

namespace {
fmt::Result write_lossy(Slice<u8> bytes, fmt::Formatter& f, bool debug) {
  if (debug) {
    for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(bytes).chunks()) {
      if (fmt::Debug<Str>::fmt(c.valid, f).is_err()) return Err(fmt::Error{});
      if (!c.broken.is_empty() && fmt::Debug<Str>::fmt("\uFFFD", f).is_err()) return Err(fmt::Error{});
    }
    return Ok();
  }
  // Each chunk is valid text plus the broken bytes that follow it, if any: the bytes 61 FF 62 come
  // out as a, U+FFFD, b.
  for (str::Utf8LossyChunk c : str::Utf8Lossy::from_bytes(bytes).chunks()) {
    if (f.write_str(c.valid).is_err()) return Err(fmt::Error{});
    if (!c.broken.is_empty() && f.write_str("\uFFFD").is_err()) return Err(fmt::Error{});
  }
  return Ok();
}

fmt::Result write_demangled(const String& d, fmt::Formatter& f) {
  const Str s = d.as_str();
  // The alternate flag matters only here; names without a demangled form are written the same
  // either way.
  return f.write_str(f.alternate() ? backtrace::backtrace_internal::without_hash(s) : s);
}
}  // namespace

fmt::Result fmt::Display<backtrace::SymbolName>::fmt(const backtrace::SymbolName& n, fmt::Formatter& f) {
  if (n.demangled_) return write_demangled(*n.demangled_, f);
  return write_lossy(n.bytes_, f, false);
}

fmt::Result fmt::Debug<backtrace::SymbolName>::fmt(const backtrace::SymbolName& n, fmt::Formatter& f) {
  if (n.demangled_) return write_demangled(*n.demangled_, f);
  return write_lossy(n.bytes_, f, true);
}

// Kind, file and column are not shown, and a Symtab symbol has no addr field.
fmt::Result fmt::Debug<backtrace::Symbol>::fmt(const backtrace::Symbol& s, fmt::Formatter& f) {
  fmt::DebugStruct d = f.debug_struct("Symbol");
  Option<backtrace::SymbolName> name = s.name();
  if (name) d.field("name", *name);
  Option<void*> addr = s.addr();
  if (addr) d.field("addr", *addr);
  Option<u32> line = s.lineno();
  if (line) d.field("lineno", *line);
  return d.finish();
}

}  // namespace vrel
