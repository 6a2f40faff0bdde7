/*
 * Gives one-call access to the file system by combining `File`, `DirBuilder` and the platform
 * functions. Whole-file reads open the file, size the buffer from its status and read to the end;
 * the write creates or empties the file, then loops until all bytes are out. The remaining
 * functions forward to the platform, some wrapping its result in the public type. No state is kept
 * between calls, so two calls on one path may see different files.
 */
#include "vrel/system/fs/fs.h"

#include "vrel/system/io/write.h"

namespace vrel::fs {

namespace {

// Shared by both status queries: an error passes through unchanged, and a status record becomes a
// `Metadata`.
io::Result<Metadata> meta(io::Result<sys::unix::fs::FileAttr> a) {
  if (a.is_err()) return Err(std::move(a).unwrap_err_unchecked());
  return Ok(Metadata(a.unwrap_unchecked()));
}

// Room for the whole file and one more byte, so that the read that finds the end needs no
// growth; nothing when the size is unknown.
usize initial_capacity(const File& f) {
  // A failed status query is not reported, since the size only serves as a hint and the read
  // itself decides success.
  io::Result<sys::unix::fs::FileAttr> a = f.as_inner().file_attr();
  if (a.is_err()) return 0;
  const u64 size = a.unwrap_unchecked().size();
  // A size of 10 gives 11. The bound keeps the sum at or below 0x7fffffffffffffff; a size equal to
  // the bound gives 0 and leaves growth to the read.
  return size < u64{0x7fffffffffffffff} ? static_cast<usize>(size) + 1 : 0;
}

}  // namespace

io::Result<Vec<u8>> read(path::Path p) {
  io::Result<File> f = File::open(p);
  if (f.is_err()) return Err(std::move(f).unwrap_err_unchecked());
  // Borrowed from `f`, which keeps the descriptor open until the function returns. Being const, it
  // selects the const overloads of `File`.
  const File& file = f.unwrap_unchecked();
  Vec<u8> bytes = Vec<u8>::with_capacity(initial_capacity(file));
  // The count is dropped because the vector's length already carries it. On an error the bytes
  // read so far are discarded with the vector.
  io::Result<usize> r = file.read_to_end(bytes);
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  return Ok(std::move(bytes));
}

io::Result<String> read_to_string(path::Path p) {
  io::Result<File> f = File::open(p);
  if (f.is_err()) return Err(std::move(f).unwrap_err_unchecked());
  const File& file = f.unwrap_unchecked();
  String s = String::with_capacity(initial_capacity(file));
  // The lambda fills the bytes behind `s` directly, which avoids a second buffer for the
  // conversion to text.
  io::Result<usize> r = io::io_internal::append_to_string(s, [&](Vec<u8>& b) { return file.read_to_end(b); });
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  return Ok(std::move(s));
}

io::Result<Unit> write(path::Path p, Slice<u8> bytes) {
  // The old content is gone once this succeeds, so a later write error leaves the file empty or
  // partly written.
  io::Result<File> f = File::create(p);
  if (f.is_err()) return Err(std::move(f).unwrap_err_unchecked());
  const File& file = f.unwrap_unchecked();
  return io::io_internal::write_all_loop(file, bytes);
}

io::Result<Metadata> metadata(path::Path p) { return meta(sys::unix::fs::stat(p)); }
io::Result<Metadata> symlink_metadata(path::Path p) { return meta(sys::unix::fs::lstat(p)); }
io::Result<bool> try_exists(path::Path p) { return sys::unix::fs::try_exists(p); }

io::Result<Unit> remove_file(path::Path p) { return sys::unix::fs::unlink(p); }
io::Result<Unit> remove_dir(path::Path p) { return sys::unix::fs::rmdir(p); }
io::Result<Unit> remove_dir_all(path::Path p) { return sys::unix::fs::remove_dir_all(p); }
io::Result<Unit> rename(path::Path from, path::Path to) { return sys::unix::fs::rename(from, to); }
io::Result<u64> copy(path::Path from, path::Path to) { return sys::unix::fs::copy(from, to); }
io::Result<Unit> hard_link(path::Path original, path::Path link) { return sys::unix::fs::link(original, link); }
io::Result<Unit> symlink(path::Path original, path::Path link) { return sys::unix::fs::symlink(original, link); }
io::Result<PathBuf> read_link(path::Path p) { return sys::unix::fs::readlink(p); }
io::Result<PathBuf> canonicalize(path::Path p) { return sys::unix::fs::canonicalize(p); }
io::Result<Unit> set_permissions(path::Path p, const Permissions& perm) {
  return sys::unix::fs::set_perm(p, perm.as_inner());
}

io::Result<Unit> create_dir(path::Path p) { return DirBuilder().create(p); }
// `recursive` returns a reference to the temporary builder, which lives until the end of this full
// expression, long enough for `create`.
io::Result<Unit> create_dir_all(path::Path p) { return DirBuilder().recursive(true).create(p); }

io::Result<ReadDir> read_dir(path::Path p) {
  io::Result<sys::unix::fs::ReadDir> r = sys::unix::fs::readdir(p);
  if (r.is_err()) return Err(std::move(r).unwrap_err_unchecked());
  return Ok(ReadDir(std::move(r).unwrap_unchecked()));
}

}  // namespace vrel::fs
