// Live resolution in this very test program (built -O2 -g, so inlining happens), checked
// against llvm-symbolizer --inlines on the same files: the return addresses of a captured stack
// and random addresses all over the program's code.
#include "vrel/system/backtrace/symbolize.h"

#include "tests/system/backtrace/support.h"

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

// The .text section of an ELF file, from its section headers.
bool text_of(Image& im) {
  const std::string bytes = read_file(im.path);
  if (bytes.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  if (eh.e_shoff + static_cast<size_t>(eh.e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) return false;
  Elf64_Shdr strtab;
  std::memcpy(&strtab, bytes.data() + eh.e_shoff + eh.e_shstrndx * sizeof(Elf64_Shdr), sizeof strtab);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    if (std::strcmp(bytes.data() + strtab.sh_offset + sh.sh_name, ".text") == 0) {
      im.text_begin = sh.sh_addr;
      im.text_end = sh.sh_addr + sh.sh_size;
      return true;
    }
  }
  return false;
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

// The addresses of the named symbols of an ELF file's full symbol table.
std::map<std::string, uint64_t> symbol_addresses(const std::string& path) {
  std::map<std::string, uint64_t> out;
  const std::string bytes = read_file(path);
  if (bytes.size() < sizeof(Elf64_Ehdr)) return out;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh, str;
    std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    if (sh.sh_type != SHT_SYMTAB && sh.sh_type != SHT_DYNSYM) continue;
    std::memcpy(&str, bytes.data() + eh.e_shoff + sh.sh_link * sizeof(Elf64_Shdr), sizeof str);
    for (size_t k = 0; k < sh.sh_size / sizeof(Elf64_Sym); ++k) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + sh.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
      if (sym.st_name != 0 && sym.st_shndx != SHN_UNDEF) out[bytes.data() + str.sh_offset + sym.st_name] = sym.st_value;
    }
  }
  return out;
}

// Whether the image's debug information lives in a separate file by build ID whose debug
// sections are compressed (as the host's debug-symbol packages ship them): the oracle reads
// them, this resolver (which takes no decompression) uses that file's symbol table only.
bool debug_info_compressed(const std::string& path) {
  const std::string bytes = read_file(path);
  if (bytes.size() < sizeof(Elf64_Ehdr)) return false;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  std::string id;
  for (unsigned i = 0; i < eh.e_shnum && id.empty(); ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    if (sh.sh_type != SHT_NOTE) continue;
    Elf64_Nhdr nh;
    std::memcpy(&nh, bytes.data() + sh.sh_offset, sizeof nh);
    if (nh.n_type != NT_GNU_BUILD_ID) continue;
    const unsigned char* d =
        reinterpret_cast<const unsigned char*>(bytes.data() + sh.sh_offset + sizeof nh + ((nh.n_namesz + 3) & ~3u));
    char hex[3];
    for (unsigned k = 0; k < nh.n_descsz; ++k) {
      std::snprintf(hex, sizeof hex, "%02x", d[k]);
      id += hex;
      if (k == 0) id += "/";
    }
  }
  if (id.empty()) return false;
  const std::string debug = read_file("/usr/lib/debug/.build-id/" + id + ".debug");
  if (debug.size() < sizeof(Elf64_Ehdr)) return false;
  std::memcpy(&eh, debug.data(), sizeof eh);
  Elf64_Shdr strtab;
  std::memcpy(&strtab, debug.data() + eh.e_shoff + eh.e_shstrndx * sizeof(Elf64_Shdr), sizeof strtab);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, debug.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    if (std::strcmp(debug.data() + strtab.sh_offset + sh.sh_name, ".debug_info") == 0)
      return (sh.sh_flags & SHF_COMPRESSED) != 0;
  }
  return false;
}

// A symbol name without the compiler's clone suffixes ("f.cold", "f.constprop.0.isra.0"), and
// with constructors and destructors in their unified form, the one the debug information
// names them by ("C1"/"C2" and "D1"/"D2" as "C4" and "D4").
std::string base_name(const std::string& n) {
  std::string b = n.substr(0, n.find('.'));
  for (size_t i = 0; i + 2 < b.size(); ++i) {
    if ((b[i] == 'C' || b[i] == 'D') && b[i + 1] >= '0' && b[i + 1] <= '5' &&
        (b[i + 2] == 'E' || b[i + 2] == 'I' || b[i + 2] == 'B'))
      b[i + 1] = '4';
  }
  return b;
}

// Compares the two answers for `addrs` (return addresses) in one image; returns the number
// of disagreements, printing the first few.
struct Comparison {
  size_t checked = 0, differ = 0, symtab_nearest = 0, aliases = 0, clones = 0, unread = 0;
};

// The accepted disagreements, each a consequence of where the name comes from:
// - where the debug information names no function, both answer from the symbol table, the
//   oracle only inside a symbol's stated size, this resolver with the nearest symbol at or
//   below (so it also names the padding after a function, where the oracle has nothing);
// - of two symbols at one address (a constructor's complete and base forms), either may be
//   chosen;
// - the oracle names a function's outermost frame after its symbol, so it reports the
//   compiler's clones of a function (".cold", ".isra.0", ".part.0", ".constprop.0") where
//   the debug information names the function itself, as this resolver does;
// - debug information in compressed sections (`compressed`) is read by the oracle only; this
//   resolver names the function from the symbol table then.
enum class Verdict { Same, Nearest, Alias, Clone, Unread, Differ };

Verdict judge(const Chain& want, const Chain& got, bool symtab, const std::map<std::string, uint64_t>& syms,
              bool compressed) {
  if (got == want) return Verdict::Same;
  if (symtab && want.empty()) return Verdict::Nearest;
  auto same_address = [&](const std::string& a, const std::string& b) {
    auto x = syms.find(a), y = syms.find(b);
    return x != syms.end() && y != syms.end() && x->second == y->second;
  };
  // (A debug file's own symbol table spells versioned names with their version.)
  auto unversioned = [](const std::string& n) { return n.substr(0, n.find('@')); };
  if (compressed && symtab && got.size() == 1 && !want.empty() && !want.back().file.empty() &&
      (unversioned(got[0].name) == want.back().name || same_address(got[0].name, want.back().name)))
    return Verdict::Unread;
  // Code between functions (alignment padding) that a line sequence still spans: the oracle
  // names no function, this resolver the nearest symbol below, as everywhere else.
  if (got.size() == 1 && want.size() == 1 && want[0].name.empty() && !got[0].name.empty() &&
      got[0].file == want[0].file && got[0].line == want[0].line && got[0].column == want[0].column)
    return Verdict::Nearest;
  if (symtab && got.size() == 1 && want.size() == 1 && want[0].line == 0) {
    return got[0].name == want[0].name ? Verdict::Same
           : same_address(got[0].name, want[0].name) ? Verdict::Alias
                                                     : Verdict::Differ;
  }
  if (got.size() != want.size() || got.empty()) return Verdict::Differ;
  for (size_t i = 0; i + 1 < got.size(); ++i)
    if (!(got[i] == want[i])) return Verdict::Differ;
  Frame g = got.back(), w = want.back();
  if (!(g.file == w.file && g.line == w.line && g.column == w.column)) return Verdict::Differ;
  if (same_address(g.name, w.name)) return Verdict::Alias;
  if (w.name.find('.') != std::string::npos && base_name(w.name) == base_name(g.name)) return Verdict::Clone;
  return Verdict::Differ;
}

Comparison compare(const Image& im, const std::vector<uintptr_t>& ras) {
  TempDir tmp;
  std::vector<unsigned long> file_addrs;
  for (uintptr_t ra : ras) file_addrs.push_back(ra - 1 - im.bias);
  const std::vector<Chain> want = llvm_symbolize(im.path, file_addrs, tmp.path());
  EXPECT_EQ(want.size(), ras.size());
  const std::map<std::string, uint64_t> syms = symbol_addresses(im.path);
  const bool compressed = debug_info_compressed(im.path);
  Comparison r;
  for (size_t i = 0; i < ras.size() && i < want.size(); ++i) {
    bool symtab = false;
    const Chain got = ours(ras[i], &symtab);
    ++r.checked;
    const Verdict v = judge(want[i], got, symtab, syms, compressed);
    if (v == Verdict::Same) continue;
    if (v == Verdict::Nearest) {
      ++r.symtab_nearest;
      continue;
    }
    if (v == Verdict::Alias) {
      ++r.aliases;
      continue;
    }
    if (v == Verdict::Clone) {
      ++r.clones;
      continue;
    }
    if (v == Verdict::Unread) {
      ++r.unread;
      continue;
    }
    if (++r.differ <= 10) {
      ADD_FAILURE() << im.path << " +0x" << std::hex << file_addrs[i] << std::dec << "\n  llvm-symbolizer:\n"
                    << show(want[i]) << "  vrel:\n"
                    << show(got);
    }
  }
  return r;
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
  ASSERT_TRUE(text_of(im));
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
