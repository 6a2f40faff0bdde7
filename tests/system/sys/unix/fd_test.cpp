/*
 * Runs `FileDesc` against real pipes, temporary files and `/dev/null`, and checks both what its
 * calls return and what the kernel then reports through `fcntl` and `lseek`. The helpers hand raw
 * descriptors to `FileDesc::new_`, which owns them from then on, so tests close an end by moving
 * or replacing its owner. Limits on one call's length are observed in a child process under a
 * system-call filter, because the filter cannot be taken off again. The last test drives a
 * descriptor through the generic write and copy loops.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/system/io/byte_buffers.h"
#include "vrel/system/io/copy.h"
#include "vrel/system/io/null_streams.h"
#include "vrel/system/sys/unix/fd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace vrel;
using sys::unix::FileDesc;


namespace {

Slice<u8> B(const std::string& s) { return Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }

struct Pipe {
  FileDesc r, w;
};
// The default flags make both ends close-on-exec. Tests of that flag pass 0, so that it starts out
// clear and a later change can be put down to the library.
Pipe make_pipe(int flags = O_CLOEXEC) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, flags), 0);
  return Pipe{FileDesc::new_(fds[0]), FileDesc::new_(fds[1])};
}

// A temporary file, removed at the end of the test; the descriptor is open for reading and
// writing.
struct TempFile {
  std::string path;
  FileDesc fd;
  static TempFile make() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vrel_fd_XXXXXX";
    // `mkstemp` overwrites the X's in place, so `path` afterwards holds the real name, which the
    // destructor needs.
    int fd = ::mkstemp(path.data());
    EXPECT_NE(fd, -1);
    return TempFile{path, FileDesc::new_(fd)};
  }
  // The name goes first and the descriptor closes after it, since members are destroyed after this
  // body; the file's storage lasts until then.
  ~TempFile() { ::unlink(path.c_str()); }
};

// `F_GETFD` fails with EBADF for a number that is not open, so only that error counts as closed.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

TEST(FileDesc, PipeRoundTripPlainAndVectored) {
  Pipe p = make_pipe();
  EXPECT_EQ(p.w.write(B("hello")).unwrap(), 5u);
  const std::string a = " wo", b = "", c = "rld";
  // The empty slice in the middle must neither end the write nor add to the count: 3 + 0 + 3 = 6.
  io::IoSlice parts[] = {io::IoSlice(B(a)), io::IoSlice(B(b)), io::IoSlice(B(c))};
  EXPECT_EQ(p.w.write_vectored(Slice<io::IoSlice>(parts, 3)).unwrap(), 6u);

  u8 x[3], y[100];
  io::IoSliceMut into[] = {io::IoSliceMut(SliceMut<u8>(x, 3)), io::IoSliceMut(SliceMut<u8>(y, 100))};
  // A pipe keeps no message boundaries, so both writes arrive in one read: 5 + 6 = 11 bytes, 3
  // filling `x` and the other 8 starting `y`.
  EXPECT_EQ(p.r.read_vectored(SliceMut<io::IoSliceMut>(into, 2)).unwrap(), 11u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(x, 3)) + vrel_test::str(Slice<u8>(y, 8)), "hello world");

  // A shared view reads too.
  const FileDesc& shared = p.r;
  EXPECT_TRUE(p.w.write(B("!")).is_ok());
  EXPECT_EQ(shared.read(SliceMut<u8>(y, 100)).unwrap(), 1u);
  EXPECT_TRUE(p.w.is_write_vectored() && p.r.is_read_vectored());
  EXPECT_FALSE(p.r.initializer().should_initialize());
}

TEST(FileDesc, ReadToEndOfAFileAppends) {
  TempFile t = TempFile::make();
  std::string content;
  // The pattern repeats every 251 bytes, a prime, so a block of a power-of-two size that was lost,
  // repeated or swapped would not line up with its neighbours.
  for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 7 % 251));
  ASSERT_TRUE(io::io_internal::write_all_loop(t.fd, B(content)).is_ok());
  // Writing left the shared offset at the end of the file; without the rewind the first
  // `read_to_end` would find nothing.
  ASSERT_EQ(::lseek(t.fd.raw(), 0, SEEK_SET), 0);

  Vec<u8> buf = Vec<u8>::from_slice(B("head:"));
  EXPECT_EQ(t.fd.read_to_end(buf).unwrap(), content.size());
  EXPECT_EQ(vrel_test::str(buf.as_slice()), "head:" + content);
  // At the end: nothing more, the length unchanged.
  EXPECT_EQ(t.fd.read_to_end(buf).unwrap(), 0u);
  EXPECT_EQ(buf.len(), content.size() + 5);
}

TEST(FileDesc, PositionedReadsAndWritesLeaveTheOffsetAlone) {
  TempFile t = TempFile::make();
  EXPECT_EQ(t.fd.write_at(B("0123456789"), 0).unwrap(), 10u);
  EXPECT_EQ(t.fd.write_at(B("ab"), 4).unwrap(), 2u);
  u8 buf[8];
  // The file now holds "0123ab6789". From offset 3 only 7 bytes remain, so a buffer of 8 gets a
  // short read, not an error.
  EXPECT_EQ(t.fd.read_at(SliceMut<u8>(buf, 8), 3).unwrap(), 7u);
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, 7)), "3ab6789");
  EXPECT_EQ(::lseek(t.fd.raw(), 0, SEEK_CUR), 0);
  // A negative offset (as a signed 64-bit value) is the platform's EINVAL.
  EXPECT_EQ(t.fd.read_at(SliceMut<u8>(buf, 8), ~u64{0}).unwrap_err().kind(), io::ErrorKind::InvalidInput);
}

// In a child process: a system-call filter makes `read`, `write`, `pread64` and `pwrite64`
// fail with E2BIG exactly when asked for 2147483646 bytes, so what the library asked the
// platform for is seen on a real descriptor (the kernel's own clamp, a little lower, would
// hide it otherwise).
void install_length_filter() {
  const u32 kLow = 2147483646u;
  // Jump counts are relative to the next instruction, so 4, 3, 2 and 1 all land on the load of the
  // length's upper half; inserting a line means recounting them. BPF loads 32 bits at a time, so
  // the 64-bit length is tested in two halves, the upper one at +4 (little-endian). 2147483646 has
  // upper half 0 and lower half `kLow` and gets E2BIG; 3221225472 also has upper half 0 but
  // another lower half, and is allowed.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2]) + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLow, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | E2BIG),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  // An unprivileged process may install a filter only after giving up new privileges. The exit
  // codes 3 and 4 tell a failed setup from a failed check.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(3);
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) ::_exit(4);
}

// `EXPECT_EXIT` runs the statement in a child, so the filter never reaches the test runner. `body`
// must end the process itself, as returning counts as a failure, and being a plain function
// pointer it can only be a lambda without captures.
void expect_exact_length_request(void (*body)()) {
  EXPECT_EXIT({ install_length_filter(); body(); }, ::testing::ExitedWithCode(0), "");
}

// 3 GiB of reserved addresses, longer than the 2147483646 bytes the filter looks for, so a length
// passed on unshortened would not match it. `p` is null when the mapping fails.
struct BigBuffer {
  static constexpr usize LEN = usize{3} << 30;
  u8* p;
  BigBuffer() {
    // Address space only: nothing is touched.
    void* m = ::mmap(nullptr, LEN, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    p = m == MAP_FAILED ? nullptr : static_cast<u8*>(m);
  }
  ~BigBuffer() {
    if (p) ::munmap(p, LEN);
  }
};

bool asked_exact(const io::Result<usize>& r) { return r.is_err() && *r.unwrap_err_unchecked().raw_os_error() == E2BIG; }

TEST(FileDesc, SingleCallsAskForAtMost2147483646Bytes) {
  expect_exact_length_request([] {
    BigBuffer big;
    Pipe p = make_pipe();
    if (big.p == nullptr) ::_exit(5);
    // The filter answers before the kernel looks at the pipe. Otherwise the read would block on an
    // empty pipe, and the positioned calls would fail with ESPIPE, as a pipe has no offset.
    bool ok = asked_exact(p.r.read(SliceMut<u8>(big.p, BigBuffer::LEN))) &&
              asked_exact(p.w.write(Slice<u8>(big.p, BigBuffer::LEN))) &&
              asked_exact(p.r.read_at(SliceMut<u8>(big.p, BigBuffer::LEN), 0)) &&
              asked_exact(p.w.write_at(Slice<u8>(big.p, BigBuffer::LEN), 0));
    ::_exit(ok ? 0 : 1);
  });
}

TEST(FileDesc, VectoredCallsTakeAtMost1024Slices) {
  int raw = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_NE(raw, -1);
  FileDesc null = FileDesc::new_(raw);
  static u8 byte = 'x';
  // Each slice is one byte and `/dev/null` accepts everything, so the returned count equals the
  // number of slices handed to the platform: 1024 of 2000. Linux refuses a longer list with
  // EINVAL.
  std::vector<io::IoSlice> many(2000, io::IoSlice(Slice<u8>(&byte, 1)));
  EXPECT_EQ(null.write_vectored(Slice<io::IoSlice>(many.data(), many.size())).unwrap(), 1024u);
}

TEST(FileDesc, CloseOnExecAndNonBlocking) {
  Pipe p = make_pipe(0);
  EXPECT_EQ(::fcntl(p.r.raw(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(p.r.set_cloexec().is_ok());
  EXPECT_NE(::fcntl(p.r.raw(), F_GETFD) & FD_CLOEXEC, 0);

  EXPECT_TRUE(p.r.set_nonblocking(true).is_ok());
  EXPECT_NE(::fcntl(p.r.raw(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(p.r.set_nonblocking(true).is_ok());  // already so: one call, no change
  u8 buf[4];
  // The write end is still open in `p.w`, so the empty pipe reports EAGAIN; with no writer left
  // the read would return 0, the end of the stream.
  io::Result<usize> r = p.r.read(SliceMut<u8>(buf, 4));
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.unwrap_err_unchecked().kind(), io::ErrorKind::WouldBlock);
  EXPECT_EQ(*r.unwrap_err_unchecked().raw_os_error(), EAGAIN);
  EXPECT_TRUE(p.r.set_nonblocking(false).is_ok());
  EXPECT_EQ(::fcntl(p.r.raw(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(FileDesc, DuplicateIsCloseOnExecAndSharesTheFile) {
  // Created without close-on-exec, so the flag found on the copy must come from `duplicate`
  // itself.
  Pipe p = make_pipe(0);
  FileDesc dup = p.w.duplicate().unwrap();
  EXPECT_NE(dup.raw(), p.w.raw());
  EXPECT_NE(::fcntl(dup.raw(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(dup.write(B("via dup")).is_ok());
  u8 buf[16];
  EXPECT_EQ(vrel_test::str(Slice<u8>(buf, p.r.read(SliceMut<u8>(buf, 16)).unwrap())), "via dup");
}

TEST(FileDesc, OwnershipClosesExactlyOnce) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  {
    FileDesc a = FileDesc::new_(fds[0]);
    FileDesc b = std::move(a);
    // The moved-from object holds -1 and closes nothing, which leaves `b` as the one owner.
    EXPECT_EQ(a.raw(), -1);
    EXPECT_EQ(b.raw(), fds[0]);
  }
  EXPECT_FALSE(is_open(fds[0]));
  int kept;
  {
    FileDesc c = FileDesc::new_(fds[1]);
    // `into_raw` gives up ownership, so the end of the scope leaves the descriptor open and the
    // test has to close it.
    kept = std::move(c).into_raw();
  }
  EXPECT_TRUE(is_open(kept));
  ::close(kept);
  VREL_EXPECT_PANIC((void)FileDesc::new_(-1), "assertion failed: `(left != right)`\n  left: `-1`,\n right: `-1`");
}

TEST(FileDesc, FailuresAreTheLastOsError) {
  Pipe p = make_pipe();
  u8 buf[4];
  io::Result<usize> r = p.w.read(SliceMut<u8>(buf, 4));  // the write end cannot be read
  EXPECT_EQ(*r.unwrap_err().raw_os_error(), EBADF);
  p.r = FileDesc::new_(::open("/dev/null", O_RDONLY | O_CLOEXEC));  // the old read end closes
  ::signal(SIGPIPE, SIG_IGN);  // (as the runtime's start-up does)
  // With no reader left the write fails with EPIPE. Under SIGPIPE's default action the signal
  // would end the whole test process instead.
  EXPECT_EQ(p.w.write(B("x")).unwrap_err().kind(), io::ErrorKind::BrokenPipe);
  EXPECT_EQ(vrel_test::show<"{:?}">(p.w), "FileDesc { fd: " + std::to_string(p.w.raw()) + " }");
}

TEST(FileDesc, GenericAlgorithmsTakeItDirectly) {
  Pipe p = make_pipe();
  ASSERT_TRUE(io::io_internal::write_all_loop(p.w, B("through copy")).is_ok());
  { FileDesc closing = std::move(p.w); }
  Vec<u8> out;
  io::VecWriter w(out);
  // The copy ends when a read returns 0, which a pipe gives only once its write end is closed;
  // with `p.w` still open this call would block for ever.
  EXPECT_EQ(io::copy(p.r, w).unwrap(), 12u);
  EXPECT_EQ(vrel_test::str(out.as_slice()), "through copy");
}

}  // namespace
