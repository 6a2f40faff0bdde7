#include "vrel/system/sys/unix/args.h"

#include "vrel/system/sys/unix/compat/crt_externs.h"

#include <climits>
#include <cstring>

namespace vrel::sys::unix::args {

void init(isize argc, const u8* const* argv) noexcept {
  // The host's C runtime keeps no copy of its own, so the runtime's start hands this one over.
  if (argc < 0 || argc > INT_MAX || argv == nullptr) return;
  compat::record_args(static_cast<int>(argc), const_cast<char**>(reinterpret_cast<const char* const*>(argv)));
}

Vec<OsString> args() {
  const int argc = *_NSGetArgc();
  char** const argv = *_NSGetArgv();
  Vec<OsString> out;
  if (argv == nullptr || argc <= 0) return out;
  out.reserve_exact(static_cast<usize>(argc));
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    // (A vector that ends early is taken as ending there.)
    if (a == nullptr) break;
    out.push(OsString::from_vec(Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(a), std::strlen(a)))));
  }
  return out;
}

}  // namespace vrel::sys::unix::args
