// Live resolution in this very test program (built -O2 -g, so inlining happens), checked
// against llvm-symbolizer --inlines on the same files: the return addresses of a captured stack
// and random addresses all over the program's code.
#include "vrel/system/backtrace/symbolize.h"

#include "tests/system/backtrace/elf_oracle.h"

#include <elf.h>
#include <link.h>
#include <unwind.h>

#include <climits>
#include <cstring>
#include <map>
#include <random>

namespace {

using namespace symtest;

struct Image {
  std::string path;
  uintptr_t bias = 0;
  uintptr_t text_begin = 0, text_end = 0;  // as stated in the file
};

std::string exe_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// The loaded image holding `addr` (by its loadable segments), read with the host's own types.
bool image_of(uintptr_t addr, Image& out) {
  struct Q {
    uintptr_t addr;
    Image* out;
    bool found;
  } q{addr, &out, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        Q* q = static_cast<Q*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD) continue;
          const uintptr_t lo = info->dlpi_addr + ph.p_vaddr;
          if (q->addr >= lo && q->addr < lo + ph.p_memsz) {
            q->out->bias = info->dlpi_addr;
            q->out->path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : exe_path();
            q->found = true;
            return 1;
          }
        }
        return 0;
      },
      &q);
  return q.found;
}

std::string text(vrel::Option<vrel::Slice<vrel::u8>> b) {
  return b ? std::string(reinterpret_cast<const char*>(b->data()), b->len()) : std::string();
}

// What the library reports for the return address `ra`.
Chain ours(uintptr_t ra, bool* symtab_only = nullptr) {
  Chain c;
  bool symtab = false;
  vrel::backtrace::resolve(reinterpret_cast<void*>(ra), [&](const vrel::backtrace::Symbol& s) {
    Frame f;
    f.name = text(s.name_bytes());
    f.file = text(s.filename_raw());
    f.line = s.lineno() ? *s.lineno() : 0;
    f.column = s.colno() ? *s.colno() : 0;
    symtab = s.kind() == vrel::backtrace::Symbol::Kind::Symtab;
    c.push_back(f);
  });
  if (symtab_only) *symtab_only = symtab;
  return c;
}

Comparison compare(const Image& im, const std::vector<uintptr_t>& ras) {
  std::vector<unsigned long> file_addrs;
  for (uintptr_t ra : ras) file_addrs.push_back(ra - 1 - im.bias);
  return compare_with_oracle(im.path, file_addrs, [&](unsigned long a, bool* symtab) { return ours(a + 1 + im.bias, symtab); });
}

// The return addresses of the current stack, walked by the platform unwinder.
[[gnu::noinline]] std::vector<uintptr_t> capture() {
  std::vector<uintptr_t> ras;
  _Unwind_Backtrace(
      [](_Unwind_Context* ctx, void* data) -> _Unwind_Reason_Code {
        const uintptr_t ip = _Unwind_GetIP(ctx);
        if (ip != 0) static_cast<std::vector<uintptr_t>*>(data)->push_back(ip);
        return _URC_NO_REASON;
      },
      &ras);
  asm volatile("" ::: "memory");
  return ras;
}

// Two levels inlined into a real frame, so that one return address stands for three functions.
[[gnu::always_inline]] inline std::vector<uintptr_t> inner_inlined() {
  std::vector<uintptr_t> v = capture();
  asm volatile("" ::: "memory");
  return v;
}
[[gnu::always_inline]] inline std::vector<uintptr_t> outer_inlined() {
  std::vector<uintptr_t> v = inner_inlined();
  asm volatile("" ::: "memory");
  return v;
}
[[gnu::noinline]] std::vector<uintptr_t> caller_frame() {
  std::vector<uintptr_t> v = outer_inlined();
  asm volatile("" ::: "memory");
  return v;
}

TEST(LiveResolution, CapturedStackAgreesWithLlvmSymbolizer) {
  const std::vector<uintptr_t> ras = caller_frame();
  ASSERT_GT(ras.size(), 4u);
  std::map<std::string, std::pair<Image, std::vector<uintptr_t>>> by_image;
  for (uintptr_t ra : ras) {
    Image im;
    ASSERT_TRUE(image_of(ra - 1, im));
    auto& slot = by_image[im.path];
    slot.first = im;
    slot.second.push_back(ra);
  }
  size_t differ = 0;
  for (auto& [path, entry] : by_image) differ += compare(entry.first, entry.second).differ;
  EXPECT_EQ(differ, 0u);

  // The frame of `caller_frame` stands for the three functions, innermost first, each but the
  // innermost at the line of its call.
  const Chain c = ours(ras[1]);
  ASSERT_GE(c.size(), 3u) << show(c);
  EXPECT_NE(c[0].name.find("inner_inlined"), std::string::npos) << show(c);
  EXPECT_NE(c[1].name.find("outer_inlined"), std::string::npos) << show(c);
  EXPECT_NE(c[2].name.find("caller_frame"), std::string::npos) << show(c);
  for (const Frame& f : c) {
    EXPECT_NE(f.file.find("live_test.cpp"), std::string::npos) << show(c);
    EXPECT_GT(f.line, 0u);
  }
}

TEST(LiveResolution, RandomCodeAddressesAgreeWithLlvmSymbolizer) {
  Image im;
  ASSERT_TRUE(image_of(reinterpret_cast<uintptr_t>(&capture), im));
  ASSERT_TRUE(text_of(im.path, im.text_begin, im.text_end));
  std::mt19937_64 rng(20250101);
  std::vector<uintptr_t> ras;
  for (int i = 0; i < 10000; ++i) {
    const uintptr_t file_addr = im.text_begin + rng() % (im.text_end - im.text_begin);
    ras.push_back(file_addr + im.bias + 1);
  }
  const Comparison r = compare(im, ras);
  EXPECT_EQ(r.differ, 0u) << r.differ << " of " << r.checked << " differ";
  std::printf("checked %zu addresses: %zu named by the nearest symbol where llvm-symbolizer has none, %zu by an "
              "alias, %zu by the function where llvm-symbolizer names a clone\n",
              r.checked, r.symtab_nearest, r.aliases, r.clones);
}

}  // namespace
