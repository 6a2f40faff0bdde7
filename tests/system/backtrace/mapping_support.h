// Resolving through one parsed image in the symbolization tests.
#pragma once

#include "vrel/system/backtrace/internal/mapping.h"

#include "tests/system/backtrace/support.h"

#include <string>

namespace symtest {

inline vrel::Slice<vrel::u8> bytes(const std::string& s) {
  return vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s.data()), s.size());
}
inline std::string text(vrel::Option<vrel::Slice<vrel::u8>> b) {
  return b ? std::string(reinterpret_cast<const char*>(b->data()), b->len()) : std::string();
}

// What the image answers at `addr` (a stated address); `symtab` tells a symbol-table answer.
inline Chain resolve_in(vrel::backtrace::backtrace_internal::Mapping& m, uint64_t addr, bool* symtab = nullptr) {
  Chain c;
  bool st = false;
  m.resolve(addr, [&](const vrel::backtrace::backtrace_internal::Found& f) {
    c.push_back(Frame{text(f.name), text(f.file), f.line, f.column});
    st = f.symtab;
  });
  if (symtab) *symtab = st;
  return c;
}

}  // namespace symtest
