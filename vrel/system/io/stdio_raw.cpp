#include "vrel/system/io/stdio_raw.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::io {

namespace {
usize total_len(Slice<IoSlice> bufs) noexcept {
  usize n = 0;
  for (const IoSlice& b : bufs) n += b.len();
  return n;
}
}  // namespace

Result<usize> StdinRaw::read(SliceMut<u8> buf) { return handle_ebadf(inner_.read(buf), usize{0}); }
Result<usize> StdinRaw::read_vectored(SliceMut<IoSliceMut> bufs) {
  return handle_ebadf(inner_.read_vectored(bufs), usize{0});
}
Result<usize> StdinRaw::read_to_end(Vec<u8>& buf) { return handle_ebadf(inner_.read_to_end(buf), usize{0}); }
Result<usize> StdinRaw::read_to_string(String& buf) { return handle_ebadf(inner_.read_to_string(buf), usize{0}); }

// The two output streams differ only in their descriptor.
#define VREL_RAW_WRITER(RAW)                                                                        \
  Result<usize> RAW::write(Slice<u8> buf) { return handle_ebadf(inner_.write(buf), buf.len()); }    \
  Result<usize> RAW::write_vectored(Slice<IoSlice> bufs) {                                          \
    return handle_ebadf(inner_.write_vectored(bufs), total_len(bufs));                              \
  }                                                                                                 \
  Result<Unit> RAW::flush() { return handle_ebadf(inner_.flush(), Unit{}); }                        \
  Result<Unit> RAW::write_all(Slice<u8> buf) { return handle_ebadf(inner_.write_all(buf), Unit{}); } \
  Result<Unit> RAW::write_all_vectored(SliceMut<IoSlice> bufs) {                                    \
    return handle_ebadf(inner_.write_all_vectored(bufs), Unit{});                                   \
  }                                                                                                 \
  Result<Unit> RAW::write_fmt(const fmt::Arguments& args) { return handle_ebadf(inner_.write_fmt(args), Unit{}); }

VREL_RAW_WRITER(StdoutRaw)
VREL_RAW_WRITER(StderrRaw)

#undef VREL_RAW_WRITER

}  // namespace vrel::io

namespace vrel::fmt {
Result Debug<io::StdinRaw>::fmt(const io::StdinRaw&, Formatter& f) { return f.debug_struct("StdinRaw").finish_non_exhaustive(); }
Result Debug<io::StdoutRaw>::fmt(const io::StdoutRaw&, Formatter& f) {
  return f.debug_struct("StdoutRaw").finish_non_exhaustive();
}
Result Debug<io::StderrRaw>::fmt(const io::StderrRaw&, Formatter& f) {
  return f.debug_struct("StderrRaw").finish_non_exhaustive();
}
}  // namespace vrel::fmt
