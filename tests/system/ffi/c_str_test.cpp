// NUL-terminated strings: construction and its errors, views, conversions, ordering, texts.
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/front.h"
#include "vrel/system/ffi/c_str.h"
#include "vrel/system/io/error.h"
#include "tests/support/panic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vrel;

namespace {

std::string str(Str s) { return std::string(s.data(), s.len()); }
template <class T>
std::string shown(const T& v) {
  return str(format<"{}">(v));
}
template <class T>
std::string debug(const T& v) {
  return str(format<"{:?}">(v));
}
// The length is passed separately because the data may contain NULs, where a strlen-based copy
// would stop early.
Vec<u8> bytes(const char* s, usize n) { return Vec<u8>::from_slice(Slice<u8>(reinterpret_cast<const u8*>(s), n)); }

TEST(CString, NewAppendsTheOnlyNul) {
  CString c = CString::new_(Str("abc")).unwrap();
  EXPECT_EQ(c.as_bytes_with_nul().len(), 4u);
  EXPECT_STREQ(c.as_ptr(), "abc");
  EXPECT_EQ(c.as_bytes(), Str("abc").as_bytes());
  EXPECT_EQ(CString().as_bytes_with_nul().len(), 1u);  // the single NUL

  // An interior NUL: refused with its position, the bytes handed back whole.
  Result<CString, NulError> bad = CString::new_(bytes("ab\0c", 4));
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(bad.unwrap_err_unchecked().nul_position(), 2u);
  EXPECT_EQ(shown(bad.unwrap_err_unchecked()), "nul byte found in provided data at position: 2");
  EXPECT_EQ(debug(bad.unwrap_err_unchecked()), "NulError(2, [97, 98, 0, 99])");
  // `unwrap_err` on the moved result consumes it, so the checks that only look at the error have
  // to come first.
  EXPECT_EQ(std::move(bad).unwrap_err().into_vec().len(), 4u);

  // The I/O form drops the position and the bytes and keeps a fixed text.
  io::Error e = CString::new_(bytes("\0", 1)).unwrap_err().into_io_error();
  EXPECT_EQ(e.kind(), io::ErrorKind::InvalidInput);
  EXPECT_EQ(shown(e), "data provided contains a nul byte");
}

TEST(CString, FromVecWithNul) {
  // `len` counts only the bytes handed over, not the terminator the compiler adds to a literal. So
  // "ab" with 2 has no NUL at all, and "ab\0" with 3 ends in one. In "a\0b\0" the final NUL is
  // fine and the one at index 1 is reported.
  struct Case {
    const char* data;
    usize len;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"ab\0", 3, nullptr},
      {"ab", 2, "data provided is not nul terminated"},
      {"a\0b\0", 4, "data provided contains an interior nul byte at pos 1"},
      {"", 0, "data provided is not nul terminated"},
  };
  for (const Case& c : cases) {
    auto r = CString::from_vec_with_nul(bytes(c.data, c.len));
    SCOPED_TRACE(std::string(c.data, c.len));
    if (c.error == nullptr) {
      ASSERT_TRUE(r.is_ok());
      EXPECT_EQ(r.unwrap_unchecked().as_bytes_with_nul().len(), c.len);
    } else {
      ASSERT_TRUE(r.is_err());
      EXPECT_EQ(shown(r.unwrap_err_unchecked()), c.error);
      EXPECT_EQ(r.unwrap_err_unchecked().as_bytes().len(), c.len);  // handed back
    }
  }
  // These bytes break both rules, having a NUL inside and none at the end. The interior one is
  // what gets reported.
  EXPECT_EQ(debug(CString::from_vec_with_nul(bytes("a\0b", 3)).unwrap_err()),
            "FromVecWithNulError { error_kind: InteriorNul(1), bytes: [97, 0, 98] }");
}

TEST(CStr, FromBytesWithNul) {
  EXPECT_TRUE(CStr::from_bytes_with_nul(Slice<u8>(reinterpret_cast<const u8*>("ok\0"), 3)).is_ok());
  auto none = CStr::from_bytes_with_nul(Slice<u8>(reinterpret_cast<const u8*>("no"), 2));
  EXPECT_EQ(shown(none.unwrap_err()), "data provided is not nul terminated");
  auto inner = CStr::from_bytes_with_nul(Slice<u8>(reinterpret_cast<const u8*>("a\0b\0"), 4));
  EXPECT_EQ(shown(inner.unwrap_err()), "data provided contains an interior nul byte at byte pos 1");
  EXPECT_EQ(debug(inner.unwrap_err()), "FromBytesWithNulError { kind: InteriorNul(1) }");
  EXPECT_EQ(debug(none.unwrap_err()), "FromBytesWithNulError { kind: NotNulTerminated }");
}

TEST(CStr, ViewsOrderingAndIndexing) {
  CStr v = CStr::from_ptr("hello");
  EXPECT_EQ(v.to_bytes().len(), 5u);
  EXPECT_EQ(str(v.to_str().unwrap()), "hello");
  EXPECT_EQ(CStr().to_bytes().len(), 0u);
  // Dropping leading bytes keeps the terminator, so the result is still a C string. The bound
  // counts the NUL: "hello" has 6 bytes, indexes 0 to 5 are accepted and 6 panics.
  EXPECT_EQ(str(v.from_index(3).to_str().unwrap()), "lo");
  EXPECT_EQ(v.from_index(5).to_bytes().len(), 0u);  // the NUL alone
  VREL_EXPECT_PANIC_CAUGHT((void)v.from_index(6), "index out of bounds: the len is 6 but the index is 6");

  EXPECT_TRUE(CStr::from_ptr("ab") < CStr::from_ptr("abc"));  // a prefix first
  EXPECT_TRUE(CStr::from_ptr("ab") < CStr::from_ptr("b"));
  EXPECT_TRUE(CStr::from_ptr("\xff") > CStr::from_ptr("a"));  // unsigned bytes
  EXPECT_EQ(CStr::from_ptr("x"), CString::new_(Str("x")).unwrap().as_c_str());

  EXPECT_EQ(debug(CStr::from_ptr("a\"\t\xff")), "\"a\\\"\\t\\xff\"");
  // The invalid byte becomes U+FFFD, which takes the three bytes EF BF BD in UTF-8.
  EXPECT_EQ(str(CStr::from_ptr("a\xff").to_string_lossy().as_str()), "a\xEF\xBF\xBD");
}

TEST(CString, IntoConversions) {
  EXPECT_EQ(str(CString::new_(Str("text")).unwrap().into_string().unwrap().as_str()), "text");
  // Construction succeeds because a C string may hold any bytes except NUL; the encoding is
  // checked only on conversion to text. Here "a" is valid, so the valid prefix is 1 byte long.
  auto bad = CString::new_(bytes("a\xff", 2)).unwrap().into_string();
  ASSERT_TRUE(bad.is_err());
  EXPECT_EQ(shown(bad.unwrap_err_unchecked()), "C string contained non-utf8 bytes");
  EXPECT_EQ(bad.unwrap_err_unchecked().utf8_error().valid_up_to(), 1u);
  // The UTF-8 error is also the error's source.
  EXPECT_EQ(shown(*bad.unwrap_err_unchecked().source()), "invalid utf-8 sequence of 1 bytes from index 1");
  EXPECT_EQ(std::move(bad).unwrap_err().into_cstring().as_bytes().len(), 2u);  // given back

  EXPECT_EQ(CString::new_(Str("ab")).unwrap().into_bytes().len(), 2u);
  EXPECT_EQ(CString::new_(Str("ab")).unwrap().into_bytes_with_nul().len(), 3u);
  // `into_raw` gives up ownership, so the block has to return through `from_raw` to be released.
  // Only the pointer travels, which means the length must be found again from the NUL.
  char* raw = CString::new_(Str("raw")).unwrap().into_raw();
  EXPECT_STREQ(raw, "raw");
  CString back = CString::from_raw(raw);
  EXPECT_EQ(back.as_bytes().len(), 3u);
  CString copy = back;
  EXPECT_EQ(copy, back);
  // The copy has its own block, so equal contents sit at different addresses and the two owners
  // can be destroyed independently.
  EXPECT_NE(copy.as_ptr(), back.as_ptr());
}

TEST(CString, BoxedAndLiteral) {
  // The box takes the owner's block as it is: bytes and NUL, no spare capacity.
  CString c = CString::new_(Str("box")).unwrap();
  // Taken before the move, since `c` no longer owns the block afterwards. The same address is
  // expected in the box and again after the way back, which shows that neither conversion
  // reallocates.
  const char* block = c.as_ptr();
  BoxCStr b = std::move(c).into_boxed_c_str();
  EXPECT_EQ(b.as_ptr(), block);
  EXPECT_EQ(debug(b), "\"box\"");
  EXPECT_EQ(b.as_c_str().to_bytes_with_nul().len(), 4u);
  CString again = std::move(b).into_c_string();
  EXPECT_EQ(again.as_ptr(), block);
  EXPECT_EQ(BoxCStr().as_c_str().to_bytes_with_nul().len(), 1u);  // the single NUL
  EXPECT_EQ(BoxCStr::from(CStr::from_ptr("v")).as_c_str(), CStr::from_ptr("v"));

  // A literal is checked while compiling (one with an interior NUL does not compile: see
  // tests/compile_fail/c_str_literal_nul.cpp).
  static constexpr CStr lit = CStr::from_literal("/dev/null");
  // Nine characters and the NUL.
  EXPECT_EQ(lit.to_bytes_with_nul().len(), 10u);
  EXPECT_STREQ(lit.as_ptr(), "/dev/null");
}

}  // namespace
