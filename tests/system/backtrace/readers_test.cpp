// The readers' own rules on small hand-made inputs: the bounded cursor, Mach-O section lookup
// (the "__" spelling, the 16-byte cut, zero-fill types, sections outside the file), the UUID,
// the text-segment re-basing of the loaded-image list, and archive member names.
#include "vrel/system/backtrace/internal/archive.h"
#include "vrel/system/backtrace/internal/macho.h"
#include "vrel/system/backtrace/internal/path.h"
#include "vrel/system/backtrace/internal/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace vrel::backtrace::backtrace_internal;
using vrel::Slice;
using vrel::u8;

// The view borrows from `s`. A temporary string is fine only while the view is used within the
// same full expression. Taking the size from the string keeps embedded NULs.
Slice<u8> raw(const std::string& s) { return Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
// (Literals are viewed where they are, so that a view may outlive the statement.)
template <size_t N>
Slice<u8> raw(const char (&s)[N]) {
  // Leaves out the literal's closing NUL but keeps any NUL inside it.
  return Slice<u8>(reinterpret_cast<const u8*>(s), N - 1);
}
std::string str(Slice<u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

TEST(Reader, ReadsNothingPastTheEnd) {
  const std::string b("\x01\x02\x03", 3);
  Reader r(raw(b));
  // Little-endian unless told otherwise: bytes 01 02 give 0x0201. The same bytes give 0x0102
  // below, where the second constructor argument is true.
  EXPECT_EQ(r.u16_(), 0x0201u);
  EXPECT_FALSE(r.failed());
  // A read that doesn't fit gives 0, marks the reader as failed and leaves it empty, so callers
  // may read several fields and check `failed` once afterwards.
  EXPECT_EQ(r.u32_(), 0u);  // two bytes wanted past the end
  EXPECT_TRUE(r.failed());
  EXPECT_TRUE(r.is_empty());
  EXPECT_EQ(r.u8_(), 0u);
  EXPECT_EQ(r.uleb(), 0u);
  EXPECT_TRUE(r.cstr().is_empty());

  Reader big(raw(b), true);
  EXPECT_EQ(big.u16_(), 0x0102u);
}

TEST(Reader, Leb128) {
  // Each byte carries 7 bits, lowest group first, and its top bit says that more follow. For ff 7e
  // that is 0x7f + (0x7e << 7) = 0x3f7f = 16255. Read as signed, bit 0x40 of the last byte is set,
  // so 1 << 14 is taken off: 16255 - 16384 = -129.
  const struct {
    std::string bytes;
    vrel::u64 u;
    vrel::i64 s;
  } cases[] = {
      {std::string("\x00", 1), 0, 0},
      {"\x7f", 127, -1},
      {"\x80\x01", 128, 128},
      {"\xff\x7e", 0x3f7f, -129},
      // Ten bytes: bits past 64 are dropped.
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x7f", ~vrel::u64{0}, -1},
  };
  for (const auto& c : cases) {
    // Two readers, because decoding moves the cursor.
    Reader u(raw(c.bytes)), s(raw(c.bytes));
    EXPECT_EQ(u.uleb(), c.u);
    EXPECT_EQ(s.sleb(), c.s);
    EXPECT_TRUE(u.is_empty() && !u.failed());
  }
  // Both bytes announce another one, so the input ends in the middle of a number: the value is 0
  // and the reader has failed.
  Reader cut(raw("\x80\x80"));
  EXPECT_EQ(cut.uleb(), 0u);
  EXPECT_TRUE(cut.failed());
}

// A little 64-bit Mach-O image, laid out by hand.
struct MachOBuilder {
  std::string cmds;
  unsigned ncmds = 0;
  std::string tail;  // section contents, placed after the commands at `data_at`
  // A fixed place lets `segment` compute section offsets before all commands are known. The
  // 32-byte header and the commands must fit below it, or `build` would cut them off. The largest
  // image here takes 32 + 856 for its segments + 24 for the UUID = 912 of 1024 bytes.
  static constexpr unsigned data_at = 0x400;

  // Appends the value in the host's byte order, so the image is little-endian only on a
  // little-endian host.
  static void u32(std::string& s, vrel::u32 v) { s.append(reinterpret_cast<const char*>(&v), 4); }
  static void u64(std::string& s, vrel::u64 v) { s.append(reinterpret_cast<const char*>(&v), 8); }
  // Pads with NULs or cuts to 16 bytes. A name of exactly 16, such as "__debug_str_offs", is left
  // without a terminator.
  static void name(std::string& s, const std::string& n) {
    std::string f = n;
    f.resize(16, '\0');
    s += f;
  }

  struct Sect {
    std::string name;
    vrel::u32 flags;
    std::string contents;
    // Gives the section an offset and size far beyond the end of the image, whatever its contents.
    bool outside = false;
  };

  void segment(const std::string& seg, vrel::u64 vmaddr, vrel::u64 fileoff, vrel::u64 filesize,
               const std::vector<Sect>& sects) {
    std::string c;
    u32(c, macho::LC_SEGMENT_64);
    // The command's size covers its section headers: 72 bytes plus 80 for each, so 632 for the
    // seven debug sections below.
    u32(c, static_cast<vrel::u32>(72 + 80 * sects.size()));
    name(c, seg);
    u64(c, vmaddr);
    u64(c, 0x1000);
    u64(c, fileoff);
    u64(c, filesize);
    u32(c, 7);
    u32(c, 7);
    u32(c, static_cast<vrel::u32>(sects.size()));
    u32(c, 0);
    for (const Sect& s : sects) {
      name(c, s.name);
      name(c, seg);
      u64(c, vmaddr);
      u64(c, s.outside ? 0x100 : s.contents.size());
      // Taken before the contents are appended at the end of the loop, so the offset points at
      // their start: "INFO" lies at 0x400, "ABBR" at 0x404.
      u32(c, s.outside ? 0x7fff0000u : static_cast<vrel::u32>(data_at + tail.size()));
      u32(c, 0);  // align
      u32(c, 0);  // reloff
      u32(c, 0);  // nreloc
      u32(c, s.flags);
      u32(c, 0);
      u32(c, 0);
      u32(c, 0);
      tail += s.contents;
    }
    cmds += c;
    ++ncmds;
  }
  void uuid(u8 fill) {
    u32(cmds, macho::LC_UUID);
    // 8 bytes of command header and 16 of UUID.
    u32(cmds, 24);
    cmds += std::string(16, static_cast<char>(fill));
    ++ncmds;
  }
  std::string build() const {
    std::string h;
    u32(h, macho::MH_MAGIC_64);
    u32(h, macho::CPU_TYPE_X86_64);
    u32(h, 3);
    u32(h, 6);  // a dylib
    u32(h, ncmds);
    u32(h, static_cast<vrel::u32>(cmds.size()));
    u32(h, 0);
    u32(h, 0);
    std::string out = h + cmds;
    // Fills the gap after the commands so that `tail` begins exactly at the offset the section
    // headers assume.
    out.resize(data_at, '\0');
    return out + tail;
  }
};

TEST(MachO, DwarfSectionLookup) {
  MachOBuilder b;
  b.segment("__TEXT", 0x1000, 0x1000, 0x100, {});
  b.segment("__DWARF", 0x3000, 0x400, 0x100,
            {{"__debug_info", 0, "INFO"},
             {".debug_abbrev", 0, "ABBR"},
             {"__debug_str_offs", 0, "OFFS"},  // ".debug_str_offsets" cut to the 16 bytes a name holds
             {"__debug_line", macho::S_ZEROFILL, ""},
             {"__debug_ranges", macho::S_GB_ZEROFILL, ""},
             {"__debug_addr", macho::S_THREAD_LOCAL_ZEROFILL, ""},
             {"__debug_aranges", 0, "", true}});
  b.segment("__DATA", 0x5000, 0, 0, {{"__debug_rnglists", 0, "ELSE"}});
  b.uuid(0xab);
  const std::string file = b.build();
  vrel::Option<macho::Header> h = macho::find_header(raw(file));
  ASSERT_TRUE(h);
  vrel::Option<macho::Object> o = macho::Object::parse(*h);
  ASSERT_TRUE(o);
  // The brackets tell a section that is found but empty, "[]", from one that isn't found.
  auto section = [&](const char* n) -> std::string {
    // `n` is a pointer, so the std::string overload is chosen and its temporary is gone after this
    // statement. The result has to be a view into the file, not into the name.
    vrel::Option<Slice<u8>> s = o->section(raw(n));
    return s ? "[" + str(*s) + "]" : "absent";
  };
  EXPECT_EQ(section(".debug_info"), "[INFO]");
  EXPECT_EQ(section(".debug_abbrev"), "[ABBR]");
  EXPECT_EQ(section(".debug_str_offsets"), "[OFFS]");
  // Zero-fill sections occupy no bytes in the file, so they are found but have no contents.
  EXPECT_EQ(section(".debug_line"), "[]");
  EXPECT_EQ(section(".debug_ranges"), "[]");
  EXPECT_EQ(section(".debug_addr"), "[]");
  EXPECT_EQ(section(".debug_aranges"), "absent");   // outside the file
  EXPECT_EQ(section(".debug_rnglists"), "absent");  // not in the __DWARF segment
  EXPECT_EQ(section(".debug_str"), "absent");

  vrel::Option<macho::Uuid> id = macho::uuid(*h);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->bytes[0], 0xab);
  EXPECT_EQ(id->bytes[15], 0xab);
}

TEST(MachO, TextSegmentAwayFromFileStartIsRebased) {
  MachOBuilder b;
  b.segment("__TEXT", 0x7fff1000, 0x1000, 0x100, {});
  b.segment("__DATA", 0x7fff3000, 0x2000, 0x100, {});
  const std::string image = b.build();
  vrel::Vec<macho::ImageSegment> segs;
  vrel::u64 bias = 0;
  ASSERT_TRUE(macho::image_segments(raw(image).data(), 0x500, segs, bias));
  ASSERT_EQ(segs.len(), 2u);
  // The text segment's file offset isn't 0, so its address 0x7fff1000 is taken off every segment
  // and added to the bias. Their sum, the address in memory, stays the same: 0x7fff3000 + 0x500
  // equals 0x2000 + (0x500 + 0x7fff1000).
  EXPECT_EQ(segs[0].vmaddr, 0u);
  EXPECT_EQ(segs[1].vmaddr, 0x2000u);
  EXPECT_EQ(bias, 0x500u + 0x7fff1000u);

  // A byte-swapped header is not one the loader hands out, and a cut command list drops the
  // image.
  std::string swapped = image;
  // Reverses only the four bytes of the magic number.
  std::reverse(swapped.begin(), swapped.begin() + 4);
  EXPECT_FALSE(macho::image_segments(raw(swapped).data(), 0, segs, bias));
  std::string cut = image;
  // 0x48 is the true size of a segment command without sections. The two commands take 0x90 bytes
  // together, so a claim of 0x1048 overruns the list.
  const vrel::u32 too_big = 0x48 + 0x1000;
  std::memcpy(&cut[32 + 4], &too_big, 4);  // the first command claims more than the list holds
  EXPECT_FALSE(macho::image_segments(raw(cut).data(), 0, segs, bias));
}

TEST(MachO, MagicNumbers) {
  // The literal is split because "E" is a hex digit and would otherwise become part of the \x
  // escape.
  EXPECT_FALSE(macho::find_header(raw("\x7f" "ELF")));
  EXPECT_FALSE(macho::find_header(raw("")));
  // A fat header with no x86-64 slice, and one whose slice lies outside the file.
  std::string fat("\xca\xfe\xba\xbe\x00\x00\x00\x01", 8);
  // The explicit length is needed because the bytes contain NULs, at which the string constructor
  // would stop.
  std::string arm = fat + std::string("\x01\x00\x00\x0c\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x10\x00\x00\x00\x00\x0c", 20);
  EXPECT_FALSE(macho::find_header(raw(arm)));
  std::string far = fat + std::string("\x01\x00\x00\x07\x00\x00\x00\x03\x00\x10\x00\x00\x00\x00\x10\x00\x00\x00\x00\x0c", 20);
  EXPECT_FALSE(macho::find_header(raw(far)));
}

// Builds an archive member: a 60-byte header of space-padded text fields, then the data. The size
// field counts the data alone. Members start at even offsets, so odd data gets a newline that
// isn't counted: "SHORT" takes 60 + 5 + 1 = 66 bytes.
std::string member(const std::string& name_field, const std::string& data) {
  std::string h = name_field;
  h.resize(16, ' ');
  h += std::string(12, ' ') + std::string(6, ' ') + std::string(6, ' ') + std::string(8, ' ');
  std::string size = std::to_string(data.size());
  size.resize(10, ' ');
  h += size + "`\n";
  std::string out = h + data;
  if (out.size() % 2) out += '\n';
  return out;
}

TEST(Archive, MemberNamesOfBothConventions) {
  // "/0" and "/29" in the headers below are offsets into this table. The first name has 27
  // characters and "/\n" adds 2, so "other.o" begins at 29.
  const std::string gnu_names = "a_rather_long_member_name.o/\nother.o/\n";
  const std::string ar = std::string("!<arch>\n") + member("/", "symbol table") + member("//", gnu_names) +
                         member("short.o/", "SHORT") + member("/0", "LONG") + member("/29", "OTHER") +
                         member("#1/20", std::string("bsd_long_name.o\0\0\0\0\0", 20) + "BSD") +
                         member("plain.o", "odd");
  // In the "#1/20" member the first 20 bytes of the data are the name, 15 characters and 5 NULs,
  // so its contents are just "BSD". The symbol table "/" can't be looked up as a member.
  const struct {
    const char* name;
    const char* contents;
  } cases[] = {{"short.o", "SHORT"},
               {"a_rather_long_member_name.o", "LONG"},
               {"other.o", "OTHER"},
               {"bsd_long_name.o", "BSD"},
               {"plain.o", "odd"},
               {"missing.o", nullptr},
               {"/", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrel::Option<Slice<u8>> m = archive::find_member(raw(ar), raw(c.name));
    if (c.contents == nullptr) {
      EXPECT_FALSE(m);
    } else {
      ASSERT_TRUE(m);
      EXPECT_EQ(str(*m), c.contents);
    }
  }
  // A size running past the end, and a long-name offset past the table, end the search.
  EXPECT_FALSE(archive::find_member(raw(std::string("!<arch>\n") + member("x.o/", "ab").substr(0, 61)), raw("x.o")));
  // The name table is only 3 bytes long, so offset 99 lies outside it.
  EXPECT_FALSE(archive::find_member(raw(std::string("!<arch>\n") + member("//", "n/\n") + member("/99", "x")),
                                    raw("n")));
  // An archive with any other magic than "!<arch>\n", here that of a thin archive, gives no
  // member.
  EXPECT_FALSE(archive::find_member(raw("!<thin>\n"), raw("x")));
}

TEST(Paths, ParentAndJoin) {
  EXPECT_EQ(str(*path::parent(raw("/a/b/c"))), "/a/b");
  // A run of slashes counts as one separator, and none of it stays on the parent.
  EXPECT_EQ(str(*path::parent(raw("/a//b"))), "/a");
  // The root keeps its slash, while a bare name has no parent at all.
  EXPECT_EQ(str(*path::parent(raw("/c"))), "/");
  EXPECT_FALSE(path::parent(raw("c")));
  EXPECT_EQ(str(path::join(raw("/a"), raw("b")).as_slice()), "/a/b");
  // No second slash is added when the directory already ends in one.
  EXPECT_EQ(str(path::join(raw("/"), raw("b")).as_slice()), "/b");
  // A C path ends at its first NUL, so these 8 bytes would name /tmp/x instead; such a path gives
  // no mapping.
  EXPECT_FALSE(path::map_file(raw(std::string("/tmp/x\0y", 8))));
}

}  // namespace
