/*
 * Carries out file-system operations through the host's POSIX calls and turns their return codes
 * into `io::Result` values. Path functions go through `with_c_path`, which hands their lambda a C
 * string; calls wrapped in `cvt_r` take a lambda so that they can be repeated when interrupted,
 * while `cvt` converts the result of a call already made once. Opening validates the option
 * switches before any call and ends in a `File` that owns its descriptor. A directory listing
 * shares one open stream between the iterator and its entries through an `Arc`. `copy` tries a
 * clone first and falls back to a descriptor copy, with `HAS_FCLONEFILEAT` remembering across
 * threads that cloning is missing.
 */
#include "vrel/system/sys/unix/fs.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/num/int_convert.h"
#include "vrel/system/sys/unix/compat/copyfile.h"
#include "vrel/system/sys/unix/compat/fcntl.h"
#include "vrel/system/sys/unix/cvt.h"
#include "vrel/system/sys/unix/fs_path.h"
#include "vrel/system/sys/unix/weak.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrel::sys::unix::fs {

// The header writes these bits as plain numbers and `FileType` compares them with the host's
// `st_mode`, so a host with other values must fail to compile rather than misreport types.
static_assert(S_TYPE_MASK == S_IFMT && S_TYPE_FIFO == S_IFIFO && S_TYPE_CHR == S_IFCHR && S_TYPE_DIR == S_IFDIR &&
              S_TYPE_BLK == S_IFBLK && S_TYPE_REG == S_IFREG && S_TYPE_LNK == S_IFLNK && S_TYPE_SOCK == S_IFSOCK);

// Relaxed access is enough because the flag guards no other data: a thread that still sees true
// merely tries the clone once more and gets ENOSYS itself.
std::atomic<bool> HAS_FCLONEFILEAT{true};

namespace {

VREL_COLD io::Error custom(io::ErrorKind kind, Str text) { return io::Error::new_(kind, text); }

// Drops the success value of a call whose integer result means nothing beyond "it worked"; the
// error passes through unchanged.
io::Result<Unit> unit(io::Result<int> r) {
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  return Ok();
}

vrel::time::SystemTime system_time(const compat::StatTime& t) noexcept {
  return vrel::time::SystemTime::from_inner(sys::unix::time::SystemTime{sys::unix::time::Timespec{t.tv_sec, t.tv_nsec}});
}

// Shared by `stat` and `lstat`, which differ just in the query passed in. The error is taken from
// errno straight after the failing call, before anything else can overwrite it.
io::Result<FileAttr> stat_with(const char* p, int (*query)(const char*, compat::StatRecord*)) {
  compat::StatRecord st;
  if (query(p, &st) != 0) return Err(io::Error::last_os_error());
  return Ok(FileAttr(st));
}

}  // namespace

// ---- FileAttr -------------------------------------------------------------------------------

io::Result<vrel::time::SystemTime> FileAttr::modified() const { return Ok(system_time(stat_.st_mtimespec)); }
io::Result<vrel::time::SystemTime> FileAttr::accessed() const { return Ok(system_time(stat_.st_atimespec)); }
io::Result<vrel::time::SystemTime> FileAttr::created() const {
  // (Not every file system of this host records a birth time; the platform's always does.)
  if (!stat_.st_birthtime_known)
    return Err(custom(io::ErrorKind::Other, "creation time is not available for the filesystem"));
  return Ok(system_time(stat_.st_birthtimespec));
}

// ---- OpenOptions ----------------------------------------------------------------------------

io::Result<i32> OpenOptions::access_mode() const {
  // Append is tested first and implies writing, whether or not `write_` is set: read with append
  // gives O_RDWR | O_APPEND, append alone gives O_WRONLY | O_APPEND.
  if (append_) return Ok((read_ ? O_RDWR : O_WRONLY) | O_APPEND);
  if (read_ && write_) return Ok(i32{O_RDWR});
  if (read_) return Ok(i32{O_RDONLY});
  if (write_) return Ok(i32{O_WRONLY});
  return Err(io::Error::from_raw_os_error(EINVAL));
}

io::Result<i32> OpenOptions::creation_mode() const {
  if (!write_ && !append_) {
    // Creating or emptying a file needs write access, so these switches on a read-only request are
    // refused here instead of being left to the host.
    if (truncate_ || create_ || create_new_) return Err(io::Error::from_raw_os_error(EINVAL));
  } else if (append_ && truncate_ && !create_new_) {
    return Err(io::Error::from_raw_os_error(EINVAL));
  }
  // `create_new_` overrides the other two switches. O_EXCL makes the open fail if the name exists,
  // so there is never old content to truncate; that is also why append with truncate is accepted
  // when `create_new_` is set. Without it, create and truncate together give O_CREAT | O_TRUNC.
  if (create_new_) return Ok(O_CREAT | O_EXCL);
  return Ok((create_ ? O_CREAT : 0) | (truncate_ ? O_TRUNC : 0));
}

// ---- File -----------------------------------------------------------------------------------

io::Result<File> File::open(path::Path p, const OpenOptions& opts) {
  return with_c_path(p, [&](const CStr& c) { return open_c(c, opts); });
}

io::Result<File> File::open_c(const CStr& p, const OpenOptions& opts) {
  io::Result<i32> access = opts.access_mode();
  if (access.is_err()) return Err(std::move(access).unwrap_err_unchecked());
  io::Result<i32> creation = opts.creation_mode();
  if (creation.is_err()) return Err(std::move(creation).unwrap_err_unchecked());
  // The access-mode bits are masked out of the custom flags so that a caller cannot change the
  // access chosen by the switches: custom O_RDWR on a read-only request still opens read-only.
  const int flags = O_CLOEXEC | access.unwrap_unchecked() | creation.unwrap_unchecked() |
                    (opts.get_custom_flags() & ~O_ACCMODE);
  // The host uses the mode just when the open creates the file, and the process umask then removes
  // bits from it: 0666 under umask 022 creates 0644.
  const ::mode_t mode = static_cast<::mode_t>(opts.get_mode());
  io::Result<int> fd = cvt_r([&] { return ::open(p.as_ptr(), flags, mode); });
  if (fd.is_err()) return Err(std::move(fd).unwrap_err_unchecked());
  return Ok(File(FileDesc::new_(fd.unwrap_unchecked())));
}

io::Result<FileAttr> File::file_attr() const {
  compat::StatRecord st;
  if (compat::fstat(fd_.raw(), &st) != 0) return Err(io::Error::last_os_error());
  return Ok(FileAttr(st));
}

io::Result<Unit> File::fsync() const {
  // Uses the fcntl request F_FULLFSYNC instead of fsync(2), which on the platform may leave data
  // in the drive's own cache. `datasync` takes the same route, so it is no cheaper.
  return unit(cvt_r([&] { return compat::fcntl(fd_.raw(), compat::F_FULLFSYNC); }));
}
io::Result<Unit> File::datasync() const { return fsync(); }

io::Result<Unit> File::truncate(u64 size) const {
  // `off_t` is signed, so a plain cast would turn 2^63 into a negative length. The checked
  // conversion rejects it before the call; 2^63 - 1 is the largest size passed on.
  Result<i64, num::TryFromIntError> s = num::try_from<i64>(size);
  if (s.is_err()) return Err(io::Error::new_(io::ErrorKind::InvalidInput, s.unwrap_err_unchecked()));
  const ::off_t len = static_cast<::off_t>(s.unwrap_unchecked());
  return unit(cvt_r([&] { return ::ftruncate(fd_.raw(), len); }));
}

// Returns the new position counted from the start of the file, whatever the origin: in a 100-byte
// file, End with offset -10 returns 90.
io::Result<u64> File::seek(io::SeekFrom pos) const {
  int whence = SEEK_SET;
  i64 off = 0;
  switch (pos.kind()) {
    case io::SeekFrom::Kind::Start:
      whence = SEEK_SET;
      off = static_cast<i64>(pos.start_offset());  // beyond i64 the host refuses it (EINVAL)
      break;
    case io::SeekFrom::Kind::End:
      whence = SEEK_END;
      off = pos.offset();
      break;
    case io::SeekFrom::Kind::Current:
      whence = SEEK_CUR;
      off = pos.offset();
      break;
  }
  io::Result<::off_t> r = cvt(::lseek(fd_.raw(), static_cast<::off_t>(off), whence));
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  return Ok(static_cast<u64>(r.unwrap_unchecked()));
}

// Both files refer to the same open file description and so share one position: a seek or read
// through either moves the other.
io::Result<File> File::duplicate() const {
  io::Result<FileDesc> d = fd_.duplicate();
  if (d.is_err()) return Err(std::move(d).unwrap_err_unchecked());
  return Ok(File(std::move(d).unwrap_unchecked()));
}

io::Result<Unit> File::set_permissions(FilePermissions perm) const {
  return unit(cvt_r([&] { return ::fchmod(fd_.raw(), static_cast<::mode_t>(perm.mode)); }));
}

// ---- ReadDir --------------------------------------------------------------------------------

InnerReadDir::~InnerReadDir() { (void)::closedir(static_cast<DIR*>(dirp_)); }

// Loops until it has an entry to yield, an error or the end. Once `end_of_stream_` is set, later
// calls return None without touching the stream.
Option<io::Result<DirEntry>> ReadDir::next() {
  if (end_of_stream_) return None;
  for (;;) {
    struct dirent rec;
    std::memset(&rec, 0, sizeof rec);
    struct dirent* got = nullptr;
    // readdir_r is deprecated by the host's C library in favour of readdir, but it is the call
    // that reports a failure by its return value rather than through errno, which is what
    // telling the end of the stream from an error needs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const int err = ::readdir_r(static_cast<DIR*>(inner_->dirp()), &rec, &got);
#pragma GCC diagnostic pop
    if (err != 0) {
      // With no record delivered the stream cannot advance, so the flag is set here; otherwise a
      // caller that loops until None could receive the same error forever.
      if (got == nullptr) end_of_stream_ = true;
      return Some(io::Result<DirEntry>(Err(io::Error::from_raw_os_error(err))));
    }
    if (got == nullptr) {
      end_of_stream_ = true;
      return None;
    }
    const char* name = rec.d_name;
    // Skips exactly "." and "..". Other names with leading dots pass: for "..a" the third byte is
    // 'a', not NUL, so the entry is kept.
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    DirEntry e(inner_);
    // (The host's record has no name length: it is measured.)
    const usize len = std::strlen(name);
    e.namlen_ = static_cast<u16>(len);
    // The name is copied because `rec` is a local of this loop turn. No terminator is copied;
    // readers of `name_` rely on `namlen_` for its end.
    std::memcpy(e.name_, name, len);
    e.ino_ = static_cast<u64>(rec.d_ino);
    e.type_ = rec.d_type;
    return Some(io::Result<DirEntry>(Ok(std::move(e))));
  }
}

PathBuf DirEntry::path() const {
  const path::Path root = dir_->root();
  // Room for the root, one separator and the name, so that the pushes need not reallocate:
  // "/tmp/a" and "b.txt" need 6 + 1 + 5 = 12 bytes.
  PathBuf out = PathBuf::with_capacity(root.len() + 1 + namlen_);
  out.push(root);
  out.push(path::Path(name_os()));
  return out;
}

io::Result<FileAttr> DirEntry::metadata() const { return lstat(path().as_path()); }

io::Result<FileType> DirEntry::file_type() const {
  // A known type byte answers without a system call and describes the entry as it was when listed.
  switch (type_) {
    case DT_FIFO: return Ok(FileType{S_TYPE_FIFO});
    case DT_CHR: return Ok(FileType{S_TYPE_CHR});
    case DT_DIR: return Ok(FileType{S_TYPE_DIR});
    case DT_BLK: return Ok(FileType{S_TYPE_BLK});
    case DT_REG: return Ok(FileType{S_TYPE_REG});
    case DT_LNK: return Ok(FileType{S_TYPE_LNK});
    case DT_SOCK: return Ok(FileType{S_TYPE_SOCK});
    default: break;
  }
  // Reached when the file system reports DT_UNKNOWN or a type not listed above. This costs an
  // `lstat` and can fail, for instance if the entry has been removed since it was listed.
  io::Result<FileAttr> m = metadata();
  if (m.is_err()) return Err(std::move(m).unwrap_err_unchecked());
  return Ok(m.unwrap_unchecked().file_type());
}

io::Result<ReadDir> readdir(path::Path p) {
  return with_c_path(p, [&](const CStr& c) -> io::Result<ReadDir> {
    DIR* d = ::opendir(c.as_ptr());
    if (d == nullptr) return Err(io::Error::last_os_error());
    // The stream now belongs to `InnerReadDir`, whose destructor closes it once the iterator and
    // its entries are gone. The root is kept as the caller gave it, so listing a relative path
    // yields relative entry paths.
    return Ok(ReadDir(Arc<InnerReadDir>::make(static_cast<void*>(d), p.to_path_buf())));
  });
}

// ---- DirBuilder and the path operations ------------------------------------------------------

io::Result<Unit> DirBuilder::mkdir(path::Path p) const {
  // Creates one level: a missing parent is an error. The umask takes bits away from the mode.
  return with_c_path(p, [&](const CStr& c) { return unit(cvt(::mkdir(c.as_ptr(), static_cast<::mode_t>(mode_)))); });
}

io::Result<FileAttr> stat(path::Path p) {
  return with_c_path(p, [](const CStr& c) { return stat_with(c.as_ptr(), &compat::stat); });
}

io::Result<FileAttr> lstat(path::Path p) {
  return with_c_path(p, [](const CStr& c) { return stat_with(c.as_ptr(), &compat::lstat); });
}

// A dangling symbolic link gives Ok(false), because `stat` follows it and its target is missing. A
// directory that may not be searched gives the error, since the answer is then unknown.
io::Result<bool> try_exists(path::Path p) {
  io::Result<FileAttr> a = stat(p);
  if (a.is_ok()) return Ok(true);
  if (a.unwrap_err_unchecked().kind() == io::ErrorKind::NotFound) return Ok(false);
  return Err(std::move(a).unwrap_err_unchecked());
}

io::Result<Unit> unlink(path::Path p) {
  return with_c_path(p, [](const CStr& c) { return unit(cvt(::unlink(c.as_ptr()))); });
}

io::Result<Unit> rmdir(path::Path p) {
  return with_c_path(p, [](const CStr& c) { return unit(cvt(::rmdir(c.as_ptr()))); });
}

io::Result<Unit> set_perm(path::Path p, FilePermissions perm) {
  return with_c_path(p, [&](const CStr& c) {
    return unit(cvt_r([&] { return ::chmod(c.as_ptr(), static_cast<::mode_t>(perm.mode)); }));
  });
}

io::Result<Unit> rename(path::Path from, path::Path to) {
  // The conversions are nested so that both C strings are still alive when the call is made.
  return with_c_path(from, [&](const CStr& a) {
    return with_c_path(to, [&](const CStr& b) { return unit(cvt(::rename(a.as_ptr(), b.as_ptr()))); });
  });
}

io::Result<Unit> symlink(path::Path original, path::Path link) {
  // `original` is stored in the link as text and is not looked up, so it may be relative or name
  // nothing.
  return with_c_path(original, [&](const CStr& a) {
    return with_c_path(link, [&](const CStr& b) { return unit(cvt(::symlink(a.as_ptr(), b.as_ptr()))); });
  });
}

io::Result<Unit> link(path::Path original, path::Path link) {
  return with_c_path(original, [&](const CStr& a) {
    return with_c_path(link, [&](const CStr& b) {
      // Flag 0 means a symbolic link given as `original` is itself hard-linked, not its target;
      // with plain link(2) that choice varies between hosts.
      return unit(cvt(::linkat(AT_FDCWD, a.as_ptr(), AT_FDCWD, b.as_ptr(), 0)));
    });
  });
}

// readlink(2) cuts a long target short without an error, so a result that fills the buffer is
// treated as possibly incomplete. A 300-byte target returns 256 on the first pass and is read
// again with more room; a target of exactly 256 bytes also takes a second pass.
io::Result<PathBuf> readlink(path::Path p) {
  return with_c_path(p, [](const CStr& c) -> io::Result<PathBuf> {
    Vec<u8> buf = Vec<u8>::with_capacity(256);
    for (;;) {
      const usize cap = buf.capacity();
      const ::ssize_t n = ::readlink(c.as_ptr(), reinterpret_cast<char*>(buf.as_mut_ptr()), cap);
      if (n == -1) return Err(io::Error::last_os_error());
      const usize got = static_cast<usize>(n);
      if (got < cap) {
        buf.set_len(got);
        buf.shrink_to_fit();
        return Ok(PathBuf::from(OsString::from_vec(std::move(buf))));
      }
      // Filled exactly: the target may be longer; ask again with more room.
      buf.set_len(cap);
      // `reserve` counts from the current length, so the buffer must be marked full first; at
      // length 0 a request for one more byte would already be met and the loop would never grow
      // it.
      buf.reserve(1);
      buf.set_len(0);
    }
  });
}

io::Result<PathBuf> canonicalize(path::Path p) {
  return with_c_path(p, [](const CStr& c) -> io::Result<PathBuf> {
    // With a null second argument realpath allocates the result itself. It resolves links and dot
    // components, and fails if the path does not exist.
    char* r = ::realpath(c.as_ptr(), nullptr);
    if (r == nullptr) return Err(io::Error::last_os_error());
    const usize len = std::strlen(r);
    // Copied into a `Vec` before the free, because a `Vec` must not adopt memory it did not
    // allocate.
    Vec<u8> bytes = Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(r), len));
        std::free(r);  // the host's buffer, from the host's allocator
    return Ok(PathBuf::from(OsString::from_vec(std::move(bytes))));
  });
}

// ---- copy -----------------------------------------------------------------------------------

namespace {

using FclonefileatFn = int(int, int, const char*, u32);
// Looked up by name at run time, so the program still starts on a host that lacks the call; `copy`
// treats a null `get()` as ENOSYS.
constinit weak::Weak<FclonefileatFn> FCLONEFILEAT("fclonefileat");

// The descriptor copy into an open destination; returns the byte count.
io::Result<u64> copy_descriptors(const File& from, const File& to, bool regular) {
  copyfile_state_t state = ::copyfile_state_alloc();
  if (state == nullptr) return Err(io::Error::last_os_error());
  // COPYFILE_ALL also carries over metadata such as permissions and extended attributes, which
  // makes sense for a regular destination; a device or pipe receives the bytes alone.
  const copyfile_flags_t flags = regular ? COPYFILE_ALL : COPYFILE_DATA;
  io::Result<u64> out = Ok(u64{0});
  if (::fcopyfile(from.fd().raw(), to.fd().raw(), state, flags) != 0) {
    // The error is captured in `out` before the state is freed, since freeing may change errno.
    // The paths after allocation meet at that one free.
    out = Err(io::Error::last_os_error());
  } else {
    ::off_t copied = 0;
    if (::copyfile_state_get(state, COPYFILE_STATE_COPIED, &copied) != 0) out = Err(io::Error::last_os_error());
    else out = Ok(static_cast<u64>(copied));
  }
  (void)::copyfile_state_free(state);
  return out;
}

}  // namespace

io::Result<u64> copy(path::Path from_path, path::Path to_path) {
  OpenOptions ro;
  ro.read(true);
  io::Result<File> from_r = File::open(from_path, ro);
  if (from_r.is_err()) return Err(std::move(from_r).unwrap_err_unchecked());
  File from = std::move(from_r).unwrap_unchecked();
  // Queries the open descriptor rather than the path, so the record describes the very file that
  // will be copied even if the path is renamed meanwhile.
  io::Result<FileAttr> from_attr_r = from.file_attr();
  if (from_attr_r.is_err()) return Err(std::move(from_attr_r).unwrap_err_unchecked());
  const compat::StatRecord src = from_attr_r.unwrap_unchecked().as_inner();
  if (!FileType::from_mode(src.st_mode).is_file())
    return Err(custom(io::ErrorKind::InvalidInput, "the source path is not an existing regular file"));

  return with_c_path(to_path, [&](const CStr& to_c) -> io::Result<u64> {
    if (HAS_FCLONEFILEAT.load(std::memory_order_relaxed)) {
      // A missing symbol is reported as ENOSYS, so it takes the same branch below as a host that
      // has the symbol but not the system call.
      FclonefileatFn* clone = FCLONEFILEAT.get();
      int rc = -1;
      if (clone != nullptr) rc = clone(from.fd().raw(), AT_FDCWD, to_c.as_ptr(), 0);
      else errno = ENOSYS;
      // A clone reports no byte count, so the size recorded when the source was opened is
      // returned.
      if (rc == 0) return Ok(static_cast<u64>(src.st_size));
      const int e = errno;
      // ENOSYS holds for the whole process and switches cloning off. ENOTSUP, EEXIST and EXDEV
      // concern this pair of paths (no clone support, destination already there, different
      // volumes), so they lead to the descriptor copy and leave the flag set. Other errors end the
      // copy.
      if (e == ENOSYS) HAS_FCLONEFILEAT.store(false, std::memory_order_relaxed);
      else if (e != ENOTSUP && e != EEXIST && e != EXDEV) return Err(io::Error::from_raw_os_error(e));
    }

    // Opening the source itself for writing would truncate it before a byte is read: refuse a
    // destination that is the same file (by device and inode, through any link).
    compat::StatRecord dst_before;
    // A failed `stat`, typically because the destination does not exist yet, skips this refusal
    // and leaves any real problem for the open below to report.
    if (compat::stat(to_c.as_ptr(), &dst_before) == 0 && dst_before.st_dev == src.st_dev &&
        dst_before.st_ino == src.st_ino)
      return Err(custom(io::ErrorKind::InvalidInput, "the source and destination are the same file"));

    OpenOptions wo;
    wo.write(true);
    wo.create(true);
    wo.truncate(true);
    wo.mode(src.st_mode);
    io::Result<File> to_r = File::open_c(to_c, wo);
    if (to_r.is_err()) return Err(std::move(to_r).unwrap_err_unchecked());
    File to = std::move(to_r).unwrap_unchecked();
    io::Result<FileAttr> to_attr = to.file_attr();
    if (to_attr.is_err()) return Err(std::move(to_attr).unwrap_err_unchecked());
    // Judged from the opened destination, which may be something like /dev/null: its permissions
    // must not be changed to match the source.
    const bool regular = to_attr.unwrap_unchecked().file_type().is_file();
    if (regular) {
      // The mode given to open is reduced by the umask and ignored for an existing file, so the
      // permissions are set again explicitly.
      io::Result<Unit> p = to.set_permissions(FilePermissions{src.st_mode});
      if (p.is_err()) return Err(std::move(p).unwrap_err_unchecked());
    }
    return copy_descriptors(from, to, regular);
  });
}

// ---- remove_dir_all -------------------------------------------------------------------------

namespace {

io::Result<int> open_dir_at(int dirfd, const char* name) {
  // O_NOFOLLOW covers the last component of the name and O_DIRECTORY refuses anything but a
  // directory. `remove_contents` relies on the resulting ELOOP or ENOTDIR to recognise a replaced
  // entry.
  return cvt_r([&] { return ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
}

// Flags 0 removes a non-directory; AT_REMOVEDIR removes an empty directory.
io::Result<Unit> unlink_at(int dirfd, const char* name, int flags) {
  return unit(cvt(::unlinkat(dirfd, name, flags)));
}

// Removes everything inside the directory open as `fd` (taken over and closed). Every entry is
// named relative to that descriptor, and every subdirectory is opened without following a
// link, so a directory replaced by a link while the walk runs cannot lead it outside the tree.
io::Result<Unit> remove_contents(int fd) {
  DIR* d = ::fdopendir(fd);
  // On failure fdopendir has not taken the descriptor, so it is closed here, after the error has
  // been saved from errno.
  if (d == nullptr) {
    io::Error e = io::Error::last_os_error();
    (void)::close(fd);
    return Err(std::move(e));
  }
  // Closing the stream also closes `fd`, on whichever return is taken. `fd` therefore stays usable
  // for the relative calls in the loop but must not be closed separately.
  struct Closer {
    DIR* d;
    ~Closer() { (void)::closedir(d); }
  } closer{d};
  for (;;) {
    // readdir returns null both at the end and on failure, and errno alone tells them apart. It is
    // cleared on each turn because the removals in between may have left a value there.
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (ent == nullptr) {
      if (errno != 0) return Err(io::Error::last_os_error());
      return Ok();
    }
    const char* name = ent->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    bool is_dir = ent->d_type == DT_DIR;
    // Some file systems do not fill in the type byte, so the entry's status decides instead.
    if (ent->d_type == DT_UNKNOWN) {
      compat::StatRecord st;
      if (compat::fstatat(fd, name, &st, true) != 0) return Err(io::Error::last_os_error());
      is_dir = FileType::from_mode(st.st_mode).is_dir();
    }
    if (is_dir) {
      io::Result<int> child = open_dir_at(fd, name);
      if (child.is_err()) {
        const Option<i32> code = child.unwrap_err_unchecked().raw_os_error();
        // Replaced by a link or a file since it was listed: that entry itself is removed.
        if (code.is_some() && (*code == ELOOP || *code == ENOTDIR)) {
          io::Result<Unit> u = unlink_at(fd, name, 0);
          if (u.is_err()) return u;
          continue;
        }
        return Err(std::move(child).unwrap_err_unchecked());
      }
      // The child descriptor is handed over here and is closed when the call returns, whether or
      // not it succeeds.
      io::Result<Unit> inner = remove_contents(child.unwrap_unchecked());
      if (inner.is_err()) return inner;
      // The directory has to be empty by now. `name` is still valid because the recursion read
      // from a different stream, and this one has not been read since.
      io::Result<Unit> r = unlink_at(fd, name, AT_REMOVEDIR);
      if (r.is_err()) return r;
    } else {
      io::Result<Unit> u = unlink_at(fd, name, 0);
      if (u.is_err()) return u;
    }
  }
}

}  // namespace

io::Result<Unit> remove_dir_all(path::Path p) {
  return with_c_path(p, [](const CStr& c) -> io::Result<Unit> {
    compat::StatRecord st;
    if (compat::lstat(c.as_ptr(), &st) != 0) return Err(io::Error::last_os_error());
    // A symbolic link is removed itself and its target left untouched. A plain file goes on to the
    // open below, which fails with ENOTDIR.
    if (FileType::from_mode(st.st_mode).is_symlink()) return unit(cvt(::unlink(c.as_ptr())));
    io::Result<int> fd = open_dir_at(AT_FDCWD, c.as_ptr());
    if (fd.is_err()) return Err(std::move(fd).unwrap_err_unchecked());
    io::Result<Unit> inner = remove_contents(fd.unwrap_unchecked());
    if (inner.is_err()) return inner;
    return unit(cvt(::rmdir(c.as_ptr())));
  });
}

}  // namespace vrel::sys::unix::fs

namespace vrel {

// Prints what the host can tell about the descriptor, such as File { fd: 3, path: "/tmp/a", read:
// true, write: false }. A failed query omits its fields instead of failing the formatting.
fmt::Result fmt::Debug<sys::unix::fs::File>::fmt(const sys::unix::fs::File& file, fmt::Formatter& out) {
  const i32 fd = file.fd().raw();
  fmt::DebugStruct d = out.debug_struct("File");
  d.field("fd", fd);
  char buf[sys::unix::compat::MAXPATHLEN];
  std::memset(buf, 0, sizeof buf);
  if (sys::unix::compat::fcntl(fd, sys::unix::compat::F_GETPATH, buf) != -1) {
    const usize len = strnlen(buf, sizeof buf);
    const PathBuf p = PathBuf::from(OsString::from_vec(Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(buf), len))));
    d.field("path", p);
  }
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode != -1) {
    // The access mode is a value, not a set of bits: O_RDONLY is 0 and cannot be tested with a
    // mask of its own. Masking first removes flags such as O_APPEND that would keep the cases from
    // matching.
    switch (mode & O_ACCMODE) {
      case O_RDONLY: d.field("read", true).field("write", false); break;
      case O_RDWR: d.field("read", true).field("write", true); break;
      case O_WRONLY: d.field("read", false).field("write", true); break;
      default: break;
    }
  }
  return d.finish();
}

}  // namespace vrel

namespace vrel::sys::unix::unix_internal {
// Takes no argument and uses position 0 with an empty vector, so the error does not tell where in
// the path the NUL was.
io::Error nul_in_path() { return NulError(0, Vec<u8>()).into_io_error(); }
}  // namespace vrel::sys::unix::unix_internal
