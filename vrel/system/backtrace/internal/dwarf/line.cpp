/*
 * Decodes a unit's line table and answers which source position an address has. parse reads the
 * header and the directory and file lists, then run executes the line program, producing rows
 * grouped into sequences. The sequences are sorted afterwards, so find can search first for the
 * sequence and then for the row inside it. A row holds a file index, which file_path turns into a
 * joined path on first use and keeps. paths_ stays the same length as files_ so that one index
 * serves both.
 */
#include "vrel/system/backtrace/internal/dwarf/line.h"

#include "vrel/alloc/slice/sort.h"
#include "vrel/system/backtrace/internal/dwarf/constants.h"
#include "vrel/system/backtrace/internal/search.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

// Joins with one slash between the parts: "/a" and "b", "/a/" and "/b", and "/a" and "/b" all give
// "/a/b". An empty part changes nothing, and the first part keeps its leading slash.
void path_push(Vec<u8>& out, Slice<u8> c) {
  if (c.is_empty()) return;
  if (!out.is_empty()) {
    const bool ends = out[out.len() - 1] == '/';
    const bool starts = c[0] == '/';
    if (ends && starts) {
      usize i = 0;
      while (i < c.len() && c[i] == '/') ++i;
      c = Slice<u8>(c.data() + i, c.len() - i);
    } else if (!ends && !starts) {
      out.push('/');
    }
  }
  out.extend_from_slice(c);
}

// Reads a description of the fields, then that many fields for each entry. The same layout serves
// directories and files, so parse calls this twice.
bool LineTable::parse_entries_v5(Reader& r, const Sections& s, const UnitHeader& unit, u8 offset_size, bool files) {
  struct Fmt {
    u64 type;
    u16 form;
  };
  Fmt fmts[16];
  const u8 nfmt = r.u8_();
  if (nfmt > 16) return false;
  for (u8 i = 0; i < nfmt; ++i) {
    fmts[i].type = r.uleb();
    const u64 form = r.uleb();
    if (form > 0xffff) return false;
    fmts[i].form = static_cast<u16>(form);
  }
  const u64 count = r.uleb();
  if (r.failed()) return false;
  Encoding enc = unit.enc;
  // The line table states its own offset size, which need not be the unit's, and offset-sized
  // forms must be read with it.
  enc.dwarf64 = offset_size == 8;
  for (u64 n = 0; n < count; ++n) {
    // An entry of no bytes at all (no formats, or only implicit ones) cannot be told from the
    // next: the count would then stand for nothing read.
    const u8* start = r.pos();
    Slice<u8> path;
    u64 dir = 0;
    for (u8 i = 0; i < nfmt; ++i) {
      Value v;
      if (!read_value(r, fmts[i].form, 0, enc, v)) return false;
      if (fmts[i].type == DW_LNCT_path) {
        // An unreadable name becomes an empty path, but the entry is still pushed so that later
        // indexes keep their meaning.
        if (!attr_string(s, unit, v, path)) path = Slice<u8>();
      } else if (fmts[i].type == DW_LNCT_directory_index) {
        (void)attr_udata(v, dir);
      }
    }
    if (r.pos() == start) return false;
    if (files) {
      files_.push(FileEntry{path, dir});
    } else {
      dirs_.push(path);
    }
  }
  return true;
}

bool LineTable::parse(const Sections& s, const UnitHeader& unit) {
  if (!unit.has_stmt_list) return false;
  comp_dir_ = unit.comp_dir;
  Reader r = s.reader_at(s.line, unit.stmt_list);
  u64 len = r.u32_();
  u8 offset_size = 4;
  if (len == 0xffffffff) {
    len = r.u64_();
    offset_size = 8;
  }
  if (r.failed()) return false;
  // A length running past the section is cut to what is there, so a truncated table still gives
  // the sequences it completes.
  Reader t = r.split(len > r.remaining() ? r.remaining() : len);
  version_ = t.u16_();
  if (version_ < 2 || version_ > 5) return false;
  u8 addr_size = unit.enc.addr_size;
  if (version_ >= 5) {
    addr_size = t.u8_();
    t.u8_();  // segment selector size
  }
  const u64 header_len = t.uint(offset_size);
  if (t.failed() || header_len > t.remaining()) return false;
  // The program's start comes from the stated header length, so header fields unknown here are
  // stepped over. It must be taken before the split moves the reader.
  Reader program = Reader(Slice<u8>(t.pos() + header_len, t.remaining() - static_cast<usize>(header_len)),
                          s.big_endian);
  Reader h = t.split(header_len);
  const u8 min_inst = h.u8_();
  const u8 max_ops = version_ >= 4 ? h.u8_() : 1;
  h.u8_();  // default_is_stmt: every row counts for lookup
  const i8 line_base = static_cast<i8>(h.u8_());
  const u8 line_range = h.u8_();
  const u8 opcode_base = h.u8_();
  // Opcodes are numbered from 1, so there is one length fewer than opcode_base; a base of 0 must
  // not wrap around.
  const Slice<u8> std_lengths = h.bytes(opcode_base > 0 ? opcode_base - 1u : 0u);
  if (h.failed()) return false;
  if (version_ >= 5) {
    if (!parse_entries_v5(h, s, unit, offset_size, false) || !parse_entries_v5(h, s, unit, offset_size, true))
      return false;
  } else {
    for (;;) {
      const Slice<u8> d = h.cstr();
      if (h.failed()) return false;
      if (d.is_empty()) break;
      dirs_.push(d);
    }
    for (;;) {
      const Slice<u8> name = h.cstr();
      if (h.failed()) return false;
      if (name.is_empty()) break;
      const u64 dir = h.uleb();
      // The file's time and size are not kept.
      h.skip_leb();
      h.skip_leb();
      if (h.failed()) return false;
      files_.push(FileEntry{name, dir});
    }
  }
  paths_.resize_with(files_.len(), [] { return Option<Vec<u8>>(); });
  // Special opcodes divide by line_range, so a zero leaves the table with files but no rows. A
  // max_ops of 0 counts as 1 for the same reason.
  if (line_range != 0) run(program, addr_size, min_inst, max_ops == 0 ? 1 : max_ops, line_base,
                           line_range, opcode_base, std_lengths);
  // Sequences in address order; the rows inside each are in program order, which the
  // producers keep ascending.
  slice::sort_by(seqs_, [](const Sequence& a, const Sequence& b) { return a.start <=> b.start; });
  return true;
}

void LineTable::run(Reader& r, u8 addr_size, u8 min_inst, u8 max_ops, i8 line_base,
                    u8 line_range, u8 opcode_base, Slice<u8> std_lengths) {
  // The state machine's registers that the table keeps.
  u64 address = 0, op_index = 0;
  u64 file = 1, line = 1, column = 0;
  u32 seq_first = static_cast<u32>(rows_.len());

  auto clamp32 = [](u64 v) { return v > 0xffffffffu ? 0xffffffffu : static_cast<u32>(v); };
  // Advances by operations, several of which may share one instruction. With min_inst 4, max_ops 3
  // and op_index 2, an advance of 2 makes 4 operations: the address grows by 4 * (4 / 3) = 4 and
  // op_index becomes 4 % 3 = 1.
  auto advance = [&](u64 op_advance) {
    if (max_ops == 1) {
      address += u64{min_inst} * op_advance;
    } else {
      address += u64{min_inst} * ((op_index + op_advance) / max_ops);
      op_index = (op_index + op_advance) % max_ops;
    }
  };
  // Keeps the addresses within a sequence strictly rising, which the binary search in find needs.
  auto emit = [&] {
    const LineRow row{address, clamp32(file), clamp32(line), clamp32(column)};
    const usize n = rows_.len();
    if (n > seq_first && rows_[n - 1].addr == address) {
      rows_[n - 1] = row;  // the last row stated for an address is the one that counts
    } else if (n > seq_first && rows_[n - 1].addr > address) {
      return;  // a row going backwards inside a sequence is malformed; keep the order sound
    } else {
      rows_.push(row);
    }
  };
  auto reset = [&] {
    address = 0;
    op_index = 0;
    file = 1;
    line = 1;
    column = 0;
    seq_first = static_cast<u32>(rows_.len());
  };

  while (!r.is_empty()) {
    const u8 op = r.u8_();
    if (op >= opcode_base) {
      // One byte moves both address and line. With opcode_base 13, line_base -5 and line_range 14,
      // opcode 75 gives adj 62: the operation advance is 62 / 14 = 4 and the line changes by -5 +
      // 62 % 14 = 1.
      const u8 adj = static_cast<u8>(op - opcode_base);
      advance(adj / line_range);
      line += static_cast<u64>(static_cast<i64>(line_base) + adj % line_range);
      emit();
      continue;
    }
    switch (op) {
      case 0: {
        const u64 len = r.uleb();
        // The operands get their own reader, so the program resumes after them even when the
        // sub-opcode is unknown or leaves bytes unread.
        Reader e = r.split(len);
        if (r.failed()) return;
        const u8 sub = e.u8_();
        if (sub == DW_LNE_end_sequence) {
          const usize n = rows_.len();
          // A sequence needs at least one row and an end above its first address; otherwise its
          // rows are removed. The end address bounds the last row and gets no row itself.
          if (n > seq_first && address > rows_[seq_first].addr) {
            seqs_.push(Sequence{rows_[seq_first].addr, address, seq_first, static_cast<u32>(n - seq_first)});
          } else {
            rows_.truncate(seq_first);
          }
          reset();
        } else if (sub == DW_LNE_set_address) {
          // The length includes the sub-opcode byte, so 9 means an 8-byte address and 5 a 4-byte
          // one. A length that leaves more than 8 falls back to the header's address size.
          address = e.uint(len - 1 <= 8 ? static_cast<usize>(len - 1) : addr_size);
          op_index = 0;
        } else if (sub == DW_LNE_define_file) {
          const Slice<u8> name = e.cstr();
          const u64 dir = e.uleb();
          if (!e.failed()) {
            // Both arrays grow together, because file_path uses the same index in each.
            files_.push(FileEntry{name, dir});
            paths_.push(Option<Vec<u8>>());
          }
        }
        break;
      }
      case DW_LNS_copy: emit(); break;
      case DW_LNS_advance_pc: advance(r.uleb()); break;
      case DW_LNS_advance_line: line += static_cast<u64>(r.sleb()); break;
      case DW_LNS_set_file: file = r.uleb(); break;
      case DW_LNS_set_column: column = r.uleb(); break;
      case DW_LNS_negate_stmt:
      case DW_LNS_set_basic_block:
      case DW_LNS_set_prologue_end:
      case DW_LNS_set_epilogue_begin: break;
      // Advances as special opcode 255 would, but adds no row and leaves the line alone. With
      // opcode_base 13 and line_range 14 that is 242 / 14 = 17 operations.
      case DW_LNS_const_add_pc: advance((255u - opcode_base) / line_range); break;
      case DW_LNS_fixed_advance_pc:
        // This operand is a plain byte count, so it is not scaled by min_inst.
        address += r.u16_();
        op_index = 0;
        break;
      case DW_LNS_set_isa: r.skip_leb(); break;
      // Here op lies between 1 and opcode_base - 1, so op - 1 is within the declared lengths.
      default:
        // An opcode this reader does not know: skip the operands its header declares.
        for (u8 i = 0; i < std_lengths[op - 1u]; ++i) r.skip_leb();
        break;
    }
  }
  // A sequence the program never ended is dropped.
  rows_.truncate(seq_first);
}

const LineRow* LineTable::find(u64 addr, u64* seq_start, u64* seq_end) const noexcept {
  // The last sequence starting at or below the address, which must contain it.
  const usize lo = partition_point(seqs_.len(), [&](usize i) { return seqs_[i].start <= addr; });
  if (lo == 0) return nullptr;
  const Sequence& q = seqs_[lo - 1];
  if (addr >= q.end) return nullptr;
  if (seq_start != nullptr) *seq_start = q.start;
  if (seq_end != nullptr) *seq_end = q.end;
  const LineRow* rows = rows_.data() + q.first;
  // A row holds until the next one: with rows at 0x10 and 0x18 and an end of 0x20, address 0x1a
  // gives the second.
  const usize a = partition_point(q.count, [&](usize i) { return rows[i].addr <= addr; });
  return a == 0 ? nullptr : &rows[a - 1];
}

Option<Slice<u8>> LineTable::file_path(u64 index) {
  u64 i = index;
  // Before version 5 files are numbered from 1 and 0 means no file, so index 1 is files_[0].
  // Version 5 numbers them from 0.
  if (version_ < 5) {
    if (i == 0) return None;
    --i;
  }
  if (i >= files_.len()) return None;
  Option<Vec<u8>>& cached = paths_[static_cast<usize>(i)];
  if (cached) return cached->as_slice();
  const FileEntry& f = files_[static_cast<usize>(i)];
  Vec<u8> p;
  if (!f.name.is_empty() && f.name[0] == '/') {
    p.extend_from_slice(f.name);
  } else {
    Slice<u8> dir;
    if (version_ >= 5) {
      if (f.dir < dirs_.len()) dir = dirs_[static_cast<usize>(f.dir)];
    } else if (f.dir > 0 && f.dir <= dirs_.len()) {
      // Older tables number directories from 1, with 0 for the compilation directory. A number out
      // of range leaves the directory empty.
      dir = dirs_[static_cast<usize>(f.dir - 1)];
    }
    // A relative directory lies under the compilation directory, except the primary one of a
    // version 5 table, which is the compilation directory itself.
    const bool dir_absolute = !dir.is_empty() && dir[0] == '/';
    // In a version 4 table with compilation directory "/src", directory "lib" and name "a.c" give
    // "/src/lib/a.c", and directory 0 gives "/src/a.c". An absolute directory such as
    // "/usr/include" replaces "/src" altogether.
    if (!dir_absolute && (version_ < 5 || f.dir != 0)) path_push(p, comp_dir_);
    path_push(p, dir);
    path_push(p, f.name);
  }
  cached = std::move(p);
  return cached->as_slice();
}

}  // namespace vrel::backtrace::backtrace_internal::dwarf
