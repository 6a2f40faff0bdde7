// The DWARF numbers the reader understands (tags, attributes, forms, line-program opcodes,
// range-list entries, unit types), under the names the DWARF standard gives them.
#pragma once

#include "vrel/core/types.h"

namespace vrel::backtrace::backtrace_internal::dwarf {

// Tags.
inline constexpr u16 DW_TAG_inlined_subroutine = 0x1d;
inline constexpr u16 DW_TAG_compile_unit = 0x11;
inline constexpr u16 DW_TAG_subprogram = 0x2e;
inline constexpr u16 DW_TAG_partial_unit = 0x3c;
// The stub kept in the main object when the unit's full debug information is in a separate file.
inline constexpr u16 DW_TAG_skeleton_unit = 0x4a;

// Attributes.
inline constexpr u16 DW_AT_name = 0x03;
inline constexpr u16 DW_AT_stmt_list = 0x10;
inline constexpr u16 DW_AT_low_pc = 0x11;
// An address-class value is the end itself; a constant is a length from low_pc, so low_pc 0x1000
// with constant 0x40 ends at 0x1040. The end is exclusive.
inline constexpr u16 DW_AT_high_pc = 0x12;
inline constexpr u16 DW_AT_comp_dir = 0x1b;
// Leads from an inlined or concrete copy to the abstract entry, where the name usually is.
inline constexpr u16 DW_AT_abstract_origin = 0x31;
// Leads from a definition to its separate declaration, which may hold the name.
inline constexpr u16 DW_AT_specification = 0x47;
// Used instead of a low and high pair when the code is not contiguous.
inline constexpr u16 DW_AT_ranges = 0x55;
// The call attributes give the place an inlined function was called from, not where it is defined.
inline constexpr u16 DW_AT_call_column = 0x57;
inline constexpr u16 DW_AT_call_file = 0x58;
inline constexpr u16 DW_AT_call_line = 0x59;
inline constexpr u16 DW_AT_linkage_name = 0x6e;
// Indexed strings count from this base: with base 8 and 4-byte offsets, index 3 is read at 20.
inline constexpr u16 DW_AT_str_offsets_base = 0x72;
inline constexpr u16 DW_AT_addr_base = 0x73;
inline constexpr u16 DW_AT_rnglists_base = 0x74;
// Vendor numbers such as this one exceed 0xff, so attributes need 16 bits.
inline constexpr u16 DW_AT_MIPS_linkage_name = 0x2007;
inline constexpr u16 DW_AT_GNU_ranges_base = 0x2132;
inline constexpr u16 DW_AT_GNU_addr_base = 0x2133;

// Forms.
inline constexpr u16 DW_FORM_addr = 0x01;
inline constexpr u16 DW_FORM_block2 = 0x03;
inline constexpr u16 DW_FORM_block4 = 0x04;
inline constexpr u16 DW_FORM_data2 = 0x05;
inline constexpr u16 DW_FORM_data4 = 0x06;
inline constexpr u16 DW_FORM_data8 = 0x07;
inline constexpr u16 DW_FORM_string = 0x08;
inline constexpr u16 DW_FORM_block = 0x09;
inline constexpr u16 DW_FORM_block1 = 0x0a;
inline constexpr u16 DW_FORM_data1 = 0x0b;
inline constexpr u16 DW_FORM_flag = 0x0c;
// Signed LEB128, unlike udata: the byte 0x7f is -1 here and 127 there.
inline constexpr u16 DW_FORM_sdata = 0x0d;
// An offset into the string section, 4 or 8 bytes wide depending on the unit's 32-bit or 64-bit
// format.
inline constexpr u16 DW_FORM_strp = 0x0e;
inline constexpr u16 DW_FORM_udata = 0x0f;
// Relative to the whole section, so it can cross units. In version 2 it is as wide as an address,
// later as wide as an offset.
inline constexpr u16 DW_FORM_ref_addr = 0x10;
// This and the following ref forms up to ref_udata count from the start of the unit: 0x20 in a
// unit at 0x100 means 0x120.
inline constexpr u16 DW_FORM_ref1 = 0x11;
inline constexpr u16 DW_FORM_ref2 = 0x12;
inline constexpr u16 DW_FORM_ref4 = 0x13;
inline constexpr u16 DW_FORM_ref8 = 0x14;
inline constexpr u16 DW_FORM_ref_udata = 0x15;
// The real form is stored in front of the value, so it must be read before the value can be read
// or skipped.
inline constexpr u16 DW_FORM_indirect = 0x16;
inline constexpr u16 DW_FORM_sec_offset = 0x17;
inline constexpr u16 DW_FORM_exprloc = 0x18;
// Takes no bytes in the entry: being listed is the value.
inline constexpr u16 DW_FORM_flag_present = 0x19;
inline constexpr u16 DW_FORM_strx = 0x1a;
inline constexpr u16 DW_FORM_addrx = 0x1b;
inline constexpr u16 DW_FORM_ref_sup4 = 0x1c;
inline constexpr u16 DW_FORM_strp_sup = 0x1d;
inline constexpr u16 DW_FORM_data16 = 0x1e;
inline constexpr u16 DW_FORM_line_strp = 0x1f;
inline constexpr u16 DW_FORM_ref_sig8 = 0x20;
// The value is in the abbreviation, so the entry itself holds no bytes for it.
inline constexpr u16 DW_FORM_implicit_const = 0x21;
inline constexpr u16 DW_FORM_loclistx = 0x22;
inline constexpr u16 DW_FORM_rnglistx = 0x23;
inline constexpr u16 DW_FORM_ref_sup8 = 0x24;
inline constexpr u16 DW_FORM_strx1 = 0x25;
inline constexpr u16 DW_FORM_strx2 = 0x26;
inline constexpr u16 DW_FORM_strx3 = 0x27;
inline constexpr u16 DW_FORM_strx4 = 0x28;
inline constexpr u16 DW_FORM_addrx1 = 0x29;
inline constexpr u16 DW_FORM_addrx2 = 0x2a;
inline constexpr u16 DW_FORM_addrx3 = 0x2b;
inline constexpr u16 DW_FORM_addrx4 = 0x2c;
inline constexpr u16 DW_FORM_GNU_addr_index = 0x1f01;
inline constexpr u16 DW_FORM_GNU_str_index = 0x1f02;
inline constexpr u16 DW_FORM_GNU_ref_alt = 0x1f20;
inline constexpr u16 DW_FORM_GNU_strp_alt = 0x1f21;

// Unit types (version 5 headers).
inline constexpr u8 DW_UT_compile = 0x01;
// Type unit headers carry a signature and a type offset after the common fields, so the first
// entry starts later.
inline constexpr u8 DW_UT_type = 0x02;
inline constexpr u8 DW_UT_partial = 0x03;
inline constexpr u8 DW_UT_skeleton = 0x04;
inline constexpr u8 DW_UT_split_compile = 0x05;
inline constexpr u8 DW_UT_split_type = 0x06;

// Line-number program.
inline constexpr u8 DW_LNS_copy = 0x01;
inline constexpr u8 DW_LNS_advance_pc = 0x02;
inline constexpr u8 DW_LNS_advance_line = 0x03;
inline constexpr u8 DW_LNS_set_file = 0x04;
inline constexpr u8 DW_LNS_set_column = 0x05;
inline constexpr u8 DW_LNS_negate_stmt = 0x06;
inline constexpr u8 DW_LNS_set_basic_block = 0x07;
inline constexpr u8 DW_LNS_const_add_pc = 0x08;
// Its operand is a plain 16-bit number, not LEB128, and is not scaled by the minimum instruction
// length.
inline constexpr u8 DW_LNS_fixed_advance_pc = 0x09;
inline constexpr u8 DW_LNS_set_prologue_end = 0x0a;
inline constexpr u8 DW_LNS_set_epilogue_begin = 0x0b;
inline constexpr u8 DW_LNS_set_isa = 0x0c;
// Extended opcodes follow a zero byte and a length, so they reuse low numbers: 0x01 is copy as a
// standard opcode and end_sequence here.
inline constexpr u8 DW_LNE_end_sequence = 0x01;
inline constexpr u8 DW_LNE_set_address = 0x02;
inline constexpr u8 DW_LNE_define_file = 0x03;
inline constexpr u8 DW_LNE_set_discriminator = 0x04;
inline constexpr u16 DW_LNCT_path = 0x1;
inline constexpr u16 DW_LNCT_directory_index = 0x2;

// Range lists (version 5).
inline constexpr u8 DW_RLE_end_of_list = 0x00;
// Sets the base for later offset pairs and yields no range itself.
inline constexpr u8 DW_RLE_base_addressx = 0x01;
inline constexpr u8 DW_RLE_startx_endx = 0x02;
inline constexpr u8 DW_RLE_startx_length = 0x03;
// Both offsets are added to the current base: base 0x1000 with 0x10 and 0x20 covers 0x1010 up to,
// but not including, 0x1020.
inline constexpr u8 DW_RLE_offset_pair = 0x04;
inline constexpr u8 DW_RLE_base_address = 0x05;
inline constexpr u8 DW_RLE_start_end = 0x06;
inline constexpr u8 DW_RLE_start_length = 0x07;

}  // namespace vrel::backtrace::backtrace_internal::dwarf
