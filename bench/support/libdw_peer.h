// The libdw peer of the backtrace and symbolization benchmarks: a session over this process's
// own modules and the two attribute readers both walks use.
#pragma once

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdint>

namespace bench_libdw {

// The linkage name of a function's entry where it has one, else its plain name.
inline const char* die_name(Dwarf_Die* die) {
  Dwarf_Attribute a;
  if (dwarf_attr_integrate(die, DW_AT_linkage_name, &a) != nullptr) return dwarf_formstring(&a);
  if (dwarf_attr_integrate(die, DW_AT_MIPS_linkage_name, &a) != nullptr) return dwarf_formstring(&a);
  return dwarf_diename(die);
}

// An unsigned attribute of the entry, 0 when it has none.
inline uint64_t udata(Dwarf_Die* die, int at) {
  Dwarf_Attribute a;
  Dwarf_Word w = 0;
  if (dwarf_attr(die, static_cast<unsigned>(at), &a) != nullptr) dwarf_formudata(&a, &w);
  return w;
}

// A session reporting the modules this process has mapped now.
struct Libdw {
  Dwfl_Callbacks callbacks{};
  char* debuginfo_path = nullptr;
  Dwfl* dwfl = nullptr;
  Libdw() {
    callbacks.find_elf = dwfl_linux_proc_find_elf;
    callbacks.find_debuginfo = dwfl_standard_find_debuginfo;
    callbacks.debuginfo_path = &debuginfo_path;
    dwfl = dwfl_begin(&callbacks);
    dwfl_linux_proc_report(dwfl, getpid());
    dwfl_report_end(dwfl, nullptr, nullptr);
  }
  ~Libdw() { dwfl_end(dwfl); }
  Libdw(const Libdw&) = delete;
  Libdw& operator=(const Libdw&) = delete;
};

}  // namespace bench_libdw
