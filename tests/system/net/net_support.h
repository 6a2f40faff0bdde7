// What the socket tests share: text as bytes and back, and an error's display.
#pragma once

#include "tests/support/sink.h"
#include "vrel/system/io/error.h"

#include <cstring>
#include <string>

namespace vrel_test {

inline vrel::Slice<vrel::u8> bytes(const char* s) {
  return vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s), std::strlen(s));
}
inline std::string text(const vrel::u8* p, vrel::usize n) { return str(vrel::Slice<vrel::u8>(p, n)); }
inline std::string message(const vrel::io::Error& e) { return show<"{}">(e); }

}  // namespace vrel_test
