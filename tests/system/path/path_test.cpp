// Paths: the component grammar from both ends, the queries built on it, the editing operations
// of PathBuf, comparison by components, the text forms, and the status queries on real files.
#include "tests/support/sink.h"
#include "tests/support/temp_dir.h"
#include "vrel/system/path/path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace vrel;
using path::Component;
using vrel_test::show;


namespace {

template <class T>
std::string dbg(const T& v) {
  // The format string is a template argument, and "{:?}" selects the Debug form, the one that
  // quotes and escapes text.
  return show<"{:?}">(v);
}
std::string text(Path p) { return vrel_test::str(p.as_bytes()); }
std::string text(Option<Path> p) { return p.is_some() ? text(*p) : "<none>"; }
std::string text(Option<OsStr> s) { return s.is_some() ? vrel_test::str(s->as_bytes()) : "<none>"; }
// The length runs to the first NUL, so a text with a NUL inside has to go through bytes_path
// instead.
Str cs(const char* s) { return Str::from_raw_parts(s, std::char_traits<char>::length(s)); }
// The length comes from the string, so NULs and bytes that are not UTF-8 get through. The slice
// points into s: a caller passing a temporary must finish with the path in the same expression.
Path bytes_path(const std::string& s) {
  return Path::from_bytes(Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}

std::vector<std::string> forward(Path p) {
  std::vector<std::string> out;
  for (Component c : p.components()) out.push_back(dbg(c));
  return out;
}
// Each component is put in front of the earlier ones, so the list ends up in reading order and can
// be compared directly with what forward returns.
std::vector<std::string> backward(Path p) {
  std::vector<std::string> out;
  path::Components c = p.components();
  for (auto x = c.next_back(); x.is_some(); x = c.next_back()) out.insert(out.begin(), dbg(*x));
  return out;
}

TEST(Components, FromBothEnds) {
  struct Case {
    const char* path;
    const char* components;  // the Debug form of the whole iterator
  };
  // A "." counts only at the very start: "./a" begins with CurDir, while "a/./b" gives just a and
  // b. ".." always stays a component, so "a/.." is not folded away.
  const Case cases[] = {
      {"/a//b/./c/", "Components([RootDir, Normal(\"a\"), Normal(\"b\"), Normal(\"c\")])"},
      {"./a", "Components([CurDir, Normal(\"a\")])"},
      {"a/./b", "Components([Normal(\"a\"), Normal(\"b\")])"},
      {".", "Components([CurDir])"},
      {"./", "Components([CurDir])"},
      {"./.", "Components([CurDir])"},
      {".//a", "Components([CurDir, Normal(\"a\")])"},
      {"", "Components([])"},
      {"a/..", "Components([Normal(\"a\"), ParentDir])"},
      {"../a/..", "Components([ParentDir, Normal(\"a\"), ParentDir])"},
      {"//a", "Components([RootDir, Normal(\"a\")])"},
      {"/", "Components([RootDir])"},
      {"/./a", "Components([RootDir, Normal(\"a\")])"},  // a root is never followed by CurDir
      {"a/", "Components([Normal(\"a\")])"},
      {".a/..b/.../a.", "Components([Normal(\".a\"), Normal(\"..b\"), Normal(\"...\"), Normal(\"a.\")])"},
      {"a/./", "Components([Normal(\"a\")])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dbg(Path(cs(c.path)).components()),
              c.components);
    // The expected text above checks the components themselves; this checks that walking from the
    // back yields the same ones.
    EXPECT_EQ(backward(Path(cs(c.path))),
              forward(Path(cs(c.path))));
  }
  // Texts of the components, and bytes that are not UTF-8 kept whole.
  EXPECT_EQ(dbg(Path("/a/./b").iter()), "Iter([\"/\", \"a\", \"b\"])");
  EXPECT_EQ(dbg(Path("./..").iter()), "Iter([\".\", \"..\"])");
  EXPECT_EQ(dbg(bytes_path("a\xff/b").components()), "Components([Normal(\"a\\xFF\"), Normal(\"b\")])");
}

TEST(Components, MeetingInTheMiddleAndWhatRemains) {
  // Four components are drawn from one iterator by both ends: RootDir, c, a, b. After b neither
  // end may yield anything again.
  path::Components c = Path("/a/b/c/").components();
  EXPECT_EQ(dbg(*c.next()), "RootDir");
  // The remainder loses the separator behind the root and the trailing one, so it reads "a/b/c"
  // and not "/a/b/c/".
  EXPECT_EQ(text(c.as_path()), "a/b/c");
  EXPECT_EQ(dbg(*c.next_back()), "Normal(\"c\")");
  EXPECT_EQ(text(c.as_path()), "a/b");
  EXPECT_EQ(dbg(*c.next()), "Normal(\"a\")");
  EXPECT_EQ(dbg(*c.next_back()), "Normal(\"b\")");
  EXPECT_TRUE(c.next().is_none());
  EXPECT_TRUE(c.next_back().is_none());
  EXPECT_EQ(text(c.as_path()), "");

  // The root taken from the back, then nothing from the front.
  path::Components r = Path("/a").components();
  EXPECT_EQ(dbg(*r.next_back()), "Normal(\"a\")");
  EXPECT_EQ(dbg(*r.next_back()), "RootDir");
  // The root was handed out at the back, so the front must not yield it a second time.
  EXPECT_TRUE(r.next().is_none());

  // Leading "." pieces and separators are trimmed from what remains, but only once the front
  // has passed the start.
  path::Components d = Path(".//./a/.//").components();
  // Nothing has been taken yet: the tail "/.//" is already trimmed, but the leading ".//./" is
  // still spelled as given.
  EXPECT_EQ(text(d.as_path()), ".//./a");
  EXPECT_EQ(dbg(*d.next()), "CurDir");
  EXPECT_EQ(text(d.as_path()), "a");
}

TEST(Path, Parent) {
  struct Case {
    const char* path;
    const char* parent;  // null: none
  };
  // An empty parent and no parent differ: "a" has the parent "", while "" and "/" have none. The
  // last component is dropped whatever it is, so "a/.." gives "a", and "a/." gives "" because its
  // final "." is no component.
  const Case cases[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"/", nullptr}, {"a", ""},      {"", nullptr},  {".", ""},
      {"a/b/", "a"},  {"a/.", ""}, {"../a", ".."}, {"/a//", "/"}, {"./a", "."},   {"a/..", "a"},
      {"//", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(text(Path(cs(c.path)).parent()),
              c.parent ? c.parent : "<none>");
  }
  std::vector<std::string> chain;
  // The walk starts with the path itself and ends after "/", which has no parent.
  for (Path p : Path("/a/b").ancestors()) chain.push_back(text(p));
  EXPECT_EQ(chain, (std::vector<std::string>{"/a/b", "/a", "/"}));
  path::Ancestors a = Path("a/b").ancestors();
  (void)a.next();
  // The first call handed out "a/b", so the iterator now holds the parent, "a", as its next item.
  EXPECT_EQ(dbg(a), "Ancestors { next: Some(\"a\") }");
}

TEST(Path, FileNameStemAndExtension) {
  struct Case {
    const char* path;
    const char* name;  // null: none
    const char* stem;
    const char* ext;
  };
  // The split is at the last dot of the name: "foo.tar.gz" gives "foo.tar" and "gz", and "..."
  // gives ".." and an empty extension. A name whose only dot comes first, such as ".bashrc", has
  // no extension, which differs from the empty one of "foo.".
  const Case cases[] = {
      {"a/.", "a", "a", nullptr},
      {"a/..", nullptr, nullptr, nullptr},
      {"/", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
      {"a/b/", "b", "b", nullptr},
      {"foo.tar.gz", "foo.tar.gz", "foo.tar", "gz"},
      {".bashrc", ".bashrc", ".bashrc", nullptr},
      {"foo.", "foo.", "foo", ""},
      {"foo", "foo", "foo", nullptr},
      {"...", "...", "..", ""},
      {"d/.a.b", ".a.b", ".a", "b"},
  };
  // Null table entries map to the same marker that text uses for a missing value.
  auto opt = [](const char* s) { return std::string(s ? s : "<none>"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Path p(cs(c.path));
    EXPECT_EQ(text(p.file_name()), opt(c.name));
    EXPECT_EQ(text(p.file_stem()), opt(c.stem));
    EXPECT_EQ(text(p.extension()), opt(c.ext));
  }
}

TEST(PathBuf, Editing) {
  struct Case {
    const char* op;  // push, pop, set_file_name, set_extension
    const char* start;
    const char* arg;
    const char* result;
    bool returned;  // pop and set_extension
  };
  // Pushing "" adds a trailing separator, and pushing an absolute path replaces everything. With
  // no file name to replace, set_file_name appends, so "a/.." becomes "a/../c". An empty extension
  // removes the dot too, and set_extension drops a trailing separator, turning "a/" into "a.x".
  const Case cases[] = {
      {"push", "a", "b", "a/b", true},
      {"push", "a/", "b", "a/b", true},
      {"push", "a", "/b", "/b", true},
      {"push", "a", "", "a/", true},
      {"push", "", "b", "b", true},
      {"push", "/", "a", "/a", true},
      {"push", "a//", "b", "a//b", true},
      {"pop", "/", "", "/", false},
      {"pop", "a", "", "", true},
      {"pop", "/a/b", "", "/a", true},
      {"pop", "a/b/", "", "a", true},
      {"pop", "/a", "", "/", true},
      {"pop", "", "", "", false},
      {"set_file_name", "/", "c", "/c", true},
      {"set_file_name", "a/b", "c", "a/c", true},
      {"set_file_name", "a/b/", "c", "a/c", true},
      {"set_file_name", "", "c", "c", true},
      {"set_file_name", "a/..", "c", "a/../c", true},
      {"set_extension", "a/b.txt", "md", "a/b.md", true},
      {"set_extension", "a/b.txt", "", "a/b", true},
      {"set_extension", "a/", "x", "a.x", true},
      {"set_extension", "/", "x", "/", false},
      {"set_extension", "", "x", "", false},
      {"set_extension", "a.tar.gz", "bz2", "a.tar.bz2", true},
      {"set_extension", ".bashrc", "x", ".bashrc.x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.start + " " + c.arg);
    PathBuf p = PathBuf::from(cs(c.start));
    const OsStr arg(cs(c.arg));
    const std::string op = c.op;
    // Rows for push and set_file_name list true because no result is read from them here; only pop
    // and set_extension overwrite this.
    bool r = true;
    if (op == "push") p.push(Path(arg));
    if (op == "pop") r = p.pop();
    if (op == "set_file_name") p.set_file_name(arg);
    if (op == "set_extension") r = p.set_extension(arg);
    EXPECT_EQ(text(p), c.result);
    EXPECT_EQ(r, c.returned);
  }
  // The copying forms leave the original alone.
  Path base("/a/b.txt");
  EXPECT_EQ(text(base.join("c")), "/a/b.txt/c");
  EXPECT_EQ(text(base.with_file_name("c")), "/a/c");
  EXPECT_EQ(text(base.with_extension("md")), "/a/b.md");
  EXPECT_EQ(text(base), "/a/b.txt");
}

TEST(PathBuf, EditsTakingViewsOfThemselves) {
  // Each argument lies in the path's own block, which the edit overwrites or reallocates.
  PathBuf p = PathBuf::from("abc");
  // Giving up spare capacity makes the push grow the block its own argument points into: 3 bytes
  // are held and 7 are needed.
  p.shrink_to_fit();
  p.push(p.as_path());
  EXPECT_EQ(text(p), "abc/abc");

  PathBuf q = PathBuf::from("/x/y");
  q.shrink_to_fit();
  q.push(q.as_path());  // absolute: the path is cleared before its old bytes are appended
  EXPECT_EQ(text(q), "/x/y");

  PathBuf r = PathBuf::from("dir/name.ext");
  r.shrink_to_fit();
  // The argument is "name.ext" and the stem "name" stays, so the result is "name" followed by
  // ".name.ext".
  r.set_extension(*r->file_name());
  EXPECT_EQ(text(r), "dir/name.name.ext");
  // The argument is the "dir" at the front of the same block, and it replaces the name behind it.
  r.set_file_name(*r->parent()->file_name());
  EXPECT_EQ(text(r), "dir/dir");
  PathBuf s = PathBuf::from("a.bc");
  // The argument "bc" lies in the very bytes that the edit replaces, so the text must come out
  // unchanged.
  s.set_extension(*s->extension());
  EXPECT_EQ(text(s), "a.bc");
}

TEST(Path, PrefixesAndSuffixes) {
  struct Case {
    const char* path;
    const char* base;
    const char* stripped;  // null: "prefix not found"
    bool ends;             // ends_with(base)
  };
  // Whole components are matched, so "/a/b" is no prefix of "/a/bc". The root counts as one:
  // "/a/b" ends with "a/b" but not with "/b", since its last two components are a and b. An empty
  // base matches at both ends.
  const Case cases[] = {
      {"/a/b/c", "/a", "b/c", false},
      {"/a/bc", "/a/b", nullptr, false},
      {"/a/b", "a", nullptr, false},
      {"/a/b", "/b", nullptr, false},
      {"/a/b", "b", nullptr, true},
      {"/a/b", "a/b", nullptr, true},
      {"a/b", "a/b", "", true},
      {"a/./b/", "a", "b", false},
      {"/a", "/", "a", false},
      {"a", "", "a", true},
      {"./a", "a", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " by " + c.base);
    Path p(cs(c.path));
    Path b(cs(c.base));
    Result<Path, path::StripPrefixError> r = p.strip_prefix(b);
    // The stripped column serves two checks: starts_with must be true exactly when strip_prefix
    // succeeds.
    EXPECT_EQ(p.starts_with(b), c.stripped != nullptr);
    EXPECT_EQ(p.ends_with(b), c.ends);
    if (c.stripped != nullptr) {
      ASSERT_TRUE(r.is_ok());
      EXPECT_EQ(text(r.unwrap_unchecked()), c.stripped);
    } else {
      ASSERT_TRUE(r.is_err());
      EXPECT_EQ(show<"{}">(r.unwrap_err_unchecked()), "prefix not found");
      EXPECT_EQ(dbg(r.unwrap_err_unchecked()), "StripPrefixError(())");
    }
  }
}

TEST(Path, ComparedByComponents) {
  const char* same[] = {"a/b", "a//b", "a/./b", "a/b/", "a/b/."};
  for (const char* s : same) EXPECT_TRUE(Path(cs(s)) == Path("a/b")) << s;
  EXPECT_FALSE(Path("/a") == Path("a"));
  EXPECT_FALSE(Path("./a") == Path("a"));
  // Comparison does not resolve "..", so this path keeps two components and differs from the empty
  // one.
  EXPECT_FALSE(Path("a/..") == Path(""));
  EXPECT_TRUE(PathBuf::from("x//y") == Path("x/y"));

  struct Order {
    const char* a;
    const char* b;  // a < b
  };
  // The first differing component decides, and a list that runs out first is less: "x/a/b"
  // precedes "x/ab" because "a" is less than "ab". The root and ".." come before a normal name.
  const Order less[] = {{"a", "a/b"}, {"a/b", "a/c"}, {"/", "a"},       {"/z", "a"},
                        {"..", "a"},  {"a/b", "ab"},  {"x/a/b", "x/ab"}, {"", "."}};
  for (const Order& o : less) {
    Path a(cs(o.a));
    Path b(cs(o.b));
    EXPECT_TRUE(a < b) << o.a << " < " << o.b;
    EXPECT_TRUE(b > a) << o.b << " > " << o.a;
  }
  EXPECT_TRUE((Path("a/./b") <=> Path("a//b/")) == 0);
}

TEST(Path, TextForms) {
  // Debug: the byte-string form; Display: lossy, padded only when valid as a whole.
  EXPECT_EQ(dbg(Path("it's/a\tb")), "\"it\\'s/a\\tb\"");
  EXPECT_EQ(dbg(bytes_path("a\xff")), "\"a\\xFF\"");
  // These are the first two bytes of a three-byte UTF-8 sequence, so each is shown as an escape.
  EXPECT_EQ(dbg(PathBuf::from(bytes_path("\xe2\x82"))), "\"\\xE2\\x82\"");
  EXPECT_EQ(dbg(Path("a\"b").display()), "\"a\\\"b\"");
  // The invalid byte is replaced by U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(show<"{}">(bytes_path("a\xff").display()), "a\xef\xbf\xbd");
  EXPECT_EQ(show<"[{:>4}]">(Path("ab").display()), "[  ab]");
  EXPECT_EQ(bytes_path("a\xff").to_str().is_none(), true);
  EXPECT_EQ(vrel_test::str(*bytes_path("a\xff").to_string_lossy()), "a\xef\xbf\xbd");

  // The forms of the parts that never come out of parsing here.
  path::Prefix disk = path::Prefix::disk('C');
  const path::PrefixComponent c_drive(OsStr("C:"), disk);
  // The drive letter is held as a byte and printed as a number: 'C' is 67.
  EXPECT_EQ(dbg(Component::prefix(c_drive)),
            "Prefix(PrefixComponent { raw: \"C:\", parsed: Disk(67) })");
  EXPECT_EQ(dbg(path::Prefix::unc("srv", "share")), "UNC(\"srv\", \"share\")");
  EXPECT_EQ(dbg(path::Prefix::verbatim("x")), "Verbatim(\"x\")");
  EXPECT_TRUE(path::Prefix::verbatim_disk('D').is_verbatim());
  EXPECT_FALSE(disk.is_verbatim());
  EXPECT_EQ(vrel_test::str(Component::root_dir().as_os_str().as_bytes()), "/");
  EXPECT_EQ(vrel_test::str(Component::parent_dir().as_path().as_bytes()), "..");
}

TEST(Path, ToCString) {
  // A NUL anywhere is refused, never cut off.
  io::Result<CString> ok = Path("/a/b").to_c_string();
  ASSERT_TRUE(ok.is_ok());
  EXPECT_STREQ(ok.unwrap_unchecked().as_ptr(), "/a/b");
  // The explicit length 4 keeps the NUL and the "b" after it; built from the literal alone, the
  // string would end at "/a".
  io::Result<CString> bad = bytes_path(std::string("/a\0b", 4)).to_c_string();
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.unwrap_err_unchecked().kind(), io::ErrorKind::InvalidInput);
  EXPECT_EQ(show<"{}">(bad.unwrap_err_unchecked()), "data provided contains a nul byte");
}

TEST(PathBuf, OwnershipWithoutCopies) {
  String s = String::from("/tmp/x");
  // The address is taken before the string is moved from, to be compared after each change of
  // owner.
  const u8* block = s.as_ptr();
  PathBuf p = PathBuf::from(std::move(s));
  EXPECT_EQ(p.as_os_str().data(), block);
  BoxPath b = std::move(p).into_boxed_path();
  EXPECT_EQ(b.as_path().as_bytes().data(), block);  // shrunk in place or moved, one block either way
  PathBuf back = std::move(b).into_path_buf();
  // The boxed form holds just the 6 bytes of "/tmp/x", and the buffer made from it has no spare
  // room.
  EXPECT_EQ(back.capacity(), 6u);
  EXPECT_EQ(text(back), "/tmp/x");
  EXPECT_EQ(BoxPath().as_path().len(), 0u);
  EXPECT_EQ(text(BoxPath::from("a/b").clone()), "a/b");
}

TEST(Path, StatusQueries) {
  vrel_test::TempDir dir;
  const std::string file = dir.path() + "/f", sub = dir.path() + "/d", link = dir.path() + "/l",
                    dangling = dir.path() + "/dangling";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  // A symbolic link can be made to a target that does not exist.
  ASSERT_EQ(symlink((dir.path() + "/nothing").c_str(), dangling.c_str()), 0);

  struct Case {
    std::string path;
    bool exists, file, is_dir;
  };
  // Links are followed: "l" counts as a file through its target, and "dangling" does not exist
  // because its target is missing. "/dev/null" exists but is neither a regular file nor a
  // directory, and a path below a regular file gives false.
  const Case cases[] = {
      {file, true, true, false},       {sub, true, false, true},       {link, true, true, false},
      {dangling, false, false, false}, {file + "/x", false, false, false}, {"/dev/null", true, false, false},
      {std::string(file).append(1, '\0'), false, false, false},  // a NUL: no query, false
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The bytes must arrive whole: cut at the NUL, the last case would name the real file and
    // exists would be true.
    Path p = bytes_path(c.path);
    EXPECT_EQ(p.exists(), c.exists);
    EXPECT_EQ(p.is_file(), c.file);
    EXPECT_EQ(p.is_dir(), c.is_dir);
  }
}

}  // namespace
