// The host C++ runtime's demangler, the one way this library turns a mangled C++ name back
// into its source form.
//
//   vrel::Option<vrel::String> s = vrel::sys::unix::demangle_cxx(mangled.as_c_str());   // "f(int)"
//
// Nothing for a name the demangler refuses, or whose demangled form is not UTF-8. The text is
// copied into a `String`; the demangler's own buffer is released before returning. Does not
// block.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/system/ffi/c_str.h"

namespace vrel::sys::unix {

VREL_API Option<String> demangle_cxx(const CStr& mangled);

}  // namespace vrel::sys::unix
