// The public face of symbolization: resolving addresses of this program, what a `Symbol`
// reports, and how names render.
#include "vrel/system/backtrace/symbolize.h"

#include "vrel/system/backtrace/internal/demangle.h"

#include "tests/support/sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vrel::Slice;
using vrel::u8;
using vrel::backtrace::Symbol;
using vrel::backtrace::SymbolName;
using vrel_test::show;

Slice<u8> raw(const std::string& s) { return Slice<u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
// (Literals are viewed where they are, so that a view may outlive the statement.)
template <size_t N>
Slice<u8> raw(const char (&s)[N]) {
  return Slice<u8>(reinterpret_cast<const u8*>(s), N - 1);
}

[[gnu::noinline]] int target_function(int x) {
  asm volatile("" ::: "memory");
  return x * 7 + 3;
}

TEST(Resolve, AddressInsideAFunctionOfThisProgram) {
  // An address a few bytes into the function, given as a return address would be.
  const vrel::u64 at = reinterpret_cast<vrel::u64>(&target_function) + 2;
  std::vector<std::string> names;
  bool frame = false, has_file = false;
  void* addr = nullptr;
  vrel::backtrace::resolve(reinterpret_cast<void*>(at + 1), [&](const Symbol& s) {
    vrel::Option<SymbolName> n = s.name();
    names.push_back(n ? show<"{}">(*n) : "");
    frame = s.kind() == Symbol::Kind::Frame;
    has_file = s.filename_raw().is_some() && s.lineno().is_some();
    addr = s.addr() ? *s.addr() : nullptr;
  });
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "(anonymous namespace)::target_function(int)");
  EXPECT_TRUE(frame);
  EXPECT_TRUE(has_file);
  // The reported address is the adjusted one.
  EXPECT_EQ(addr, reinterpret_cast<void*>(at));
}

TEST(Resolve, AddressZeroReportsNothing) {
  int calls = 0;
  vrel::backtrace::resolve(nullptr, [&](const Symbol&) { ++calls; });
  vrel::backtrace::resolve(reinterpret_cast<void*>(1), [&](const Symbol&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(Resolve, UnsynchronizedUnderTheCallersLock) {
  int calls = 0;
  {
    vrel::backtrace::LockGuard g = vrel::backtrace::lock();
    vrel::backtrace::resolve_unsynchronized(reinterpret_cast<void*>(reinterpret_cast<vrel::u64>(&target_function) + 1),
                                            [&](const Symbol&) { ++calls; });
  }
  EXPECT_EQ(calls, 1);
}

TEST(Symbol, DebugShowsOnlyWhatIsKnown) {
  const std::string name = "_ZN3foo3barEv", file = "/src/foo.cpp", plain = "plain_c";
  const Symbol frame(Symbol::Kind::Frame, reinterpret_cast<void*>(0x1234), raw(name), raw(file), 42, 7);
  EXPECT_EQ(show<"{:?}">(frame), "Symbol { name: foo::bar(), addr: 0x1234, lineno: 42 }");
  EXPECT_EQ(frame.colno(), vrel::Option<vrel::u32>(7u));
  const Symbol table(Symbol::Kind::Symtab, reinterpret_cast<void*>(0x1234), raw(plain), vrel::None, 0, 0);
  EXPECT_EQ(show<"{:?}">(table), "Symbol { name: \"plain_c\" }");
  EXPECT_TRUE(table.addr().is_none());
  EXPECT_TRUE(table.lineno().is_none());
  EXPECT_TRUE(table.colno().is_none());
  const Symbol bare(Symbol::Kind::Frame, reinterpret_cast<void*>(0x10), vrel::None, vrel::None, 0, 0);
  EXPECT_EQ(show<"{:?}">(bare), "Symbol { addr: 0x10 }");
}

TEST(SymbolName, Renderings) {
  const struct {
    std::string raw;
    const char* display;
    const char* alternate;
    const char* debug;
  } cases[] = {
      {"_ZN3foo3barEv", "foo::bar()", "foo::bar()", "foo::bar()"},
      // Mach-O symbol tables put one more underscore in front.
      {"__ZN3foo3barEv", "foo::bar()", "foo::bar()", "foo::bar()"},
      // A name of this language's own mangling carries a hash, which the alternate form leaves out.
      {"_ZN4core3fmt5write17h0123456789abcdefE", "core::fmt::write::h0123456789abcdef", "core::fmt::write",
       "core::fmt::write::h0123456789abcdef"},
      // Not a hash: too short, not hexadecimal.
      {"_ZN4core3fmt5write16h0123456789abcdeE", "core::fmt::write::h0123456789abcde",
       "core::fmt::write::h0123456789abcde", "core::fmt::write::h0123456789abcde"},
      // Plain names stay as they are (a bare "f" is not the type "float").
      {"f", "f", "f", "\"f\""},
      {"main", "main", "main", "\"main\""},
      {"_Zgarbage", "_Zgarbage", "_Zgarbage", "\"_Zgarbage\""},
      // Bytes that are not text: each broken sequence as U+FFFD.
      {"a\xff" "b", "a\xef\xbf\xbd" "b", "a\xef\xbf\xbd" "b", "\"a\"\"\xef\xbf\xbd\"\"b\""},
      {"tab\tname", "tab\tname", "tab\tname", "\"tab\\tname\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    const SymbolName n(raw(c.raw));
    EXPECT_EQ(show<"{}">(n), c.display);
    EXPECT_EQ(show<"{:#}">(n), c.alternate);
    EXPECT_EQ(show<"{:?}">(n), c.debug);
    EXPECT_EQ(vrel_test::str(n.as_bytes()), c.raw);
  }
  EXPECT_EQ(SymbolName(raw("_ZN3foo3barEv")).as_str(), vrel::Option<vrel::Str>(vrel::Str("foo::bar()")));
  EXPECT_EQ(SymbolName(raw("plain")).as_str(), vrel::Option<vrel::Str>(vrel::Str("plain")));
  EXPECT_TRUE(SymbolName(raw("\xff")).as_str().is_none());
}

TEST(Demangle, OnlyCxxManglingAndOnlyText) {
  EXPECT_TRUE(vrel::backtrace::backtrace_internal::demangle(raw("_ZN3foo3barEv")).is_some());
  EXPECT_TRUE(vrel::backtrace::backtrace_internal::demangle(raw("i")).is_none());
  EXPECT_TRUE(vrel::backtrace::backtrace_internal::demangle(raw("_Z")).is_none());
  EXPECT_TRUE(vrel::backtrace::backtrace_internal::demangle(raw(std::string("_ZN3f\0o3barEv", 13))).is_none());
  EXPECT_TRUE(vrel::backtrace::backtrace_internal::demangle(raw("_ZN3\xc3\x28oo3barEv")).is_none());
}

}  // namespace
