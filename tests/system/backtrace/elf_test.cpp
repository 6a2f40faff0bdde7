// ELF images made at test time with the host's compilers, in the DWARF forms they write
// (versions 2 to 5, 64-bit DWARF, gcc's and clang's choices of forms), each resolved at every
// code address through a `Mapping` and compared with llvm-symbolizer; and the separate debug
// file, found by build ID or by debug link, with its checks.

#include "tests/system/backtrace/elf_oracle.h"
#include "tests/system/backtrace/mapping_support.h"

namespace {

using namespace symtest;
using vrel::Slice;
using vrel::u8;
using vrel::backtrace::backtrace_internal::Found;
using vrel::backtrace::backtrace_internal::Mapping;
using vrel::backtrace::backtrace_internal::MappingOptions;

// A program with static and inline functions, inlined calls two deep, a C++ namespace and a
// template, split over two translation units.
constexpr const char* MAIN_CPP = R"(namespace ns {
template <class T> struct Holder {
  T v;
  __attribute__((noinline)) T get() const { return v * 2 + 1; }
};
static int helper(int x) { return x * 3 + 1; }
inline __attribute__((always_inline)) int deep(int x) { return helper(x) ^ (x >> 2); }
inline __attribute__((always_inline)) int twice(int x) { Holder<int> h{x}; return h.get() + deep(h.get()); }
}  // namespace ns
extern "C" int other(int);
__attribute__((noinline)) int leaf(int x) { return ns::deep(x) + other(x); }
int main(int argc, char**) { return ns::twice(argc) + leaf(argc); }
)";
constexpr const char* OTHER_C = R"(static inline __attribute__((always_inline)) int sq(int x) { return x * x; }
int other(int x) { return sq(x) + sq(x + 1); }
)";

class ElfFixtures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dir_ = new TempDir(); }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string at(const std::string& name) { return *dir_ / name; }

  // Builds `name` from the two sources with `compiler` and `flags`; empty on failure.
  static std::string build(const std::string& name, const std::string& compiler, std::vector<std::string> flags) {
    write_file(at("main.cpp"), MAIN_CPP);
    write_file(at("other.c"), OTHER_C);
    std::vector<std::string> cc{compiler == "clang" ? llvm_tool("clang") : "gcc", "-O2", "-c", at("other.c"), "-o",
                                at(name + "-other.o")};
    cc.insert(cc.end(), flags.begin(), flags.end());
    std::vector<std::string> cxx{compiler == "clang" ? llvm_tool("clang++") : "g++", "-O2", at("main.cpp"),
                                 at(name + "-other.o"), "-o", at(name)};
    cxx.insert(cxx.end(), flags.begin(), flags.end());
    const std::string err = at(name + ".err");
    if (!run(cc, "", err).ok() || !run(cxx, "", err).ok()) {
      ADD_FAILURE() << "building " << name << " failed: " << read_file(err);
      return "";
    }
    return at(name);
  }

  static TempDir* dir_;
};

TempDir* ElfFixtures::dir_ = nullptr;

// Every address of the file's code, through a fresh mapping of `image`, against the oracle on
// `oracle` (the same file, or the unstripped original of a stripped one).
Comparison check_every_address(const std::string& image, const std::string& oracle, const MappingOptions& opts,
                               Mapping::Source want_source) {
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(image), opts);
  EXPECT_TRUE(m) << image;
  if (!m) return {};
  EXPECT_EQ((*m)->source(), want_source) << image;
  uint64_t begin = 0, end = 0;
  EXPECT_TRUE(text_of(oracle, begin, end));
  std::vector<unsigned long> addrs;
  for (uint64_t a = begin; a < end; ++a) addrs.push_back(a);
  Comparison r = compare_with_oracle(oracle, addrs, [&](unsigned long a, bool* symtab) { return resolve_in(**m, a, symtab); });
  EXPECT_EQ(r.differ, 0u) << image;
  return r;
}

TEST_F(ElfFixtures, EveryDwarfFormAgreesWithLlvmSymbolizer) {
  const struct {
    const char* name;
    const char* compiler;
    std::vector<std::string> flags;
  } cases[] = {
      {"gcc-v2", "gcc", {"-gdwarf-2"}},
      {"gcc-v3", "gcc", {"-gdwarf-3"}},
      {"gcc-v4", "gcc", {"-gdwarf-4"}},
      {"gcc-v5", "gcc", {"-gdwarf-5"}},
      {"gcc-v5-dwarf64", "gcc", {"-gdwarf-5", "-gdwarf64"}},
      {"gcc-v4-dwarf64", "gcc", {"-gdwarf-4", "-gdwarf64"}},
      {"clang-v4", "clang", {"-gdwarf-4"}},
      {"clang-v5", "clang", {"-gdwarf-5"}},
      {"clang-v5-aranges", "clang", {"-gdwarf-5", "-gdwarf-aranges"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exe = build(c.name, c.compiler, c.flags);
    ASSERT_FALSE(exe.empty());
    const Comparison r = check_every_address(exe, exe, MappingOptions(), Mapping::Source::Image);
    EXPECT_GT(r.checked, 50u);
    std::printf("%s: %zu addresses, %zu nearest, %zu aliases, %zu clones\n", c.name, r.checked, r.symtab_nearest, r.aliases, r.clones);
  }
}

TEST_F(ElfFixtures, SeparateDebugFileByBuildId) {
  const std::string exe = build("byid", "gcc", {"-g", "-Wl,--build-id"});
  ASSERT_FALSE(exe.empty());
  // The host's layout, under a debug folder of the test's own: .build-id/<2 hex>/<rest>.debug.
  RunResult id = run({"sh", "-c", "readelf -n '" + exe + "' | sed -n 's/.*Build ID: *//p'"});
  std::string hex = id.out.substr(0, id.out.find('\n'));
  ASSERT_GT(hex.size(), 2u);
  const std::string debug_dir = at("debug");
  ASSERT_TRUE(run({"mkdir", "-p", debug_dir + "/.build-id/" + hex.substr(0, 2)}).ok());
  const std::string debug_file = debug_dir + "/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug";
  ASSERT_TRUE(run({"objcopy", "--only-keep-debug", exe, debug_file}).ok());
  ASSERT_TRUE(run({"strip", "--strip-all", exe, "-o", at("byid-stripped")}).ok());
  MappingOptions opts;
  opts.debug_dir = bytes(debug_dir);
  check_every_address(at("byid-stripped"), exe, opts, Mapping::Source::SeparateFile);

  // A file at that place with another build ID is not taken.
  const std::string other = build("byid-other", "gcc", {"-g", "-DOTHER=1", "-Wl,--build-id=0x1234"});
  ASSERT_TRUE(run({"objcopy", "--only-keep-debug", other, debug_file}).ok());
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("byid-stripped")), opts);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->source(), Mapping::Source::Image);
}

TEST_F(ElfFixtures, SeparateDebugFileByDebugLink) {
  const std::string exe = build("bylink", "gcc", {"-g", "-Wl,--build-id=none"});
  ASSERT_FALSE(exe.empty());
  ASSERT_TRUE(run({"objcopy", "--only-keep-debug", exe, at("bylink.debug")}).ok());
  ASSERT_TRUE(run({"mkdir", "-p", at("linked/.debug")}).ok());
  ASSERT_TRUE(run({"strip", "--strip-all", exe, "-o", at("linked/bylink")}).ok());
  ASSERT_TRUE(run({"objcopy", "--add-gnu-debuglink=" + at("bylink.debug"), at("linked/bylink")}).ok());
  const std::string no_debug_dir = at("no-such-debug-dir");
  MappingOptions opts;
  opts.debug_dir = bytes(no_debug_dir);

  // In the image's .debug folder.
  ASSERT_TRUE(run({"cp", at("bylink.debug"), at("linked/.debug/bylink.debug")}).ok());
  check_every_address(at("linked/bylink"), exe, opts, Mapping::Source::SeparateFile);
  // Beside the image, which is looked at first.
  ASSERT_TRUE(run({"cp", at("bylink.debug"), at("linked/bylink.debug")}).ok());
  check_every_address(at("linked/bylink"), exe, opts, Mapping::Source::SeparateFile);

  // A file of that name whose checksum does not match is not taken.
  ASSERT_TRUE(run({"rm", at("linked/.debug/bylink.debug")}).ok());
  ASSERT_TRUE(run({"sh", "-c", "printf x >> '" + at("linked/bylink.debug") + "'"}).ok());
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("linked/bylink")), opts);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)->source(), Mapping::Source::Image);
}

TEST_F(ElfFixtures, CompressedDebugSectionsCountAsAbsent) {
  const std::string exe = build("zdebug", "gcc", {"-g"});
  ASSERT_FALSE(exe.empty());
  ASSERT_TRUE(run({"objcopy", "--compress-debug-sections=zlib", exe, at("zdebug-z")}).ok());
  vrel::Option<vrel::Box<Mapping>> m = Mapping::open_image(bytes(at("zdebug-z")));
  ASSERT_TRUE(m);
  uint64_t begin = 0, end = 0;
  ASSERT_TRUE(text_of(exe, begin, end));
  // Only the symbol table answers: one name, no file, for every code address past the first
  // symbol.
  const std::map<std::string, uint64_t> syms = symbol_addresses(exe);
  for (uint64_t a = begin; a < end; a += 7) {
    bool symtab = false;
    const Chain c = resolve_in(**m, a, &symtab);
    ASSERT_LE(c.size(), 1u);
    if (c.empty()) continue;
    EXPECT_TRUE(symtab);
    EXPECT_TRUE(c[0].file.empty());
    EXPECT_TRUE(syms.count(c[0].name)) << c[0].name;
  }
}

}  // namespace
