// Resolving 10^4 addresses spread evenly over this program's own code (its whole text: code
// with debug information and code without), each to its inlined chain of functions with file,
// line and column, names demangled: the library's image cache against elfutils' libdw in the
// same process (dwfl_linux_proc_report, dwfl_module_addrdie + dwarf_getscopes for the chain,
// dwfl_module_getsrc for the innermost position, dwfl_module_addrname where no unit covers the
// address, and the host's demangler). Cold: a fresh resolver (the loaded-image list, parsing,
// every table built on the way) plus the lookups; warm: the lookups alone, on a resolver that
// has seen every address once.
#include "vrel/system/backtrace/internal/cache.h"
#include "vrel/system/backtrace/symbolize.h"

#include "support/libdw_peer.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <dwarf.h>
#include <elf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ADDRESSES = 10000;

// The return addresses to resolve (each one past the byte looked up, as a frame's would be).
const std::vector<uintptr_t>& addresses() {
  static const std::vector<uintptr_t> all = [] {
    std::vector<uintptr_t> out;
    dl_phdr_info main_image{};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
          *static_cast<dl_phdr_info*>(data) = *info;
          return 1;
        },
        &main_image);
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return out;
    exe[n] = 0;
    FILE* f = std::fopen(exe, "rb");
    std::vector<char> bytes;
    char buf[1 << 16];
    size_t k;
    while (f && (k = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + k);
    if (f) std::fclose(f);
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes.data(), sizeof eh);
    Elf64_Shdr strtab;
    std::memcpy(&strtab, bytes.data() + eh.e_shoff + eh.e_shstrndx * sizeof(Elf64_Shdr), sizeof strtab);
    uint64_t begin = 0, end = 0;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
      Elf64_Shdr sh;
      std::memcpy(&sh, bytes.data() + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
      if (std::strcmp(bytes.data() + strtab.sh_offset + sh.sh_name, ".text") == 0) {
        begin = sh.sh_addr;
        end = sh.sh_addr + sh.sh_size;
      }
    }
    std::mt19937_64 rng(12345);
    for (int i = 0; i < ADDRESSES; ++i) out.push_back(main_image.dlpi_addr + begin + rng() % (end - begin) + 1);
    return out;
  }();
  return all;
}

// What both sides fold every answer into, so that none of the work can be left out.
struct Sink {
  uint64_t h = 0;
  void text(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = h * 31 + static_cast<unsigned char>(p[i]);
  }
  void number(uint64_t v) { h = h * 1000003 + v; }
};

// --- vrel -------------------------------------------------------------------------------------

void vrel_resolve_all(vrel::backtrace::backtrace_internal::Cache& cache, Sink& sink) {
  for (uintptr_t ra : addresses()) {
    (void)cache.resolve(ra - 1, [&](const vrel::backtrace::backtrace_internal::Found& f) {
      if (f.name) {
        const vrel::backtrace::SymbolName n(*f.name);
        const vrel::Option<vrel::Str> s = n.as_str();
        if (s) sink.text(s->data(), s->len());
      }
      if (f.file) sink.text(reinterpret_cast<const char*>(f.file->data()), f.file->len());
      sink.number(f.line);
      sink.number(f.column);
    });
  }
}

void BM_resolve_cold_vrel(benchmark::State& state) {
  for (auto _ : state) {
    Sink sink;
    vrel::backtrace::backtrace_internal::Cache cache(vrel::backtrace::backtrace_internal::native_libraries());
    vrel_resolve_all(cache, sink);
    benchmark::DoNotOptimize(sink.h);
  }
  state.SetItemsProcessed(state.iterations() * ADDRESSES);
}
BENCHMARK(BM_resolve_cold_vrel)->Name("BM_resolve_cold/vrel")->Unit(benchmark::kMillisecond);

void BM_resolve_warm_vrel(benchmark::State& state) {
  vrel::backtrace::backtrace_internal::Cache cache(vrel::backtrace::backtrace_internal::native_libraries());
  Sink warmup;
  vrel_resolve_all(cache, warmup);
  for (auto _ : state) {
    Sink sink;
    vrel_resolve_all(cache, sink);
    benchmark::DoNotOptimize(sink.h);
  }
  state.SetItemsProcessed(state.iterations() * ADDRESSES);
}
BENCHMARK(BM_resolve_warm_vrel)->Name("BM_resolve_warm/vrel")->Unit(benchmark::kMillisecond);

// --- libdw ------------------------------------------------------------------------------------

void demangled(const char* name, Sink& sink) {
  if (name == nullptr) return;
  if (name[0] == '_' && name[1] == 'Z') {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (d != nullptr) {
      sink.text(d, std::strlen(d));
      std::free(d);
      return;
    }
  }
  sink.text(name, std::strlen(name));
}

// A scope's name as the debug information gives it: the linkage name through abstract origins
// and DW_AT_specification links, else the plain name.
using bench_libdw::die_name;
using bench_libdw::Libdw;
using bench_libdw::udata;

void libdw_resolve_all(Libdw& dw, Sink& sink) {
  for (uintptr_t ra : addresses()) {
    const Dwarf_Addr pc = ra - 1;
    Dwfl_Module* m = dwfl_addrmodule(dw.dwfl, pc);
    if (m == nullptr) continue;
    Dwarf_Addr bias = 0;
    Dwarf_Die* cu = dwfl_module_addrdie(m, pc, &bias);
    Dwarf_Die* scopes = nullptr;
    const int n = cu != nullptr ? dwarf_getscopes(cu, pc - bias, &scopes) : 0;
    bool any = false;
    // Innermost first: the position of the line table, then each function at the call of
    // the one inside it.
    Dwarf_Die* inner = nullptr;
    for (int i = 0; i < n; ++i) {
      Dwarf_Die* s = &scopes[i];
      const int tag = dwarf_tag(s);
      if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine) continue;
      demangled(die_name(s), sink);
      if (inner == nullptr) {
        if (Dwfl_Line* line = dwfl_module_getsrc(m, pc)) {
          int lineno = 0, col = 0;
          const char* file = dwfl_lineinfo(line, nullptr, &lineno, &col, nullptr, nullptr);
          if (file) sink.text(file, std::strlen(file));
          sink.number(static_cast<uint64_t>(lineno));
          sink.number(static_cast<uint64_t>(col));
        }
      } else {
        Dwarf_Files* files = nullptr;
        size_t nfiles = 0;
        const uint64_t idx = udata(inner, DW_AT_call_file);
        if (dwarf_getsrcfiles(cu, &files, &nfiles) == 0 && idx < nfiles) {
          const char* file = dwarf_filesrc(files, idx, nullptr, nullptr);
          if (file) sink.text(file, std::strlen(file));
        }
        sink.number(udata(inner, DW_AT_call_line));
        sink.number(udata(inner, DW_AT_call_column));
      }
      inner = s;
      any = true;
      if (tag == DW_TAG_subprogram) break;
    }
    std::free(scopes);
    if (!any) {
      // No unit or function here: the symbol table's name.
      demangled(dwfl_module_addrname(m, pc), sink);
    }
  }
}

void BM_resolve_cold_libdw(benchmark::State& state) {
  for (auto _ : state) {
    Sink sink;
    Libdw dw;
    libdw_resolve_all(dw, sink);
    benchmark::DoNotOptimize(sink.h);
  }
  state.SetItemsProcessed(state.iterations() * ADDRESSES);
}
BENCHMARK(BM_resolve_cold_libdw)->Name("BM_resolve_cold/libdw")->Unit(benchmark::kMillisecond);

void BM_resolve_warm_libdw(benchmark::State& state) {
  Libdw dw;
  Sink warmup;
  libdw_resolve_all(dw, warmup);
  for (auto _ : state) {
    Sink sink;
    libdw_resolve_all(dw, sink);
    benchmark::DoNotOptimize(sink.h);
  }
  state.SetItemsProcessed(state.iterations() * ADDRESSES);
}
BENCHMARK(BM_resolve_warm_libdw)->Name("BM_resolve_warm/libdw")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
