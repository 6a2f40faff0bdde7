// Finding a member of a static archive by name: the common "!<arch>" format, with the long
// names of both conventions (the name stored after the member header, "#1/<length>", and the
// table of long names, "//" and "/<offset>").
//
//   Option<Slice<u8>> obj = archive::find_member(archive_bytes, Str("foo.o").as_bytes());
//
// Symbol-table members are passed over. The first member with the name wins. Every read is
// checked against the bytes given; a malformed archive ends the search with nothing found.
#pragma once

#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"

namespace vrel::backtrace::backtrace_internal::archive {

Option<Slice<u8>> find_member(Slice<u8> data, Slice<u8> name) noexcept;

}  // namespace vrel::backtrace::backtrace_internal::archive
