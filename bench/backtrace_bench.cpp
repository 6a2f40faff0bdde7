// Capturing and printing a short backtrace of 30 frames: the panic report's printer (the walk
// under the global backtrace lock, each frame resolved to its inlined chain with file, line
// and column, names demangled, the window between the two marker frames, paths shortened
// against the working directory, the entries written into a string) against the same walk
// resolved and written through elfutils' libdw in the same process (dwfl_linux_proc_report,
// dwfl_module_addrdie + dwarf_getscopes for the chain, dwfl_module_getsrc for the innermost
// position, the host's demangler). Both resolvers are warm: they have seen these frames once
// before (a panic report's second backtrace, or any backtrace after the first).
#include "vrel/system/backtrace/frame.h"
#include "vrel/system/backtrace/print.h"
#include "vrel/system/sys_common/backtrace_markers.h"

#include "support/libdw_peer.h"

#include <benchmark/benchmark.h>

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>
#include <unwind.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The frames between the markers: the recursion below, its caller and the marker's callee.
constexpr int DEPTH = 28;

struct Body {
  virtual void run() = 0;
};

[[gnu::noinline]] int recurse(int n, Body& body) {
  if (n == 0) {
    body.run();
    return 0;
  }
  const int r = recurse(n - 1, body);
  benchmark::DoNotOptimize(r);
  return r + 1;
}

// Runs `body` with DEPTH frames of recursion between the begin and the end marker.
void in_window(Body& body) {
  struct Inner {
    Body* body;
    static void call(void* p) { static_cast<Inner*>(p)->body->run(); }
  };
  struct AtEnd final : Body {
    Body* body;
    void run() override {
      Inner in{body};
      __vrel_end_short_backtrace(&Inner::call, &in);
    }
  } at_end;
  at_end.body = &body;
  (void)__vrel_begin_short_backtrace([&] { return recurse(DEPTH, at_end); });
}

// --- vrel -------------------------------------------------------------------------------------

struct StringSink final : vrel::fmt::Write {
  std::string* out;
  vrel::fmt::Result write_str(vrel::Str s) override {
    out->append(s.data(), s.len());
    return vrel::Ok();
  }
};

struct VrelPrint final : Body {
  std::string text;
  void run() override {
    text.clear();
    StringSink sink;
    sink.out = &text;
    (void)vrel::sys_common::backtrace::print(sink, vrel::sys_common::backtrace::PrintFmt::Short);
  }
};

// --- libdw ------------------------------------------------------------------------------------

std::string demangled(const char* name) {
  if (name == nullptr) return std::string();
  if (name[0] == '_' && name[1] == 'Z') {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (d != nullptr) {
      std::string s(d);
      std::free(d);
      return s;
    }
  }
  return name;
}

using bench_libdw::die_name;
using bench_libdw::Libdw;
using bench_libdw::udata;

struct Sym {
  std::string name;
  const char* file = nullptr;
  uint64_t line = 0, column = 0;
};

// The same report text: the short format's window, numbering and columns.
struct LibdwPrint final : Body {
  Libdw* dw;
  std::string text;
  std::string cwd;
  bool start = false, stop = false;
  size_t idx = 0, number = 0;

  void entry(const Sym& s, bool first) {
    char buf[32];
    if (first) {
      std::snprintf(buf, sizeof buf, "%4zu: ", number);
      text += buf;
    } else {
      text += "      ";
    }
    text += s.name.empty() ? std::string("<unknown>") : s.name;
    text += '\n';
    if (s.file != nullptr && s.line != 0) {
      text += "             at ";
      const size_t n = cwd.size();
      if (s.file[0] == '/' && std::strncmp(s.file, cwd.data(), n) == 0 && s.file[n] == '/') {
        text += '.';
        text += s.file + n;
      } else {
        text += s.file;
      }
      std::snprintf(buf, sizeof buf, ":%llu", static_cast<unsigned long long>(s.line));
      text += buf;
      if (s.column != 0) {
        std::snprintf(buf, sizeof buf, ":%llu", static_cast<unsigned long long>(s.column));
        text += buf;
      }
      text += '\n';
    }
  }

  // The frame's symbols, innermost first, each filtered and printed as the short format does.
  void frame(uintptr_t ip) {
    const Dwarf_Addr pc = ip - 1;
    bool printed = false;
    auto one = [&](Sym s) {
      if (stop) return;
      if (s.name.find("__vrel_begin_short_backtrace") != std::string::npos) {
        stop = true;
        return;
      }
      if (s.name.find("__vrel_end_short_backtrace") != std::string::npos) {
        start = true;
        return;
      }
      if (!start) return;
      entry(s, !printed);
      printed = true;
    };
    Dwfl_Module* m = dwfl_addrmodule(dw->dwfl, pc);
    // The markers by the symbol table's name (mangled names spell the identifier out), since
    // the scopes of a frame do not always name the outermost function.
    if (const char* sym = m != nullptr ? dwfl_module_addrname(m, pc) : nullptr) {
      if (std::strstr(sym, "__vrel_begin_short_backtrace") != nullptr) stop = true;
      if (std::strstr(sym, "__vrel_end_short_backtrace") != nullptr) start = true;
      if (stop || !start || std::strstr(sym, "__vrel_end_short_backtrace") != nullptr) return;
    }
    if (stop || !start) return;
    Dwarf_Addr bias = 0;
    Dwarf_Die* cu = m != nullptr ? dwfl_module_addrdie(m, pc, &bias) : nullptr;
    Dwarf_Die* scopes = nullptr;
    const int n = cu != nullptr ? dwarf_getscopes(cu, pc - bias, &scopes) : 0;
    Dwarf_Die* inner = nullptr;
    bool any = false;
    for (int i = 0; i < n; ++i) {
      Dwarf_Die* s = &scopes[i];
      const int tag = dwarf_tag(s);
      if (tag != DW_TAG_subprogram && tag != DW_TAG_inlined_subroutine) continue;
      Sym sym;
      sym.name = demangled(die_name(s));
      if (inner == nullptr) {
        if (Dwfl_Line* line = dwfl_module_getsrc(m, pc)) {
          int lineno = 0, col = 0;
          sym.file = dwfl_lineinfo(line, nullptr, &lineno, &col, nullptr, nullptr);
          sym.line = static_cast<uint64_t>(lineno);
          sym.column = static_cast<uint64_t>(col);
        }
      } else {
        Dwarf_Files* files = nullptr;
        size_t nfiles = 0;
        const uint64_t fi = udata(inner, DW_AT_call_file);
        if (dwarf_getsrcfiles(cu, &files, &nfiles) == 0 && fi < nfiles) sym.file = dwarf_filesrc(files, fi, nullptr, nullptr);
        sym.line = udata(inner, DW_AT_call_line);
        sym.column = udata(inner, DW_AT_call_column);
      }
      one(sym);
      inner = s;
      any = true;
      if (tag == DW_TAG_subprogram) break;
    }
    std::free(scopes);
    if (!any && m != nullptr) {
      Sym sym;
      sym.name = demangled(dwfl_module_addrname(m, pc));
      one(sym);
    } else if (!any && start && !stop) {
      entry(Sym{}, true);
      printed = true;
    }
    if (printed) ++number;
  }

  static _Unwind_Reason_Code trace(_Unwind_Context* ctx, void* p) {
    LibdwPrint& self = *static_cast<LibdwPrint*>(p);
    if (self.idx > 100) return _URC_NORMAL_STOP;
    self.frame(_Unwind_GetIP(ctx));
    ++self.idx;
    return self.stop ? _URC_NORMAL_STOP : _URC_NO_REASON;
  }

  void run() override {
    text.clear();
    char buf[PATH_MAX];
    cwd = getcwd(buf, sizeof buf) != nullptr ? buf : "";
    start = stop = false;
    idx = number = 0;
    text += "stack backtrace:\n";
    _Unwind_Backtrace(&trace, this);
    text += "note: Some details are omitted, run with `VREL_BACKTRACE=full` for a verbose backtrace.\n";
  }
};

// The frames a report shows: its lines that start with a frame number.
size_t entries(const std::string& text) {
  size_t n = 0;
  for (size_t at = 0; at + 6 <= text.size(); at = text.find('\n', at) + 1) {
    if (text[at + 3] >= '0' && text[at + 3] <= '9' && text[at + 4] == ':') ++n;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return n;
}

void BM_short_backtrace_vrel(benchmark::State& state) {
  VrelPrint p;
  in_window(p);  // warm
  for (auto _ : state) {
    in_window(p);
    benchmark::DoNotOptimize(p.text.data());
  }
  state.counters["frames"] = static_cast<double>(entries(p.text));
}
BENCHMARK(BM_short_backtrace_vrel)->Name("BM_short_backtrace/vrel")->Unit(benchmark::kMicrosecond);

void BM_short_backtrace_libdw(benchmark::State& state) {
  Libdw dw;
  LibdwPrint p;
  p.dw = &dw;
  in_window(p);  // warm
  for (auto _ : state) {
    in_window(p);
    benchmark::DoNotOptimize(p.text.data());
  }
  state.counters["frames"] = static_cast<double>(entries(p.text));
}
BENCHMARK(BM_short_backtrace_libdw)->Name("BM_short_backtrace/libdw")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
