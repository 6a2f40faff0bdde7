/*
 * Each raw stream operation forwards to the platform stream in `inner_` and passes the result
 * through `handle_ebadf` with the value to report if the descriptor is closed. That value follows
 * the operation's own way of saying it is done: zero for reads, the full byte count for writes
 * that return one, `Unit{}` for the rest.
 */
#include "vrel/system/io/stdio_raw.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::io {

namespace {
// Empty slices add nothing, and an empty sequence gives 0.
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

template <i32 FD>
Result<usize> RawWriter<FD>::write(Slice<u8> buf) {
  return handle_ebadf(inner_.write(buf), buf.len());
}
template <i32 FD>
Result<usize> RawWriter<FD>::write_vectored(Slice<IoSlice> bufs) {
  // The sum is computed on every call, though only a closed descriptor uses it. For slices of 3
  // and 5 bytes it reports 8. Reporting 0 instead would make a `write_all_vectored` loop over this
  // writer fail with `WriteZero`.
  return handle_ebadf(inner_.write_vectored(bufs), total_len(bufs));
}
template <i32 FD>
Result<Unit> RawWriter<FD>::flush() {
  return handle_ebadf(inner_.flush(), Unit{});
}
template <i32 FD>
Result<Unit> RawWriter<FD>::write_all(Slice<u8> buf) {
  return handle_ebadf(inner_.write_all(buf), Unit{});
}
template <i32 FD>
Result<Unit> RawWriter<FD>::write_all_vectored(SliceMut<IoSlice> bufs) {
  return handle_ebadf(inner_.write_all_vectored(bufs), Unit{});
}
template <i32 FD>
Result<Unit> RawWriter<FD>::write_fmt(const fmt::Arguments& args) {
  return handle_ebadf(inner_.write_fmt(args), Unit{});
}

// The header declares these two instantiations `extern`, so the member bodies above are emitted
// here. Another descriptor needs its own `Platform` specialization and a line here.
template class RawWriter<sys::unix::stdio::STDOUT_FD>;
template class RawWriter<sys::unix::stdio::STDERR_FD>;

}  // namespace vrel::io

namespace vrel::fmt {
Result Debug<io::StdinRaw>::fmt(const io::StdinRaw&, Formatter& f) { return f.debug_struct("StdinRaw").finish_non_exhaustive(); }
}  // namespace vrel::fmt
