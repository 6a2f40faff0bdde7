#include "vrel/system/sys/unix/demangle.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace vrel::sys::unix {

Option<String> demangle_cxx(const CStr& mangled) {
  int status = 0;
  // The demangler allocates its result with the C allocator, which is where it goes back.
  char* out = abi::__cxa_demangle(mangled.as_ptr(), nullptr, nullptr, &status);
  if (out == nullptr) return None;
  Option<String> s;
  if (status == 0) {
    const usize n = std::strlen(out);
    // Identifiers are copied through as they are: text only if the name was.
    Result<String, FromUtf8Error> t =
        String::from_utf8(Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(out), n)));
    if (t.is_ok()) s = std::move(t).unwrap_unchecked();
  }
  std::free(out);
  return s;
}

}  // namespace vrel::sys::unix
