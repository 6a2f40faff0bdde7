// Copying between streams.
//
//   VREL_TRY(vrel::io::copy(reader, writer));    // everything, through an 8 KiB buffer
//
// `copy` reads until the end of the reader and writes each piece whole to the writer,
// returning the count copied; `Interrupted` reads are retried, any other failure on either
// side ends it (what was copied stays written). Readers and writers may be the interfaces'
// implementations or anything with their `read` / `write` (a descriptor owner, for one).
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/io/buf_read.h"
#include "vrel/system/io/error.h"
#include "vrel/system/io/io_slice.h"
#include "vrel/system/io/read.h"
#include "vrel/system/io/seek.h"
#include "vrel/system/io/write.h"

#include <type_traits>

namespace vrel::io {

// The buffer size of the library's buffered streams and of `copy`.
inline constexpr usize DEFAULT_BUF_SIZE = 8 * 1024;

namespace io_internal {
template <class R>
bool wants_zeroing(const R& r) noexcept {
  if constexpr (requires { r.initializer(); }) return r.initializer().should_initialize();
  else return true;
}
template <class W>
Result<Unit> copy_write_all(W& w, Slice<u8> buf) {
  if constexpr (std::is_base_of_v<Write, W>) return w.write_all(buf);
  else return io_internal::write_all_loop(w, buf);
}
}  // namespace io_internal

template <io_internal::Reader R, io_internal::Writer W>
Result<u64> copy(R& reader, W& writer) {
  u8 buf[DEFAULT_BUF_SIZE];
  // Readers that may look at the destination get it zeroed, once.
  if (io_internal::wants_zeroing(reader)) __builtin_memset(buf, 0, sizeof buf);
  u64 written = 0;
  for (;;) {
    Result<usize> res = reader.read(SliceMut<u8>(buf, sizeof buf));
    if (VREL_UNLIKELY(res.is_err())) {
      if (res.unwrap_err_unchecked().kind() == ErrorKind::Interrupted) continue;
      return Err(std::move(res).unwrap_err_unchecked());
    }
    const usize n = res.unwrap_unchecked();
    if (n == 0) return Ok(written);
    if (VREL_UNLIKELY(n > sizeof buf)) io_internal::read_overflow_fail();
    VREL_TRY(io_internal::copy_write_all(writer, Slice<u8>(buf, n)));
    written += n;
  }
}

}  // namespace vrel::io
