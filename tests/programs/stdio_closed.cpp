// The raw standard streams with one standard descriptor really closed (argv[1]: "in", "out" or
// "err"), or with standard output a pipe nobody reads ("pipe"). Every check that fails is
// reported on a descriptor that is still open; the exit code is the number of failures.
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/alloc/alloc.h"
#include "vrel/system/io/stdio_raw.h"
#include "vrel/system/sys_common/util.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace vrel;

namespace {

int report_fd = 2;
int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  ++failures;
  std::string line = std::string("FAIL ") + what + "\n";
  (void)!write(report_fd, line.data(), line.size());
}

template <class T>
bool is_ok_with(const io::Result<T>& r, const T& v) {
  return r.is_ok() && r.unwrap_unchecked() == v;
}

bool is_ebadf(const io::Result<usize>& r) {
  return r.is_err() && r.unwrap_err_unchecked().raw_os_error() == Option<i32>(EBADF);
}

const u8 HELLO[] = {'h', 'e', 'l', 'l', 'o'};

// Every writing operation of a raw output stream whose descriptor is closed succeeds in full.
template <class Raw>
void writes_vanish(Raw raw) {
  check(is_ok_with(raw.write(Slice<u8>(HELLO, 5)), usize{5}), "write reports every byte");
  io::IoSlice parts[] = {io::IoSlice(Slice<u8>(HELLO, 2)), io::IoSlice(Slice<u8>(HELLO + 2, 3))};
  check(is_ok_with(raw.write_vectored(Slice<io::IoSlice>(parts, 2)), usize{5}), "write_vectored reports every byte");
  check(raw.write_all(Slice<u8>(HELLO, 5)).is_ok(), "write_all succeeds");
  check(raw.write_all_vectored(SliceMut<io::IoSlice>(parts, 2)).is_ok(), "write_all_vectored succeeds");
  check(io::write<"{} and {}\n">(raw, 1, 2).is_ok(), "write_fmt succeeds");
  check(raw.flush().is_ok(), "flush succeeds");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "out") {
    close(1);
    check(is_ebadf(sys::unix::stdio::Stdout().write(Slice<u8>(HELLO, 5))), "descriptor 1 is closed");
    writes_vanish(io::stdout_raw());
  } else if (mode == "err") {
    close(2);
    report_fd = 1;
    check(is_ebadf(sys::unix::stdio::Stderr().write(Slice<u8>(HELLO, 5))), "descriptor 2 is closed");
    writes_vanish(io::stderr_raw());
    fmt::with_args<"a report {}\n">([](const fmt::Arguments& a) { sys_common::util::dumb_print(a); }, 42);
    alloc::default_alloc_error_hook(alloc::Layout::from_size_align_unchecked(64, 8));
    check(true, "dumb_print returned");
  } else if (mode == "in") {
    close(0);
    u8 buf[8];
    check(is_ebadf(sys::unix::stdio::Stdin().read(SliceMut<u8>(buf, 8))), "descriptor 0 is closed");
    io::StdinRaw in = io::stdin_raw();
    check(is_ok_with(in.read(SliceMut<u8>(buf, 8)), usize{0}), "read gives 0 bytes");
    io::IoSliceMut parts[] = {io::IoSliceMut(SliceMut<u8>(buf, 4)), io::IoSliceMut(SliceMut<u8>(buf + 4, 4))};
    check(is_ok_with(in.read_vectored(SliceMut<io::IoSliceMut>(parts, 2)), usize{0}), "read_vectored gives 0 bytes");
    Vec<u8> v;
    v.push(7);
    check(is_ok_with(in.read_to_end(v), usize{0}) && v.len() == 1 && v[0] == 7, "read_to_end gives 0 bytes");
    String s = String::from("kept");
    check(is_ok_with(in.read_to_string(s), usize{0}) && s.as_str() == Str("kept"), "read_to_string gives 0 bytes");
    check(!in.initializer().should_initialize(), "reads need no zeroing");
  } else if (mode == "pipe") {
    // A failure other than a closed descriptor is reported as it is.
    std::signal(SIGPIPE, SIG_IGN);
    io::Result<usize> r = io::stdout_raw().write(Slice<u8>(HELLO, 5));
    check(r.is_err() && r.unwrap_err_unchecked().kind() == io::ErrorKind::BrokenPipe, "broken pipe is an error");
    check(io::stdout_raw().write_all(Slice<u8>(HELLO, 5)).is_err(), "write_all reports the broken pipe");
  } else {
    check(false, "unknown mode");
  }
  return failures;
}
