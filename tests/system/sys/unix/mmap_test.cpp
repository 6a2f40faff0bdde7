// Mapping whole files read-only, and listing directories, on real files in a fresh directory.
#include "vrel/system/sys/unix/dir.h"
#include "vrel/system/sys/unix/mmap.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vrel::sys::unix::Mmap;

// A fresh directory for one test, removed with its contents at the end. `dir` is empty when
// creation failed, so each test asserts on it before use.
struct Scratch {
  std::string dir;
  Scratch() {
    const char* t = std::getenv("TMPDIR");
    dir = std::string(t && *t ? t : "/tmp") + "/vrel-mmap-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) dir.clear();
  }
  ~Scratch() {
    // `FTW_DEPTH` visits contents before their directory, since `remove` only takes an empty one;
    // `FTW_PHYS` keeps the walk from following symbolic links out of the tree. The walk holds at
    // most 8 descriptors open.
    nftw(dir.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 8,
         FTW_DEPTH | FTW_PHYS);
  }
  std::string operator/(const std::string& n) const { return dir + "/" + n; }
};

// Panics if `s` contains a NUL byte. Callers use the result as a temporary, which lives to the end
// of the full expression and so through the call that borrows its pointer.
vrel::CString c(const std::string& s) {
  return vrel::CString::new_(vrel::Slice<vrel::u8>(reinterpret_cast<const vrel::u8*>(s.data()), s.size())).unwrap();
}

TEST(Mmap, MapsARegularFileWhole) {
  Scratch s;
  ASSERT_FALSE(s.dir.empty());
  FILE* f = std::fopen((s / "f").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("hello, mapping", f);
  std::fclose(f);
  // The file was closed first, because the text may sit in the stdio buffer until then and the
  // file would still be empty.
  vrel::Option<Mmap> m = Mmap::map(c(s / "f").as_c_str());
  ASSERT_TRUE(m);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->bytes().data()), m->bytes().len()), "hello, mapping");
  // The mapping keeps no descriptor: it outlives the file's name.
  ASSERT_EQ(::unlink((s / "f").c_str()), 0);
  EXPECT_EQ(m->bytes()[0], 'h');
  Mmap moved = std::move(*m);
  EXPECT_EQ(moved.bytes().len(), 14u);
  // The Option still holds a value after the move, but that mapping is now empty, so only `moved`
  // has the 14 bytes.
  EXPECT_TRUE(m->bytes().is_empty());
}

TEST(Mmap, RefusesWhatIsNotARegularFileWithContents) {
  Scratch s;
  ASSERT_FALSE(s.dir.empty());
  FILE* f = std::fopen((s / "empty").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((s / "dir").c_str(), 0700), 0);
  for (const char* name : {"empty", "fifo", "dir", "missing"}) {
    SCOPED_TRACE(name);
    // (A FIFO with no writer would block an ordinary open for ever.)
    EXPECT_FALSE(Mmap::map(c(s / name).as_c_str()));
  }
}

TEST(ListDir, NamesEveryEntryButTheDots) {
  Scratch s;
  ASSERT_FALSE(s.dir.empty());
  for (const char* n : {"a", "b.dSYM", "c"}) ASSERT_EQ(::mkdir((s / n).c_str(), 0700), 0);
  std::vector<std::string> seen;
  EXPECT_TRUE(vrel::sys::unix::list_dir(c(s.dir).as_c_str(), [&](vrel::Slice<vrel::u8> name) {
    seen.emplace_back(reinterpret_cast<const char*>(name.data()), name.len());
    return true;
  }));
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b.dSYM", "c"}));
  // Stopping early, and a directory that is not there.
  int calls = 0;
  // The callback returns true for the first entry and false for the second, so the third is not
  // visited; stopping this way still counts as success.
  EXPECT_TRUE(vrel::sys::unix::list_dir(c(s.dir).as_c_str(), [&](vrel::Slice<vrel::u8>) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(vrel::sys::unix::list_dir(c(s / "missing").as_c_str(), [](vrel::Slice<vrel::u8>) { return true; }));
  // `a` exists, so the path resolves as far as the missing last part.
  EXPECT_FALSE(vrel::sys::unix::list_dir(c(s / "a/../nothing").as_c_str(), [](vrel::Slice<vrel::u8>) { return true; }));
}

}  // namespace
