// Comparing a resolver's answers for an ELF file with llvm-symbolizer's, with the
// disagreements this library accepts, each named and counted.
#pragma once

#include "tests/system/backtrace/support.h"

#include <elf.h>

#include <cstring>
#include <functional>
#include <map>

namespace symtest {

// The .text section of an ELF file, from its section headers.
inline bool text_of(const std::string& path, uint64_t& begin, uint64_t& end) {
  const std::string bytes = read_file(path);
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
      begin = sh.sh_addr;
      end = sh.sh_addr + sh.sh_size;
      return true;
    }
  }
  return false;
}

// The addresses of the named symbols of an ELF file's full symbol table.
inline std::map<std::string, uint64_t> symbol_addresses(const std::string& path) {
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
inline bool debug_info_compressed(const std::string& path) {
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

// The tally of one comparison.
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
//   the debug information names the function itself (or, for a clone shared by identical
//   code, another function it was folded with), as this resolver does;
// - debug information in compressed sections (`compressed`) is read by the oracle only; this
//   resolver names the function from the symbol table then.
enum class Verdict { Same, Nearest, Alias, Clone, Unread, Differ };

inline Verdict judge(const Chain& want, const Chain& got, bool symtab, const std::map<std::string, uint64_t>& syms,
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
  // (A clone's code with no line of its own, ".cold" parts among them, named after the
  // function it was split from: from the symbol table, or from the debug information when the
  // function's ranges cover the split part.)
  auto clone_of_got = [&](const std::string& w) {
    const std::string& g = got[0].name;
    return !g.empty() && w.size() > g.size() && w.compare(0, g.size(), g) == 0 && w[g.size()] == '.';
  };
  if (!symtab && got.size() == 1 && want.size() == 1 && want[0].line == 0 && got[0].line == 0 &&
      clone_of_got(want[0].name))
    return Verdict::Clone;
  if (symtab && got.size() == 1 && want.size() == 1 && want[0].line == 0) {
    if (clone_of_got(want[0].name)) return Verdict::Clone;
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
  // (A clone may also be shared with identical code of another function, which then keeps
  // the other's name in the debug information.)
  if (w.name.find('.') != std::string::npos) return Verdict::Clone;
  return Verdict::Differ;
}

// Compares the resolver's answers (`ours(file address, &symtab)`) for `file_addrs` of the ELF
// file `path` with llvm-symbolizer's, failing the test for each disagreement that is not
// accepted (the first few printed).
inline Comparison compare_with_oracle(const std::string& path, const std::vector<unsigned long>& file_addrs,
                                      const std::function<Chain(unsigned long, bool*)>& ours) {
  TempDir tmp;
  const std::vector<Chain> want = llvm_symbolize(path, file_addrs, tmp.path());
  EXPECT_EQ(want.size(), file_addrs.size());
  const std::map<std::string, uint64_t> syms = symbol_addresses(path);
  const bool compressed = debug_info_compressed(path);
  Comparison r;
  for (size_t i = 0; i < file_addrs.size() && i < want.size(); ++i) {
    bool symtab = false;
    const Chain got = ours(file_addrs[i], &symtab);
    ++r.checked;
    switch (judge(want[i], got, symtab, syms, compressed)) {
      case Verdict::Same: break;
      case Verdict::Nearest: ++r.symtab_nearest; break;
      case Verdict::Alias: ++r.aliases; break;
      case Verdict::Clone: ++r.clones; break;
      case Verdict::Unread: ++r.unread; break;
      case Verdict::Differ:
        if (++r.differ <= 10) {
          ADD_FAILURE() << path << " +0x" << std::hex << file_addrs[i] << std::dec << "\n  llvm-symbolizer:\n"
                        << show(want[i]) << "  vrel:\n"
                        << show(got);
        }
        break;
    }
  }
  return r;
}

}  // namespace symtest
