// Mach-O images, read from files made at test time with the cross tools: a dylib whose DWARF
// is only in its object files (reached through the debug map), the same with a `.dSYM` bundle
// beside it, a bundle whose UUID does not match, a fat file, a member of a static archive, a
// stripped image, and objects of both widths in both byte orders. Every address of each
// image's code is resolved and compared with llvm-symbolizer on the dsymutil bundle of the
// same image (or on the object file itself).
#include "vrel/system/backtrace/internal/macho.h"
#include "vrel/system/sys/unix/mmap.h"

#include "tests/system/backtrace/mapping_support.h"

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace {

using namespace symtest;
using vrel::Slice;
using vrel::u8;
using vrel::backtrace::backtrace_internal::Found;
using vrel::backtrace::backtrace_internal::Mapping;
namespace macho = vrel::backtrace::backtrace_internal::macho;

constexpr const char* A_C = R"(static int helper(int x) { return x * 3 + 1; }
static inline __attribute__((always_inline)) int deep(int x) { return helper(x) ^ (x >> 2); }
__attribute__((noinline)) int leaf(int x) { return deep(x) + 7; }
int entry_a(int x) { return leaf(x) + deep(x + 1); }
)";
constexpr const char* B_CPP = R"(namespace ns {
template <class T> struct Holder {
  T v;
  __attribute__((noinline)) T get() const { return v * 2 + 1; }
};
inline __attribute__((always_inline)) int twice(int x) { Holder<int> h{x}; return h.get() + h.get(); }
}  // namespace ns
extern "C" int leaf(int);
int entry_b(int x) { return ns::twice(x) + leaf(x); }
)";
constexpr const char* C_C = R"(static inline __attribute__((always_inline)) int square(int x) { return x * x; }
int from_archive(int x) { return square(x) + square(x + 1); }
)";
constexpr const char* D_C = R"(int from_archive(int);
int uses_archive(int x) { return from_archive(x) * 2; }
)";
constexpr const char* E_C = R"(int extra(int x) { return x - 1; }
)";

// Every fixture, made once for the whole suite in one scratch directory.
class MachOFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    std::string why;
    ok_ = build(why);
    if (!ok_) std::fprintf(stderr, "fixture build failed: %s\n", why.c_str());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(ok_) << "the Mach-O fixtures could not be made (see above)"; }

  static std::string at(const std::string& name) { return *dir_ / name; }

  static bool sh(const std::vector<std::string>& argv, std::string& why) {
    const std::string err = at("last-error.txt");
    symtest::RunResult r = run(argv, "", err);
    if (r.ok()) return true;
    why = argv[0] + " failed: " + read_file(err);
    return false;
  }

  static bool build(std::string& why) {
    const std::string clang = llvm_tool("clang");
    const std::string ld = llvm_tool("ld64.lld");
    const std::string mac = "x86_64-apple-macos10.15";
    write_file(at("a.c"), A_C);
    write_file(at("b.cpp"), B_CPP);
    write_file(at("c.c"), C_C);
    write_file(at("d.c"), D_C);
    write_file(at("e.c"), E_C);
    auto cc = [&](const std::string& target, const std::string& src, const std::string& out,
                  std::vector<std::string> extra = {}) {
      std::vector<std::string> a{clang, "-target", target, "-g", "-O2", "-c", at(src), "-o", at(out)};
      a.insert(a.end(), extra.begin(), extra.end());
      return sh(a, why);
    };
    auto link = [&](const std::string& arch, const std::string& out, std::vector<std::string> inputs) {
      std::vector<std::string> a{ld, "-arch", arch, "-platform_version", "macos", arch == "arm64" ? "11.0" : "10.15",
                                 arch == "arm64" ? "11.0" : "10.15", "-dylib", "-o", at(out)};
      for (const std::string& i : inputs) a.push_back(at(i));
      return sh(a, why);
    };
    const bool built =
        cc(mac, "a.c", "a.o") && cc(mac, "b.cpp", "b.o", {"-fno-exceptions"}) && cc(mac, "c.c", "c.o") &&
        cc(mac, "d.c", "d.o") && cc(mac, "e.c", "e.o") && cc(mac, "a.c", "a5.o", {"-gdwarf-5"}) &&
        cc("i386-apple-macos10.15", "a.c", "a32.o") && cc("arm64-apple-macos11", "a.c", "a_arm.o") &&
        cc("arm64-apple-macos11", "b.cpp", "b_arm.o", {"-fno-exceptions"}) &&
        sh({llvm_tool("llvm-ar"), "rcs", "--format=darwin", at("libc.a"), at("c.o")}, why) &&
        link("x86_64", "libab.dylib", {"a.o", "b.o"}) && link("x86_64", "libabe.dylib", {"a.o", "b.o", "e.o"}) &&
        link("x86_64", "libarch.dylib", {"d.o", "libc.a"}) && link("arm64", "libab_arm.dylib", {"a_arm.o", "b_arm.o"}) &&
        // The oracle's bundles, beside nothing.
        sh({llvm_tool("dsymutil"), at("libab.dylib"), "-o", at("ab.dSYM")}, why) &&
        sh({llvm_tool("dsymutil"), at("libabe.dylib"), "-o", at("abe.dSYM")}, why) &&
        sh({llvm_tool("dsymutil"), at("libarch.dylib"), "-o", at("arch.dSYM")}, why) &&
        // plain/: the image alone, its debug information in the objects.
        sh({"mkdir", "-p", at("plain"), at("bundled"), at("wrong"), at("fat"), at("stripped"), at("member")}, why) &&
        sh({"cp", at("libab.dylib"), at("plain/libab.dylib")}, why) &&
        sh({"cp", at("libarch.dylib"), at("plain/libarch.dylib")}, why) &&
        // bundled/: the image with its own bundle.
        sh({"cp", at("libab.dylib"), at("bundled/libab.dylib")}, why) &&
        sh({"cp", "-r", at("ab.dSYM"), at("bundled/libab.dylib.dSYM")}, why) &&
        // wrong/: the image with the bundle of another build (another UUID).
        sh({"cp", at("libab.dylib"), at("wrong/libab.dylib")}, why) &&
        sh({"mkdir", "-p", at("wrong/libab.dylib.dSYM/Contents/Resources/DWARF")}, why) &&
        sh({"cp", at("abe.dSYM/Contents/Resources/DWARF/libabe.dylib"),
            at("wrong/libab.dylib.dSYM/Contents/Resources/DWARF/libab.dylib")},
           why) &&
        // fat/: an arm64 slice first, then the x86-64 one; and the same in a 64-bit fat header.
        sh({llvm_tool("llvm-lipo"), "-create", at("libab_arm.dylib"), at("libab.dylib"), "-output", at("fat/libab.dylib")},
           why) &&
        // stripped/: no debug map (its stab entries are local symbols), the global symbols only.
        sh({llvm_tool("llvm-strip"), "-x", at("libab.dylib"), "-o", at("stripped/libab.dylib")}, why) &&
        // member/: the archive member on its own, for the oracle.
        sh({"cp", at("c.o"), at("member/c.o")}, why);
    if (!built) return false;
    // The forms the tools do not write: a 64-bit fat header, and objects in big-endian order.
    return yaml_variant("fat/libab.dylib", "fat/libab64.dylib", "0xCAFEBABE", "0xCAFEBABF", why) &&
           big_endian("a.o", "a_be.o", why) && big_endian("a32.o", "a32_be.o", why);
  }

  // Rewrites `from` through its YAML form with one substitution.
  static bool yaml_variant(const std::string& from, const std::string& to, const std::string& was,
                           const std::string& now, std::string& why) {
    symtest::RunResult y = run({llvm_tool("obj2yaml"), at(from)});
    if (!y.ok()) {
      why = "obj2yaml failed on " + from;
      return false;
    }
    std::string yaml = y.out;
    const size_t p = yaml.find(was);
    if (p == std::string::npos) {
      why = "no " + was + " in the YAML of " + from;
      return false;
    }
    yaml.replace(p, was.size(), now);
    write_file(at(to + ".yaml"), yaml);
    return sh({llvm_tool("yaml2obj"), at(to + ".yaml"), "-o", at(to)}, why);
  }
  static bool big_endian(const std::string& from, const std::string& to, std::string& why) {
    return yaml_variant(from, to, "--- !mach-o\n", "--- !mach-o\nIsLittleEndian: false\n", why);
  }

  static TempDir* dir_;
  static bool ok_;
};

TempDir* MachOFixtures::dir_ = nullptr;
bool MachOFixtures::ok_ = false;

// The code of a file: [begin, end) of its __text section, as llvm-objdump lists it.
std::pair<uint64_t, uint64_t> text_range(const std::string& file) {
  RunResult r = run({llvm_tool("llvm-objdump"), "--section-headers", file});
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string idx, name, size, vma;
    f >> idx >> name >> size >> vma;
    if (name == "__text") {
      const uint64_t b = std::stoull(vma, nullptr, 16);
      return {b, b + std::stoull(size, nullptr, 16)};
    }
  }
  return {0, 0};
}

// The defined symbols of a file, by address.
std::map<uint64_t, std::string> symbols(const std::string& file) {
  std::map<uint64_t, std::string> out;
  RunResult r = run({llvm_tool("llvm-nm"), "-n", "--defined-only", file});
  std::istringstream in(r.out);
  std::string addr, type, name;
  while (in >> addr >> type >> name) out.emplace(std::stoull(addr, nullptr, 16), name);
  return out;
}

std::vector<unsigned long> every_address(std::pair<uint64_t, uint64_t> r) {
  std::vector<unsigned long> v;
  for (uint64_t a = r.first; a < r.second; ++a) v.push_back(a);
  return v;
}

// Resolves every code address of `image` and compares with the oracle on `oracle`.
void expect_same_as_oracle(Mapping& m, const std::string& image, const std::string& oracle, const TempDir& tmp) {
  const std::vector<unsigned long> addrs = every_address(text_range(image));
  ASSERT_FALSE(addrs.empty());
  const std::vector<Chain> want = llvm_symbolize(oracle, addrs, tmp.path());
  ASSERT_EQ(want.size(), addrs.size());
  size_t differ = 0;
  for (size_t i = 0; i < addrs.size(); ++i) {
    const Chain got = resolve_in(m, addrs[i]);
    if (got == want[i]) continue;
    // The padding after a function: dsymutil ends the bundle's line sequences with each
    // function, where the object file's sequence runs on; the oracle has the symbol only, this
    // resolver (through the debug map) the same symbol and the object's last row.
    if (want[i].size() == 1 && want[i][0].file.empty() && got.size() == 1 && got[0].name == "_" + want[i][0].name)
      continue;
    // The same padding in an object file read on its own: its symbol table is ordered by name
    // (a debug map names the function when the object is reached through one), so the frame
    // of the object's last row has no name.
    if (want[i].size() == 1 && got.size() == 1 && got[0].name.empty() && want[i][0].file == got[0].file &&
        want[i][0].line == got[0].line && want[i][0].column == got[0].column)
      continue;
    if (++differ <= 5)
      ADD_FAILURE() << image << " 0x" << std::hex << addrs[i] << "\n  llvm-symbolizer:\n"
                    << show(want[i]) << "  vrel:\n"
                    << show(got);
  }
  EXPECT_EQ(differ, 0u);
}

TEST_F(MachOFixtures, DebugMapLeadsToTheObjectFilesLazily) {
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("plain/libab.dylib")));
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->source(), Mapping::Source::Image);
  EXPECT_EQ((*m)->objects_parsed(), 0u);
  // An address of `leaf` (from a.o) needs that object only.
  const std::map<uint64_t, std::string> syms = symbols(at("libab.dylib"));
  uint64_t leaf = 0;
  for (auto& [addr, name] : syms)
    if (name == "_leaf") leaf = addr;
  ASSERT_NE(leaf, 0u);
  EXPECT_FALSE(resolve_in(**m, leaf).empty());
  EXPECT_EQ((*m)->objects_parsed(), 1u);
  TempDir tmp;
  expect_same_as_oracle(**m, at("libab.dylib"), at("ab.dSYM/Contents/Resources/DWARF/libab.dylib"), tmp);
  EXPECT_EQ((*m)->objects_parsed(), 2u);
}

TEST_F(MachOFixtures, MatchingBundleIsUsed) {
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("bundled/libab.dylib")));
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->source(), Mapping::Source::Bundle);
  TempDir tmp;
  expect_same_as_oracle(**m, at("libab.dylib"), at("ab.dSYM/Contents/Resources/DWARF/libab.dylib"), tmp);
  EXPECT_EQ((*m)->objects_parsed(), 0u);
}

TEST_F(MachOFixtures, BundleWithAnotherUuidIsIgnored) {
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("wrong/libab.dylib")));
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->source(), Mapping::Source::Image);
  TempDir tmp;
  expect_same_as_oracle(**m, at("libab.dylib"), at("ab.dSYM/Contents/Resources/DWARF/libab.dylib"), tmp);
}

TEST_F(MachOFixtures, FatFilesOfBothHeaderWidthsUseTheX86_64Slice) {
  TempDir tmp;
  for (const char* f : {"fat/libab.dylib", "fat/libab64.dylib"}) {
    SCOPED_TRACE(f);
    const std::string data = read_file(at(f));
    vrel::Option<macho::Header> h = macho::find_header(bytes(data));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->cputype, macho::CPU_TYPE_X86_64);
    vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at(f)));
    ASSERT_TRUE(m);
    expect_same_as_oracle(**m, at("libab.dylib"), at("ab.dSYM/Contents/Resources/DWARF/libab.dylib"), tmp);
  }
}

TEST_F(MachOFixtures, ArchiveMemberThroughTheDebugMap) {
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("plain/libarch.dylib")));
  ASSERT_TRUE(m);
  TempDir tmp;
  expect_same_as_oracle(**m, at("libarch.dylib"), at("arch.dSYM/Contents/Resources/DWARF/libarch.dylib"), tmp);

  // The same answers as the oracle gives on the member itself, at the member's own addresses.
  const std::map<uint64_t, std::string> image_syms = symbols(at("libarch.dylib"));
  const std::map<uint64_t, std::string> member_syms = symbols(at("member/c.o"));
  uint64_t in_image = 0, in_member = ~uint64_t{0};
  for (auto& [a, n] : image_syms)
    if (n == "_from_archive") in_image = a;
  for (auto& [a, n] : member_syms)
    if (n == "_from_archive") in_member = a;
  ASSERT_NE(in_image, 0u);
  ASSERT_NE(in_member, ~uint64_t{0});
  const std::pair<uint64_t, uint64_t> member_text = text_range(at("member/c.o"));
  std::vector<unsigned long> member_addrs = every_address(member_text);
  const std::vector<Chain> want = llvm_symbolize(at("member/c.o"), member_addrs, tmp.path());
  ASSERT_EQ(want.size(), member_addrs.size());
  for (size_t i = 0; i < member_addrs.size(); ++i) {
    if (member_addrs[i] < in_member) continue;
    const Chain got = resolve_in(**m, member_addrs[i] - in_member + in_image);
    EXPECT_EQ(got, want[i]) << "member 0x" << std::hex << member_addrs[i] << "\n" << show(want[i]) << show(got);
  }
  EXPECT_EQ((*m)->objects_parsed(), 2u);  // d.o and libc.a(c.o)
}

TEST_F(MachOFixtures, StrippedImageReportsSymbolTableNames) {
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("stripped/libab.dylib")));
  ASSERT_TRUE(m);
  const std::map<uint64_t, std::string> syms = symbols(at("stripped/libab.dylib"));
  ASSERT_FALSE(syms.empty());
  const std::pair<uint64_t, uint64_t> code = text_range(at("stripped/libab.dylib"));
  for (uint64_t a = code.first; a < code.second; ++a) {
    bool symtab = false;
    const Chain got = resolve_in(**m, a, &symtab);
    auto nearest = syms.upper_bound(a);
    ASSERT_NE(nearest, syms.begin());
    --nearest;
    ASSERT_EQ(got.size(), 1u) << std::hex << a;
    EXPECT_TRUE(symtab);
    EXPECT_EQ(got[0], (Frame{nearest->second, "", 0, 0})) << std::hex << a;
  }
  // Below the first symbol (the image's header) nothing is known.
  EXPECT_TRUE(resolve_in(**m, 0).empty());
  EXPECT_TRUE(resolve_in(**m, syms.begin()->first - 1).empty());
}

TEST_F(MachOFixtures, ObjectFilesOfBothWidthsAndByteOrders) {
  TempDir tmp;
  // Each little-endian object against the oracle; its big-endian twin against the same answers.
  const struct {
    const char* le;
    const char* be;
  } cases[] = {{"a.o", "a_be.o"}, {"a32.o", "a32_be.o"}, {"a5.o", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.le);
    vrel::Option<vrel::Box<Mapping>> m = Mapping::open_object(bytes(at(c.le)), vrel::None);
    ASSERT_TRUE(m);
    expect_same_as_oracle(**m, at(c.le), at(c.le), tmp);
    if (c.be == nullptr) continue;
    const std::string be_data = read_file(at(c.be));
    vrel::Option<macho::Header> h = macho::parse_thin(bytes(be_data));
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->big_endian);
    vrel::Option<vrel::Box<Mapping>> b = Mapping::open_object(bytes(at(c.be)), vrel::None);
    ASSERT_TRUE(b);
    const std::pair<uint64_t, uint64_t> code = text_range(at(c.le));
    size_t known = 0;
    for (uint64_t a = code.first; a < code.second; ++a) {
      const Chain want = resolve_in(**m, a);
      known += !want.empty();
      EXPECT_EQ(resolve_in(**b, a), want) << std::hex << a;
    }
    EXPECT_GT(known, 0u);
  }
}

TEST_F(MachOFixtures, MissingObjectFileIsRememberedAsAbsent) {
  // An image whose object file is gone: the debug map leads nowhere, the symbol table answers.
  ASSERT_TRUE(run({"cp", at("e.o"), at("gone.o")}).ok());
  std::string why;
  ASSERT_TRUE(sh({llvm_tool("ld64.lld"), "-arch", "x86_64", "-platform_version", "macos", "10.15", "10.15", "-dylib",
                  "-o", at("plain/libgone.dylib"), at("gone.o")},
                 why))
      << why;
  ASSERT_EQ(::unlink(at("gone.o").c_str()), 0);
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("plain/libgone.dylib")));
  ASSERT_TRUE(m);
  const std::pair<uint64_t, uint64_t> code = text_range(at("plain/libgone.dylib"));
  for (int round = 0; round < 2; ++round) {
    bool symtab = false;
    const Chain got = resolve_in(**m, code.first, &symtab);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(symtab);
    EXPECT_EQ(got[0].name, "_extra");
    EXPECT_EQ((*m)->objects_absent(), 1u);
    EXPECT_EQ((*m)->objects_parsed(), 0u);
  }
}

TEST_F(MachOFixtures, ImageSegmentsFromTheHeaderInMemory) {
  vrel::Option<vrel::sys::unix::Mmap> map = vrel::sys::unix::Mmap::map(
      vrel::CString::new_(bytes(at("libab.dylib"))).unwrap().as_c_str());
  ASSERT_TRUE(map);
  vrel::Vec<macho::ImageSegment> segs;
  vrel::u64 bias = 0;
  ASSERT_TRUE(macho::image_segments(map->bytes().data(), 0x10000, segs, bias));
  // __TEXT maps file offset 0: addresses stay as stated, the bias is the slide.
  EXPECT_EQ(bias, 0x10000u);
  ASSERT_EQ(segs.len(), 2u);
  EXPECT_EQ(segs[0].vmaddr, 0u);
  EXPECT_EQ(segs[0].vmsize, 8192u);
  EXPECT_EQ(segs[1].vmaddr, 8192u);
}

}  // namespace
