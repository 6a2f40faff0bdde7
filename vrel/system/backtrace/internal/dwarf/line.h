// A unit's line-number table: the rows of its line-number program, sorted for lookup by
// address, and the file names the rows and the inlined-call records refer to.
//
//   dwarf::LineTable t;   t.parse(sections, unit);
//   if (const dwarf::LineRow* row = t.find(addr)) use(t.file_path(row->file), row->line);
//
// Versions 2 to 5 of the program are run. The table keeps one row per distinct address of a
// sequence (the last the program states for it), so a lookup is two bisections. Full paths
// (compilation directory, include directory and file name joined) are built once per file,
// on first use. A malformed program yields the rows read before the fault.
#pragma once

#include "vrel/alloc/vec.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/types.h"
#include "vrel/system/backtrace/internal/dwarf/unit.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

struct LineRow {
  u64 addr;
  u32 file;
  u32 line;
  u32 column;
};

class LineTable {
 public:
  // Runs the program of `unit` (its DW_AT_stmt_list); false when the header is unusable.
  bool parse(const Sections& s, const UnitHeader& unit);

  // The row covering `addr`: the last one at or below it in the sequence that contains it;
  // `seq` (when given) receives that sequence's start and end.
  const LineRow* find(u64 addr, u64* seq_start = nullptr, u64* seq_end = nullptr) const noexcept;

  // The full path of file number `index` as the rows and the call records number files.
  Option<Slice<u8>> file_path(u64 index);

  usize row_count() const noexcept { return rows_.len(); }
  // Calls `f(start, end)` for every sequence (for units that state no ranges of their own).
  template <class F>
  void each_sequence(F&& f) const {
    for (const Sequence& q : seqs_) f(q.start, q.end);
  }

 private:
  struct Sequence {
    u64 start;
    u64 end;
    u32 first;
    u32 count;
  };
  struct FileEntry {
    Slice<u8> name;
    u64 dir;
  };

  bool parse_entries_v5(Reader& r, const Sections& s, const UnitHeader& unit, u8 offset_size, bool files);
  void run(Reader& r, u8 addr_size, u8 min_inst, u8 max_ops, i8 line_base, u8 line_range, u8 opcode_base,
           Slice<u8> std_lengths);

  u16 version_ = 0;
  Slice<u8> comp_dir_;
  Vec<Slice<u8>> dirs_;
  Vec<FileEntry> files_;
  Vec<LineRow> rows_;
  Vec<Sequence> seqs_;
  Vec<Option<Vec<u8>>> paths_;
};

// Appends `component` to the path `out`, with one "/" between them.
void path_push(Vec<u8>& out, Slice<u8> component);

}  // namespace vrel::backtrace::backtrace_internal::dwarf
