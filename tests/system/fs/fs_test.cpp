// The file system on a real file system, in fresh temporary directories.
#include "vrel/vrel.h"

#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace fs = vrel::fs;
using vrel::io::ErrorKind;
using vrel_test::show;

namespace {

// The path is a view of the string's bytes, so the string must outlive it. A temporary as in
// `P(at("f"))` lasts until the end of the full expression, which covers the call; a Path kept in a
// variable needs a named string behind it. Passing the size keeps embedded NULs in the path.
vrel::Path P(const std::string& s) { return vrel::Path(vrel::Str::from_raw_parts(s.data(), s.size())); }
vrel::Slice<vrel::u8> B(const std::string& s) {
  return vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s.data()), s.size());
}
std::string S(vrel::Slice<vrel::u8> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.len()); }
std::string S(const vrel::PathBuf& p) { return S(p.as_path().as_bytes()); }
std::string message(const vrel::io::Error& e) { return show<"{}">(e); }

void put(const std::string& path, const std::string& text) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
  // callers can read the file back at once. An existing file is truncated and keeps its mode.
  std::ofstream(path, std::ios::binary) << text;
}
// A file that cannot be opened yields an empty string, just like an empty file, so tests that care
// about existence also ask `present`.
std::string get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
bool present(const std::string& path) {
  struct stat st;
  // `lstat` looks at the name itself, so a symbolic link counts as present even when its target is
  // gone.
  return lstat(path.c_str(), &st) == 0;
}

// Runs `body` in a forked child that dropped to the unprivileged user 65534 (the tests run as
// root, for whom permission checks never fail); the child's exit code is the result.
int as_nobody(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first, because after `setuid` the process would no longer have the right to
    // change it. Exit code 90 marks a failed drop and lies outside the small codes that the body
    // returns.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    // `_exit` ends the child without running destructors or exit handlers, so it does not delete
    // the temporary directory that the parent is still using.
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is folded into the same result above 100, for example 111 for signal 11.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
class Fs : public ::testing::Test {
 protected:
  vrel_test::TempDir dir;
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
};

// ---- opening ---------------------------------------------------------------------------------

TEST_F(Fs, OpenOptionTable) {
  // The first six fields are the options to set and the rest is the expected outcome. `accmode`
  // and `o_append` are read only when `ok` is true, so refused rows just hold 0 and false there.
  struct Row {
    bool read, write, append, truncate, create, create_new;
    bool ok;
    int accmode;
    bool o_append;
  };
  const Row rows[] = {
      // r  w      a      t      c      cn     ok     access    append
      {true, false, false, false, false, false, true, O_RDONLY, false},
      {false, true, false, false, false, false, true, O_WRONLY, false},
      {true, true, false, false, false, false, true, O_RDWR, false},
      {false, false, true, false, false, false, true, O_WRONLY, true},
      {false, true, true, false, false, false, true, O_WRONLY, true},
      {true, false, true, false, false, false, true, O_RDWR, true},
      {true, true, true, false, false, false, true, O_RDWR, true},
      {false, false, false, false, false, false, false, 0, false},
      {false, false, false, false, true, false, false, 0, false},   // create alone
      {true, false, false, true, false, false, false, 0, false},    // truncate without write
      {true, false, false, false, false, true, false, 0, false},    // create_new without write
      {false, false, true, true, false, false, false, 0, false},    // append + truncate
      {false, false, true, true, true, false, false, 0, false},     // ... + create
      {false, false, true, true, false, true, true, O_WRONLY, true},  // ... + create_new: accepted
      {false, true, false, true, true, false, true, O_WRONLY, false},
  };
  int i = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(i);
    const std::string path = at("t" + std::to_string(i++));
    // Rows with create_new start without a file, since an existing one would make them fail. The
    // others start with "old" so that truncation becomes visible.
    if (!r.create_new) put(path, "old");
    vrel::io::Result<fs::File> f = fs::OpenOptions()
                                       .read(r.read)
                                       .write(r.write)
                                       .append(r.append)
                                       .truncate(r.truncate)
                                       .create(r.create)
                                       .create_new(r.create_new)
                                       .open(P(path));
    if (!r.ok) {
      ASSERT_TRUE(f.is_err());
      // A refused combination carries EINVAL as its OS error code, so its text has the usual form
      // of the system's message followed by the number.
      EXPECT_EQ(f.unwrap_err_unchecked().raw_os_error(), vrel::Option<vrel::i32>(EINVAL));
      EXPECT_EQ(message(f.unwrap_err_unchecked()), std::string(strerror(EINVAL)) + " (os error " +
                                                       std::to_string(EINVAL) + ")");
      continue;
    }
    // The streamed message is evaluated only when the assertion fails, so the unchecked error
    // access is not reached for a successful open.
    ASSERT_TRUE(f.is_ok()) << message(f.unwrap_err_unchecked());
    const int fd = f.unwrap_unchecked().as_raw_fd();
    const int fl = fcntl(fd, F_GETFL);
    // The access mode is a small number within the flags and O_RDONLY is 0, so it has to be masked
    // out and compared rather than tested as a bit.
    EXPECT_EQ(fl & O_ACCMODE, r.accmode);
    EXPECT_EQ((fl & O_APPEND) != 0, r.o_append);
    // Close-on-exec belongs to the descriptor, not to the open file, which is why it is read with
    // F_GETFD and not F_GETFL.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    if (!r.create_new) {
      EXPECT_EQ(get(path), r.truncate ? "" : "old");
    }
  }
}

TEST_F(Fs, CreationFlagsByEffect) {
  const std::string p = at("f");
  // Without create a missing file is not made.
  vrel::io::Result<fs::File> none = fs::OpenOptions().write(true).open(P(p));
  ASSERT_TRUE(none.is_err());
  EXPECT_EQ(none.unwrap_err_unchecked().kind(), ErrorKind::NotFound);
  EXPECT_FALSE(present(p));
  // create makes it with the mode (less the umask); create_new refuses it once it exists, also
  // when create and truncate are set too.
  const mode_t old = umask(022);
  // With the umask at 022 the requested 0640 loses nothing, because 0640 has no write bit for
  // group or others. The umask is process-wide, so it is put back right after the open.
  ASSERT_TRUE(fs::OpenOptions().write(true).create(true).mode(0640).open(P(p)).is_ok());
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  put(p, "keep");
  // create_new wins over create and truncate. The refusal comes before any truncation, as the
  // unchanged "keep" shows.
  vrel::io::Result<fs::File> again = fs::OpenOptions().write(true).create(true).truncate(true).create_new(true).open(P(p));
  ASSERT_TRUE(again.is_err());
  EXPECT_EQ(again.unwrap_err_unchecked().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(get(p), "keep");
  // custom flags join in, their access bits do not.
  vrel::io::Result<fs::File> c = fs::OpenOptions().read(true).custom_flags(O_WRONLY | O_NOFOLLOW).open(P(p));
  ASSERT_TRUE(c.is_ok());
  EXPECT_EQ(fcntl(c.unwrap_unchecked().as_raw_fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
  const std::string link = at("l");
  ASSERT_EQ(::symlink(p.c_str(), link.c_str()), 0);
  // The same flag on a symbolic link makes the open fail with ELOOP, which shows that custom flags
  // do reach the system call.
  vrel::io::Result<fs::File> nf = fs::OpenOptions().read(true).custom_flags(O_NOFOLLOW).open(P(link));
  ASSERT_TRUE(nf.is_err());
  EXPECT_EQ(nf.unwrap_err_unchecked().raw_os_error(), vrel::Option<vrel::i32>(ELOOP));
}

// A path with a NUL whose prefix names a real file: no operation may act on the prefix.
TEST_F(Fs, NulInAnyPathFailsBeforeAnyCall) {
  put(at("f"), "data");
  ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
  const std::string prefixes[] = {at("f"), at("d"), at("f") + std::string(500, '/')};  // short and heap-sized
  for (const std::string& base : prefixes) {
    // The explicit length of 2 is needed, because a plain literal would end at its first character
    // and add nothing to the path.
    const std::string bad = base + std::string("\0x", 2);
    const vrel::Path b = P(bad);
    const std::string other = at("other");
    const vrel::Path ok = P(other);
    // These calls share one result type, so they are collected first and then checked alike.
    // Operations taking two paths appear with the bad one in either position.
    std::vector<vrel::io::Result<vrel::Unit>> units;
    units.push_back(fs::remove_file(b));
    units.push_back(fs::remove_dir(b));
    units.push_back(fs::remove_dir_all(b));
    units.push_back(fs::create_dir(b));
    units.push_back(fs::create_dir_all(b));
    units.push_back(fs::rename(b, ok));
    units.push_back(fs::rename(P(at("f")), b));
    units.push_back(fs::hard_link(b, ok));
    units.push_back(fs::symlink(ok, b));
    units.push_back(fs::write(b, B("x")));
    // Mode 0 would strip the permissions of the file named by the prefix, which the final mode
    // check would notice.
    units.push_back(fs::set_permissions(b, fs::Permissions::from_mode(0)));
    for (auto& r : units) {
      ASSERT_TRUE(r.is_err());
      EXPECT_EQ(r.unwrap_err_unchecked().kind(), ErrorKind::InvalidInput);
      EXPECT_EQ(message(r.unwrap_err_unchecked()), "data provided contains a nul byte");
    }
    // These calls return other types and cannot join the vector, so they are checked one by one.
    EXPECT_TRUE(fs::File::open(b).is_err());
    EXPECT_TRUE(fs::metadata(b).is_err());
    EXPECT_TRUE(fs::symlink_metadata(b).is_err());
    EXPECT_TRUE(fs::read(b).is_err());
    EXPECT_TRUE(fs::read_dir(b).is_err());
    EXPECT_TRUE(fs::read_link(b).is_err());
    EXPECT_TRUE(fs::canonicalize(b).is_err());
    EXPECT_TRUE(fs::try_exists(b).is_err());
    vrel::io::Result<vrel::u64> c = fs::copy(b, ok);
    ASSERT_TRUE(c.is_err());
    EXPECT_EQ(message(c.unwrap_err_unchecked()), "data provided contains a nul byte");
    vrel::io::Result<vrel::u64> c2 = fs::copy(P(at("f")), b);
    ASSERT_TRUE(c2.is_err());
    EXPECT_EQ(message(c2.unwrap_err_unchecked()), "data provided contains a nul byte");
  }
  // The files tell whether any call acted on the prefix: the contents and the directory must still
  // be there, and "other" must not have been created by a rename, link or copy.
  EXPECT_EQ(get(at("f")), "data");
  EXPECT_TRUE(present(at("d")));
  EXPECT_FALSE(present(at("other")));
  struct stat st;
  ASSERT_EQ(stat(at("f").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & 0777, 0u);
}

TEST_F(Fs, NotFoundAlreadyExistsAndPermissionDenied) {
  const std::string missing = at("missing");
  EXPECT_EQ(fs::File::open(P(missing)).unwrap_err_unchecked().kind(), ErrorKind::NotFound);
  EXPECT_EQ(fs::metadata(P(missing)).unwrap_err_unchecked().kind(), ErrorKind::NotFound);
  EXPECT_EQ(fs::remove_file(P(missing)).unwrap_err_unchecked().kind(), ErrorKind::NotFound);
  EXPECT_EQ(fs::read_dir(P(missing)).unwrap_err_unchecked().kind(), ErrorKind::NotFound);
  ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
  EXPECT_EQ(fs::create_dir(P(at("d"))).unwrap_err_unchecked().kind(), ErrorKind::AlreadyExists);
  // The target "x" does not have to exist; the collision is with the name of the new link.
  EXPECT_EQ(fs::symlink(P("x"), P(at("d"))).unwrap_err_unchecked().kind(), ErrorKind::AlreadyExists);

  // The temporary directory is 0700 and root's: the unprivileged child may not look inside.
  put(at("secret"), "s");
  const std::string secret = at("secret"), d = at("d");
  // The child reports through its exit code, because a GoogleTest failure recorded there would not
  // reach the parent. Each check has its own number, so a result of 3 points at `create_dir`.
  const int code = as_nobody([&]() -> int {
    if (fs::File::open(P(secret)).unwrap_err_unchecked().kind() != ErrorKind::PermissionDenied) return 1;
    if (fs::read_dir(P(d)).unwrap_err_unchecked().kind() != ErrorKind::PermissionDenied) return 2;
    if (fs::create_dir(P(d + "/n")).unwrap_err_unchecked().kind() != ErrorKind::PermissionDenied) return 3;
    // Whether it exists cannot be told: the error, not false.
    vrel::io::Result<bool> e = fs::try_exists(P(secret));
    if (e.is_ok() || e.unwrap_err_unchecked().kind() != ErrorKind::PermissionDenied) return 4;
    if (fs::remove_dir_all(P(d)).unwrap_err_unchecked().kind() != ErrorKind::PermissionDenied) return 5;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(present(d));
  // Back in the parent the answer is certain. A missing path is a successful false, not an error,
  // unlike the denied lookup in the child.
  EXPECT_EQ(fs::try_exists(P(secret)).unwrap_unchecked(), true);
  EXPECT_EQ(fs::try_exists(P(missing)).unwrap_unchecked(), false);
}

// ---- File -----------------------------------------------------------------------------------

TEST_F(Fs, FileReadWriteSeekAndPositionalIo) {
  const std::string p = at("f");
  fs::File f = fs::File::options().read(true).write(true).create(true).open(P(p)).unwrap();
  ASSERT_TRUE(f.write_all(B("hello world")).is_ok());
  // "hello world" has 11 bytes, so offset 6 is the "w", and the seek from the end below gives 11 -
  // 5 = 6 again. From there -6 leads to 0, and one more step back would be negative, which fails.
  EXPECT_EQ(f.seek(vrel::io::SeekFrom::start(6)).unwrap(), 6u);
  vrel::u8 buf[5];
  ASSERT_TRUE(f.read_exact(vrel::SliceMut<vrel::u8>(buf)).is_ok());
  EXPECT_EQ(S(vrel::Slice<vrel::u8>(buf, 5)), "world");
  EXPECT_EQ(f.seek(vrel::io::SeekFrom::end(-5)).unwrap(), 6u);
  EXPECT_EQ(f.seek(vrel::io::SeekFrom::current(-6)).unwrap(), 0u);
  EXPECT_TRUE(f.seek(vrel::io::SeekFrom::current(-1)).is_err());
  // Positional calls leave the position alone; the const forms share it with duplicates.
  EXPECT_EQ(f.write_at(B("J"), 0).unwrap(), 1u);
  // The slice covers one byte, so only `buf[0]` changes.
  EXPECT_EQ(f.read_at(vrel::SliceMut<vrel::u8>(buf, 1), 6).unwrap(), 1u);
  EXPECT_EQ(buf[0], 'w');
  const fs::File& cf = f;
  const fs::File clone = f.try_clone().unwrap();
  // Both descriptors refer to the same open file and its single position. Moving the clone to 1
  // makes the read through `cf` start there and return "ello" from "Jello world".
  EXPECT_EQ(clone.seek(vrel::io::SeekFrom::start(1)).unwrap(), 1u);
  EXPECT_EQ(cf.read(vrel::SliceMut<vrel::u8>(buf, 4)).unwrap(), 4u);
  EXPECT_EQ(S(vrel::Slice<vrel::u8>(buf, 4)), "ello");
  // A plain `dup` would clear this flag, so the duplicate has to be made in a way that sets it.
  EXPECT_EQ(fcntl(clone.as_raw_fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_TRUE(f.sync_all().is_ok());
  EXPECT_TRUE(f.sync_data().is_ok());
  EXPECT_EQ(get(p), "Jello world");

  ASSERT_TRUE(f.set_len(3).is_ok());
  EXPECT_EQ(f.metadata().unwrap().len(), 3u);
  // `set_len` also extends. The file goes from 3 bytes to 1048576.
  ASSERT_TRUE(f.set_len(1 << 20).is_ok());
  EXPECT_EQ(f.metadata().unwrap().len(), 1u << 20);
  // 2^63 is one more than a signed 64-bit file offset can hold. The error reports a failed integer
  // conversion and not an OS failure.
  vrel::io::Result<vrel::Unit> big = f.set_len(vrel::u64{1} << 63);
  ASSERT_TRUE(big.is_err());
  EXPECT_EQ(big.unwrap_err_unchecked().kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(message(big.unwrap_err_unchecked()), "out of range integral type conversion attempted");

  ASSERT_TRUE(f.set_permissions(fs::Permissions::from_mode(0604)).is_ok());
  EXPECT_EQ(f.metadata().unwrap().permissions().mode() & 0777, 0604u);

  // Into and from a raw descriptor.
  const int raw = std::move(f).into_raw_fd();
  EXPECT_NE(fcntl(raw, F_GETFD), -1);
  fs::File back = fs::File::from_raw_fd(raw);
  EXPECT_EQ(back.as_raw_fd(), raw);
  // -1 is what a failed `open` returns, and wrapping it panics at once instead of producing a File
  // with no descriptor.
  VREL_EXPECT_PANIC_CAUGHT(fs::File::from_raw_fd(-1), "assertion failed: `(left != right)`\n  left: `-1`,\n right: `-1`");
}

TEST_F(Fs, DebugForms) {
  const std::string p = at("f");
  put(p, "");
  const int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  const char* rw[] = {"read: true, write: false", "read: false, write: true", "read: true, write: true"};
  for (int i = 0; i < 3; ++i) {
    // Only a bare descriptor is handed over, so the path and access mode in the debug text must be
    // found from the descriptor itself.
    fs::File f = fs::File::from_raw_fd(::open(p.c_str(), flags[i] | O_CLOEXEC));
    EXPECT_EQ(show<"{:?}">(f), "File { fd: " + std::to_string(f.as_raw_fd()) + ", path: \"" + p + "\", " + rw[i] + " }");
  }
  int pfd[2];
  ASSERT_EQ(pipe(pfd), 0);
  close(pfd[1]);
  fs::File pipe_end = fs::File::from_raw_fd(pfd[0]);
  // A pipe has no path, and the field is left out instead of being printed empty.
  EXPECT_EQ(show<"{:?}">(pipe_end), "File { fd: " + std::to_string(pfd[0]) + ", read: true, write: false }");

  // Modes print in decimal: 0600 is 6 * 64 = 384, and 0700 below is 448.
  EXPECT_EQ(show<"{:?}">(fs::OpenOptions().read(true).mode(0600)),
            "OpenOptions(OpenOptions { read: true, write: false, append: false, truncate: false, create: false, "
            "create_new: false, custom_flags: 0, mode: 384 })");
  EXPECT_EQ(show<"{:?}">(fs::DirBuilder().mode(0700).recursive(true)),
            "DirBuilder { inner: DirBuilder { mode: 448 }, recursive: true }");
  fs::Metadata m = fs::metadata(P(p)).unwrap();
  EXPECT_EQ(show<"{:?}">(m.file_type()), "FileType(FileType { mode: 32768 })");
  // 0100644 is the regular-file type 32768 plus the permission bits 420, giving 33188. The file
  // type above prints 32768 alone because it leaves the permission bits out.
  EXPECT_EQ(show<"{:?}">(fs::Permissions::from_mode(0100644)), "Permissions(FilePermissions { mode: 33188 })");
  const std::string md = show<"{:?}">(m);
  // `rfind` with position 0 is a prefix test. The rest is not compared as a whole, since the
  // permissions depend on the umask and the times on the run.
  EXPECT_EQ(md.rfind("Metadata { file_type: FileType(FileType { mode: 32768 }), is_dir: false, is_file: true, "
                     "permissions: Permissions(FilePermissions { mode: ",
                     0),
            0u)
      << md;
  EXPECT_NE(md.find("modified: Ok("), std::string::npos) << md;
  EXPECT_NE(md.find(", created: "), std::string::npos) << md;
  fs::ReadDir rd = fs::read_dir(P(dir.path())).unwrap();
  EXPECT_EQ(show<"{:?}">(rd), "ReadDir(\"" + dir.path() + "\")");
  // The directory holds a single file, so the first entry is known without regard to listing
  // order.
  EXPECT_EQ(show<"{:?}">(rd.next()->unwrap()), "DirEntry(\"" + p + "\")");
}

// ---- status ---------------------------------------------------------------------------------

TEST_F(Fs, MetadataMatchesTheHostRecord) {
  const std::string p = at("f"), l = at("l");
  put(p, "12345");
  // The relative target is resolved from the link's own directory, so it leads to `p`.
  ASSERT_EQ(::symlink("f", l.c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // The link is queried while `st` came from the target, so equal inode and device numbers prove
  // that it was followed.
  const fs::Metadata m = fs::metadata(P(l)).unwrap();  // follows the link
  EXPECT_TRUE(m.is_file());
  EXPECT_FALSE(m.is_dir());
  EXPECT_EQ(m.len(), 5u);
  EXPECT_EQ(m.st_ino(), st.st_ino);
  EXPECT_EQ(m.st_dev(), st.st_dev);
  EXPECT_EQ(m.st_mode(), st.st_mode);
  EXPECT_EQ(m.st_nlink(), st.st_nlink);
  EXPECT_EQ(m.st_uid(), st.st_uid);
  EXPECT_EQ(m.st_size(), 5u);
  EXPECT_EQ(m.st_blksize(), static_cast<vrel::u64>(st.st_blksize));
  EXPECT_EQ(m.st_blocks(), static_cast<vrel::u64>(st.st_blocks));
  EXPECT_EQ(m.st_mtime_secs(), st.st_mtim.tv_sec);
  EXPECT_EQ(m.st_mtime_nsec(), st.st_mtim.tv_nsec);
  EXPECT_EQ(m.st_atime_secs(), st.st_atim.tv_sec);
  EXPECT_EQ(m.st_ctime_nsec(), st.st_ctim.tv_nsec);
  // Linux's stat record has no such fields, so these accessors report zero.
  EXPECT_EQ(m.st_flags(), 0u);
  EXPECT_EQ(m.st_gen(), 0u);
  EXPECT_EQ(m.st_qspare()[0], 0);
  const vrel::time::SystemTime mod = m.modified().unwrap();
  EXPECT_EQ(mod.duration_since(vrel::time::SystemTime::UNIX_EPOCH).unwrap().as_secs(),
            static_cast<vrel::u64>(st.st_mtim.tv_sec));
  vrel::io::Result<vrel::time::SystemTime> born = m.created();
  // Not every file system records a creation time. When it is known it must not be later than the
  // modification; otherwise the call has to fail with kind Other.
  if (born.is_ok()) {
    EXPECT_LE(born.unwrap_unchecked(), mod);
  } else {
    EXPECT_EQ(born.unwrap_err_unchecked().kind(), ErrorKind::Other);
  }

  const fs::Metadata lm = fs::symlink_metadata(P(l)).unwrap();
  EXPECT_TRUE(lm.is_symlink());
  EXPECT_TRUE(lm.file_type().is_symlink());
  EXPECT_EQ(lm.len(), 1u);  // the link's text, "f"
  EXPECT_TRUE(fs::metadata(P(dir.path())).unwrap().is_dir());
  EXPECT_TRUE(fs::metadata(P("/dev/null")).unwrap().file_type().is_char_device());
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  // Asking for the status does not open the FIFO, so this cannot block waiting for a writer.
  EXPECT_TRUE(fs::metadata(P(at("fifo"))).unwrap().file_type().is_fifo());
}

TEST_F(Fs, Permissions) {
  fs::Permissions p = fs::Permissions::from_mode(0100600);
  EXPECT_FALSE(p.readonly());
  // Clearing read-only adds the write bit for everyone: 0600 | 0222 = 0622. Setting it removes all
  // three: 0622 & ~0222 = 0400. The file type bits stay as they are in both directions.
  p.set_readonly(false);
  EXPECT_EQ(p.mode(), 0100622u);
  p.set_readonly(true);
  EXPECT_EQ(p.mode(), 0100400u);
  EXPECT_TRUE(p.readonly());
  // Read-only means that no write bit is set at all, so the group's bit alone is enough to make
  // this false.
  EXPECT_FALSE(fs::Permissions::from_mode(0020).readonly());

  const std::string f = at("f");
  put(f, "x");
  ASSERT_TRUE(fs::set_permissions(P(f), fs::Permissions::from_mode(0751)).is_ok());
  fs::Permissions got = fs::metadata(P(f)).unwrap().permissions();
  EXPECT_EQ(got.mode() & 07777, 0751u);
  // Changes only the local value. The file follows with the next call, which takes it from 0751 to
  // 0551.
  got.set_readonly(true);
  ASSERT_TRUE(fs::set_permissions(P(f), got).is_ok());
  EXPECT_TRUE(fs::metadata(P(f)).unwrap().permissions().readonly());
}

TEST_F(Fs, PathQueriesGoThroughMetadata) {
  put(at("f"), "");
  ASSERT_EQ(::symlink("f", at("l").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  EXPECT_TRUE(P(at("f")).is_file());
  EXPECT_TRUE(P(at("l")).is_file());
  EXPECT_FALSE(P(at("f")).is_dir());
  EXPECT_TRUE(P(dir.path()).is_dir());
  // `exists` follows the link, so a link to nothing does not exist even though its name is in the
  // directory.
  EXPECT_FALSE(P(at("dangling")).exists());
  // The answer is a plain bool, so the path that cannot be passed on becomes false instead of an
  // error.
  EXPECT_FALSE(P(at("f") + std::string("\0", 1)).exists());
}

// ---- directories ----------------------------------------------------------------------------

TEST_F(Fs, ReadDirListsEveryEntryOnce) {
  std::set<std::string> want;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = "e" + std::to_string(i);
    put(at(name), "");
    want.insert(name);
  }
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("sub", at("link").c_str()), 0);
  want.insert("sub");
  want.insert("link");
  std::set<std::string> seen;
  vrel::Option<fs::DirEntry> kept;
  for (vrel::io::Result<fs::DirEntry>& r : fs::read_dir(P(dir.path())).unwrap()) {
    ASSERT_TRUE(r.is_ok());
    const fs::DirEntry& e = r.unwrap_unchecked();
    const std::string name = S(e.file_name().as_bytes());
    // A name listed twice makes `insert` report false here, while a name left out shows up in the
    // comparison with `want` after the loop.
    EXPECT_TRUE(seen.insert(name).second) << name;
    EXPECT_EQ(S(e.path()), at(name));
    // The entry's type describes the name itself. "link" points at a directory but counts only as
    // a symbolic link.
    const fs::FileType t = e.file_type().unwrap();
    EXPECT_EQ(t.is_dir(), name == "sub") << name;
    EXPECT_EQ(t.is_symlink(), name == "link") << name;
    EXPECT_EQ(e.metadata().unwrap().is_symlink(), name == "link");  // not followed
    struct stat st;
    ASSERT_EQ(lstat(at(name).c_str(), &st), 0);
    EXPECT_EQ(e.ino(), st.st_ino);
    // Copies the entry, because `r` refers to the iterator's current item and the listing itself
    // is gone after the loop.
    if (name == "sub") kept = vrel::Some(fs::DirEntry(e));
  }
  EXPECT_EQ(seen, want);  // "." and ".." never appear
  // An entry outlives its listing and still knows its root.
  ASSERT_TRUE(kept.is_some());
  EXPECT_EQ(S(kept->path()), at("sub"));

  EXPECT_EQ(fs::read_dir(P(at("e1"))).unwrap_err_unchecked().raw_os_error(), vrel::Option<vrel::i32>(ENOTDIR));
  fs::ReadDir empty = fs::read_dir(P(at("sub"))).unwrap();
  EXPECT_TRUE(empty.next().is_none());
  // Asking again after the end stays at none.
  EXPECT_TRUE(empty.next().is_none());
}

TEST_F(Fs, CreateDirAll) {
  // An empty path asks for nothing, so it succeeds, as does a directory that is already there.
  EXPECT_TRUE(fs::create_dir_all(P("")).is_ok());
  EXPECT_TRUE(fs::create_dir_all(P(dir.path())).is_ok());
  EXPECT_TRUE(fs::create_dir_all(P(at("a/b/c/"))).is_ok());
  EXPECT_TRUE(P(at("a/b/c")).is_dir());
  EXPECT_TRUE(fs::create_dir_all(P(at("a/b/c"))).is_ok());
  put(at("file"), "");
  // Here a parent is a regular file, which gives ENOTDIR. When the last component itself is the
  // file, as below, the error is AlreadyExists. An existing target therefore counts as success
  // only if it is a directory.
  vrel::io::Result<vrel::Unit> under = fs::create_dir_all(P(at("file/x/y")));
  ASSERT_TRUE(under.is_err());
  EXPECT_EQ(under.unwrap_err_unchecked().raw_os_error(), vrel::Option<vrel::i32>(ENOTDIR));
  vrel::io::Result<vrel::Unit> on_file = fs::create_dir_all(P(at("file")));
  ASSERT_TRUE(on_file.is_err());
  EXPECT_EQ(on_file.unwrap_err_unchecked().kind(), ErrorKind::AlreadyExists);

  const mode_t old = umask(0);
  // With the umask at 0 the mode arrives unchanged, and the intermediate directory "m" gets the
  // same 0710 as the last one.
  ASSERT_TRUE(fs::DirBuilder::new_().mode(0710).recursive(true).create(P(at("m/n"))).is_ok());
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(at("m/n").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0710u);
  ASSERT_EQ(stat(at("m").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0710u);
}

// ---- links, renames, removal ----------------------------------------------------------------

TEST_F(Fs, Links) {
  put(at("f"), "x");
  // `readlink` cuts long targets off without an error, so a result that fills its buffer cannot be
  // taken as complete. The lengths lie around 256 and well beyond it to cover growth of the
  // buffer.
  for (size_t len : {size_t{1}, size_t{255}, size_t{256}, size_t{257}, size_t{1000}}) {
    // The target ends in a slash and need not exist. A link stores its text as given, so it must
    // come back unchanged.
    const std::string target = std::string(len - 1, 'a') + "/";
    const std::string link = at("l" + std::to_string(len));
    ASSERT_TRUE(fs::symlink(P(target), P(link)).is_ok());
    EXPECT_EQ(S(fs::read_link(P(link)).unwrap()), target) << len;
  }
  EXPECT_EQ(fs::read_link(P(at("f"))).unwrap_err_unchecked().raw_os_error(), vrel::Option<vrel::i32>(EINVAL));

  // A hard link to a symbolic link links the symbolic link itself.
  ASSERT_TRUE(fs::symlink(P("f"), P(at("sym"))).is_ok());
  ASSERT_TRUE(fs::hard_link(P(at("sym")), P(at("hard"))).is_ok());
  EXPECT_TRUE(fs::symlink_metadata(P(at("hard"))).unwrap().is_symlink());
  // The second name raises the link count of the symbolic link's own inode. Following it would
  // show the count of "f" instead.
  EXPECT_EQ(fs::symlink_metadata(P(at("sym"))).unwrap().st_nlink(), 2u);
  ASSERT_TRUE(fs::hard_link(P(at("f")), P(at("f2"))).is_ok());
  EXPECT_EQ(fs::metadata(P(at("f"))).unwrap().st_nlink(), 2u);

  ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
  ASSERT_TRUE(fs::symlink(P("../d/./"), P(at("d/up"))).is_ok());
  // From inside "d", "../d/./" leads back to "d", so both "up" steps stay there and ".." then
  // reaches the temporary directory. The expected side is resolved as well, because that
  // directory's own path may contain links.
  EXPECT_EQ(S(fs::canonicalize(P(at("d/up/up/../f"))).unwrap()), S(fs::canonicalize(P(dir.path())).unwrap()) + "/f");
  EXPECT_EQ(fs::canonicalize(P(at("nope"))).unwrap_err_unchecked().kind(), ErrorKind::NotFound);

  ASSERT_TRUE(fs::rename(P(at("f")), P(at("g"))).is_ok());
  EXPECT_FALSE(present(at("f")));
  EXPECT_EQ(get(at("g")), "x");
  ASSERT_TRUE(fs::remove_file(P(at("g"))).is_ok());
  EXPECT_FALSE(present(at("g")));
  EXPECT_FALSE(fs::remove_dir(P(at("d"))).is_ok());  // not empty
  // Removes the link and not the directory it leads to, which leaves "d" empty so that the next
  // call can succeed.
  EXPECT_TRUE(fs::remove_file(P(at("d/up"))).is_ok());
  EXPECT_TRUE(fs::remove_dir(P(at("d"))).is_ok());
}

TEST_F(Fs, RemoveDirAllNeverLeavesTheTree) {
  // A second tree that the links below point into. Its files must survive when the first tree is
  // removed.
  vrel_test::TempDir outside;
  const std::string out = outside.path();
  put(out + "/precious", "p");
  ASSERT_EQ(mkdir((out + "/sub").c_str(), 0755), 0);
  put(out + "/sub/also", "a");

  ASSERT_EQ(mkdir(at("t").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("t/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(at("t/a/b").c_str(), 0755), 0);
  put(at("t/a/b/file"), "f");
  put(at("t/top"), "f");
  // Links leave the tree at the top and at two deeper levels, to directories and to a file, so
  // following a link at any of them would delete something in `out`.
  ASSERT_EQ(::symlink(out.c_str(), at("t/to_outside").c_str()), 0);
  ASSERT_EQ(::symlink((out + "/sub").c_str(), at("t/a/b/to_sub").c_str()), 0);
  ASSERT_EQ(::symlink((out + "/precious").c_str(), at("t/a/to_file").c_str()), 0);
  // Opening a FIFO for reading can block without a writer, so the removal has to unlink it without
  // opening it.
  ASSERT_EQ(mkfifo(at("t/a/fifo").c_str(), 0600), 0);
  ASSERT_TRUE(fs::remove_dir_all(P(at("t"))).is_ok());
  EXPECT_FALSE(present(at("t")));
  EXPECT_EQ(get(out + "/precious"), "p");
  EXPECT_EQ(get(out + "/sub/also"), "a");

  // A link to a directory given as the root: only the link goes.
  ASSERT_EQ(::symlink(out.c_str(), at("root_link").c_str()), 0);
  ASSERT_TRUE(fs::remove_dir_all(P(at("root_link"))).is_ok());
  EXPECT_FALSE(present(at("root_link")));
  EXPECT_EQ(get(out + "/precious"), "p");

  EXPECT_EQ(fs::remove_dir_all(P(at("t"))).unwrap_err_unchecked().kind(), ErrorKind::NotFound);
  put(at("plain"), "");
  // A regular file as the root is refused, unlike the symbolic link above, which is simply
  // unlinked.
  EXPECT_EQ(fs::remove_dir_all(P(at("plain"))).unwrap_err_unchecked().raw_os_error(),
            vrel::Option<vrel::i32>(ENOTDIR));
}

// ---- copy -----------------------------------------------------------------------------------

TEST_F(Fs, CopyRegularFiles) {
  put(at("src"), "new contents");
  ASSERT_EQ(chmod(at("src").c_str(), 0640), 0);
  // Some file systems do not support user attributes, so the outcome is remembered and the
  // attribute check further down is skipped there.
  const bool xattrs = setxattr(at("src").c_str(), "user.vrel", "v1", 2, 0) == 0;
  // Onto an existing file: contents and mode replaced.
  put(at("dst"), "old and much longer contents");
  ASSERT_EQ(chmod(at("dst").c_str(), 0606), 0);
  EXPECT_EQ(fs::copy(P(at("src")), P(at("dst"))).unwrap(), 12u);
  EXPECT_EQ(get(at("dst")), "new contents");
  struct stat st;
  ASSERT_EQ(stat(at("dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (xattrs) {
    char v[8] = {};
    // The value is stored without a NUL, hence the size of 2. The zero-filled buffer supplies the
    // terminator that the string comparison needs.
    EXPECT_EQ(getxattr(at("dst").c_str(), "user.vrel", v, sizeof v), 2);
    EXPECT_STREQ(v, "v1");
  }
  // The clone call is missing on this host: the first copy finds that out and it is cached.
  EXPECT_FALSE(vrel::sys::unix::fs::HAS_FCLONEFILEAT.load());
  EXPECT_EQ(fs::copy(P(at("src")), P(at("new"))).unwrap(), 12u);
  EXPECT_EQ(get(at("new")), "new contents");
  // A pseudo file that claims size 0 still has its contents copied.
  EXPECT_GT(fs::copy(P("/proc/self/mountinfo"), P(at("proc"))).unwrap(), 0u);
  EXPECT_FALSE(get(at("proc")).empty());
  put(at("empty"), "");
  // "new" still holds 12 bytes from the earlier copy, so copying nothing must still empty it.
  EXPECT_EQ(fs::copy(P(at("empty")), P(at("new"))).unwrap(), 0u);
  EXPECT_EQ(get(at("new")), "");
}

TEST_F(Fs, CopyRefusalsLeaveTheSourceAlone) {
  put(at("src"), "keep me");
  ASSERT_EQ(::symlink("src", at("alias").c_str()), 0);
  ASSERT_EQ(::link(at("src").c_str(), at("hard").c_str()), 0);
  // A null `text` means that only the kind is compared, because the wording comes from the system.
  struct Case {
    std::string from, to;
    ErrorKind kind;
    const char* text;
  };
  // "alias" is a symbolic link to the source and "hard" is a second name for it. Their paths
  // differ, so only the identity of the file can show that source and destination are the same.
  const Case cases[] = {
      {dir.path(), at("x"), ErrorKind::InvalidInput, "the source path is not an existing regular file"},
      {"/dev/null", at("x"), ErrorKind::InvalidInput, "the source path is not an existing regular file"},
      {at("src"), at("src"), ErrorKind::InvalidInput, "the source and destination are the same file"},
      {at("src"), at("alias"), ErrorKind::InvalidInput, "the source and destination are the same file"},
      {at("alias"), at("hard"), ErrorKind::InvalidInput, "the source and destination are the same file"},
      {at("missing"), at("x"), ErrorKind::NotFound, nullptr},
      {at("src"), at("no/such/dir"), ErrorKind::NotFound, nullptr},
      {at("src"), dir.path(), ErrorKind::Other, nullptr},  // EISDIR
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    vrel::io::Result<vrel::u64> r = fs::copy(P(c.from), P(c.to));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.unwrap_err_unchecked().kind(), c.kind);
    if (c.text != nullptr) {
      EXPECT_EQ(message(r.unwrap_err_unchecked()), c.text);
    }
    // Opening the destination with truncation before finding out that it is the source would empty
    // the source, so it is read again after each case.
    EXPECT_EQ(get(at("src")), "keep me");
  }
  EXPECT_FALSE(present(at("x")));
}

TEST_F(Fs, CopyIntoAFifo) {
  // More than a Linux pipe holds by default (65536 bytes), so the writer has to wait for the
  // reader and cannot finish in one go.
  put(at("src"), std::string(200000, 'z'));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  std::string got;
  // Opening a FIFO blocks until the other end is opened too, so the reader needs its own thread.
  std::thread reader([&] { got = get(at("fifo")); });
  vrel::io::Result<vrel::u64> n = fs::copy(P(at("src")), P(at("fifo")));
  // Joined before the first assertion for two reasons. `got` may be read only after the thread has
  // finished, and an early return with a joinable thread would terminate the program.
  reader.join();
  ASSERT_TRUE(n.is_ok()) << message(n.unwrap_err_unchecked());
  EXPECT_EQ(n.unwrap_unchecked(), 200000u);
  EXPECT_EQ(got, std::string(200000, 'z'));
  struct stat st;
  ASSERT_EQ(stat(at("fifo").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);  // a special file keeps its mode
}

TEST_F(Fs, CopyOfALargeFileWithHoles) {
  constexpr off_t SIZE = off_t{100} << 20;
  const std::string src = at("sparse");
  {
    const int fd = ::open(src.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Data islands at the start, in the middle (across a chunk edge) and at the very end.
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    // SIZE / 2 is 52428800, so the six bytes start at 52428797 and lie three on either side of the
    // middle.
    ASSERT_EQ(pwrite(fd, "middle", 6, (SIZE / 2) - 3), 6);
    // These bytes end exactly at SIZE, which is what gives the file its full length without a
    // separate truncate call.
    ASSERT_EQ(pwrite(fd, "tail", 4, SIZE - 4), 4);
    close(fd);
  }
  // The returned count includes the holes and is the full 104857600 bytes, not just the 14 that
  // were written.
  EXPECT_EQ(fs::copy(P(src), P(at("copy"))).unwrap(), static_cast<vrel::u64>(SIZE));
  const int a = ::open(src.c_str(), O_RDONLY | O_CLOEXEC), b = ::open(at("copy").c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> x(1 << 20), y(1 << 20);
  off_t total = 0;
  for (;;) {
    const ssize_t n = read(a, x.data(), x.size());
    ASSERT_GE(n, 0);
    if (n == 0) break;
    // Asks the copy for exactly as many bytes as the source delivered, so that both buffers cover
    // the same range. A shorter copy fails here.
    ASSERT_EQ(read(b, y.data(), static_cast<size_t>(n)), n);
    ASSERT_EQ(memcmp(x.data(), y.data(), static_cast<size_t>(n)), 0) << "at " << total;
    total += n;
  }
  // The copy must be at its end as well, otherwise it would be longer than the source.
  EXPECT_EQ(read(b, y.data(), 1), 0);
  EXPECT_EQ(total, SIZE);
  close(a);
  close(b);
}

// ---- whole files ----------------------------------------------------------------------------

TEST_F(Fs, WholeFileReadsAndWrites) {
  const std::string p = at("f");
  ASSERT_TRUE(fs::write(P(p), B("caf\xc3\xa9")).is_ok());
  EXPECT_EQ(S(fs::read(P(p)).unwrap().as_slice()), "caf\xc3\xa9");
  EXPECT_EQ(S(fs::read_to_string(P(p)).unwrap().as_bytes()), "caf\xc3\xa9");
  ASSERT_TRUE(fs::write(P(p), B("\xff")).is_ok());  // truncates what was there
  vrel::io::Result<vrel::String> bad = fs::read_to_string(P(p));
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.unwrap_err_unchecked().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(message(bad.unwrap_err_unchecked()), "stream did not contain valid UTF-8");
  // Writing nothing still truncates the file.
  ASSERT_TRUE(fs::write(P(p), B("")).is_ok());
  vrel::Vec<vrel::u8> empty = fs::read(P(p)).unwrap();
  EXPECT_EQ(empty.len(), 0u);
  // The buffer is sized from the file: no regrowth for a regular file.
  const std::string big(123457, 'q');
  put(p, big);
  vrel::Vec<vrel::u8> all = fs::read(P(p)).unwrap();
  EXPECT_EQ(S(all.as_slice()), big);
  // One byte more than the contents, 123458 in all. The spare byte leaves room for the last read,
  // which returns 0 at the end of the file, without growing the buffer.
  EXPECT_EQ(all.capacity(), big.size() + 1);
  // Files whose size says nothing are read to their end too.
  EXPECT_EQ(fs::read(P("/proc/self/stat")).unwrap().is_empty(), false);
  // Linux lets a directory be opened for reading, and it is the read that fails with EISDIR.
  EXPECT_EQ(fs::read(P(dir.path())).unwrap_err_unchecked().raw_os_error(), vrel::Option<vrel::i32>(EISDIR));
}

}  // namespace

namespace {

// A file as a child's standard stream: it reads the input file from its position and writes the
// output file; the parent's own copies stay usable.
TEST_F(Fs, FileAsAChildsStandardStreams) {
  put(at("in"), "skip:payload");
  fs::File in = fs::File::open(P(at("in"))).unwrap();
  // Skips "skip:". The position belongs to the open file that the child inherits, so `cat` begins
  // at "payload".
  ASSERT_EQ(in.seek(vrel::io::SeekFrom::start(5)).unwrap(), 5u);
  fs::File out = fs::File::create(P(at("out"))).unwrap();
  // Duplicated before `out` is moved into the command, because afterwards the parent has no other
  // handle on this open file.
  fs::File out_again = out.try_clone().unwrap();
  vrel::io::Result<vrel::process::ExitStatus> st = vrel::process::Command("/bin/sh")
                                                       .args({vrel::OsStr("-c"), vrel::OsStr("cat; echo")})
                                                       .stdin(vrel::process::Stdio::from(std::move(in)))
                                                       .stdout(vrel::process::Stdio::from(std::move(out)))
                                                       .status();
  ASSERT_TRUE(st.is_ok()) << message(st.unwrap_err_unchecked());
  EXPECT_TRUE(st.unwrap_unchecked().success());
  // `cat` writes 7 bytes and `echo` a newline, which moves the shared position to 8. `status()`
  // has waited for the child, so this text lands after its output and overwrites nothing.
  ASSERT_TRUE(out_again.write_all(B("after\n")).is_ok());  // continues where the child stopped
  EXPECT_EQ(get(at("out")), "payload\nafter\n");
}

}  // namespace
