/*
 * Exercises an owned UTF-8 string, its boxed form and a borrowed-or-owned text by comparing
 * contents, exact capacities, block addresses and panic messages. Positions and lengths count
 * bytes, so the non-ASCII letters are there to make byte offsets and character counts differ. The
 * checks within a test share one string and depend on the edits before them, so changing an early
 * literal shifts the later offsets.
 */
#include "tests/support/panic.h"
#include "tests/support/sink.h"
#include "vrel/alloc/borrow/cow.h"
#include "vrel/alloc/str.h"
#include "vrel/alloc/string.h"

#include "vrel/vrel.h"

#include <gtest/gtest.h>

#include <string>

using namespace vrel;


namespace {


TEST(String, AppendsAndCharacters) {
  String s;
  EXPECT_EQ(s.capacity(), 0u);
  s.push(U'a');
  EXPECT_EQ(s.capacity(), 8u);
  s.push_str("bc");
  s.push(U'é');      // 2 bytes
  s.push(U'€');      // 3 bytes
  s.push(U'\U0001F600');  // 4 bytes
  EXPECT_EQ(vrel_test::str(s), "abcé€\U0001F600");
  // 3 ASCII bytes plus 2, 3 and 4 bytes make 12, though only six characters were added.
  EXPECT_EQ(s.len(), 12u);
  EXPECT_EQ(*s.pop(), U'\U0001F600');
  EXPECT_EQ(*s.pop(), U'€');
  // The two pops leave "abcé", where the two-byte é starts at byte 3.
  EXPECT_EQ(s.remove(3), U'é');
  EXPECT_EQ(s.remove(0), U'a');
  EXPECT_EQ(vrel_test::str(s), "bc");
  s += "d";
  s += U'ß';
  EXPECT_TRUE(s == Str("bcdß"));
  EXPECT_TRUE(s > Str("bcd"));
  EXPECT_TRUE(String::from("a") < String::from("b"));
  EXPECT_TRUE(Str("bcdß") == s);
  EXPECT_TRUE(s != Str("bcd"));
  EXPECT_TRUE(s == String::from("bcdß"));
  // Width counts characters: "bcdß" is 4 characters in 5 bytes, so a width of 6 adds two spaces.
  EXPECT_EQ(vrel_test::show<"[{:>6}] {:?}">(s, s), "[  bcdß] \"bcdß\"");
}

TEST(String, InsertAndBoundaries) {
  String s = String::from("héllo");
  s.insert(0, U'¡');
  s.insert_str(s.len(), " wörld");
  s.insert_str(3, "-");
  EXPECT_EQ(vrel_test::str(s), "¡h-éllo wörld");
  // The text is now 16 bytes with é in bytes 4 and 5, so offset 5 falls inside a character. The
  // rejected calls must leave the string as it was, because the later checks reuse it.
  VREL_EXPECT_PANIC(s.insert(5, U'x'), "assertion failed: self.is_char_boundary(idx)");
  VREL_EXPECT_PANIC(s.truncate(5), "assertion failed: self.is_char_boundary(new_len)");
  VREL_EXPECT_PANIC((void)s.split_off(5), "assertion failed: self.is_char_boundary(at)");
  VREL_EXPECT_PANIC((void)s.drain(Range{0, 1}), "assertion failed: self.is_char_boundary(end)");
  VREL_EXPECT_PANIC((void)s.drain(RangeFrom{1}), "assertion failed: self.is_char_boundary(start)");
  // Past the end, the range check reports the byte length instead of a character boundary.
  VREL_EXPECT_PANIC((void)s.drain(Range{0, 99}), "range end index 99 out of range for slice of length 16");
  s.truncate(99);  // not shorter: nothing happens
  s.truncate(6);
  EXPECT_EQ(vrel_test::str(s), "¡h-é");
  String tail = s.split_off(4);
  EXPECT_EQ(vrel_test::str(tail), "é");
  // Inserting a part of the string into itself.
  String t = String::from("abc");
  // The source is the string's own buffer, and opening the gap at byte 1 cuts through it: "a" +
  // "abc" + "bc". Growth may also replace the block while the source still refers to it.
  t.insert_str(1, t.as_str());
  EXPECT_EQ(vrel_test::str(t), "aabcbc");
  t.push_str(t.as_str());
  EXPECT_EQ(vrel_test::str(t), "aabcbcaabcbc");
}

TEST(String, Drain) {
  String s = String::from("αβγδ-end");
  {
    auto d = s.drain(Range{2, 8});  // "βγδ"
    EXPECT_EQ(vrel_test::str(d.as_str()), "βγδ");
    auto h = d.size_hint();
    // A character takes 1 to 4 bytes, so 6 remaining bytes hold between 2 and 6 characters.
    EXPECT_EQ(h.lower, 2u);  // (6 + 3) / 4
    EXPECT_EQ(*h.upper, 6u);
    EXPECT_EQ(*d.next(), U'β');
    EXPECT_EQ(*d.next_back(), U'δ');
    EXPECT_EQ(vrel_test::show<"{:?}">(d), "Drain(\"γ\")");
  }
  // γ was never read, yet the whole range is gone: ending the drain removes it and closes the gap.
  EXPECT_EQ(vrel_test::str(s), "α-end");
  { auto d = s.drain(RangeFrom{2}); }  // up to the end: nothing moves
  EXPECT_EQ(vrel_test::str(s), "α");
  String t = String::from("abc");
  { auto d = t.drain(RangeFull{}); EXPECT_EQ(*d.next(), U'a'); }
  EXPECT_TRUE(t.is_empty());
}

TEST(String, ClonesAndConversions) {
  String s = String::with_capacity(50);
  s.push_str("hello");
  String c = s.clone();
  EXPECT_EQ(c.capacity(), 5u);
  String d = String::with_capacity(20);
  // Kept to prove that both copies below write into the existing 20-byte block instead of
  // allocating.
  const u8* block = d.as_ptr();
  d.clone_from(s);
  EXPECT_EQ(d.as_ptr(), block);
  EXPECT_EQ(vrel_test::str(d), "hello");
  str::clone_into("hi", d);
  EXPECT_EQ(vrel_test::str(d), "hi");
  EXPECT_EQ(d.as_ptr(), block);

  String empty = String::with_capacity(10);
  BoxStr b0 = std::move(empty).into_boxed_str();
  // An empty boxed text owns no block; its pointer is the non-null address 1, the alignment of a
  // byte.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b0.as_ptr()), 1u);
  BoxStr b = std::move(s).into_boxed_str();
  EXPECT_EQ(vrel_test::str(b.as_str()), "hello");
  String back = String::from(std::move(b));
  EXPECT_EQ(back.capacity(), 5u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(BoxStr().as_ptr()), 1u);
  BoxStr text = BoxStr::from("boxed");
  BoxStr copy = text;  // an exact-size copy
  EXPECT_NE(copy.as_ptr(), text.as_ptr());
  EXPECT_TRUE(copy == Str("boxed"));
  EXPECT_EQ(vrel_test::show<"{:>6}|{:?}">(copy, copy), " boxed|\"boxed\"");

  auto raw = String::from("xyz").into_raw_parts();
  EXPECT_EQ(raw.len, 3u);
  EXPECT_EQ(raw.cap, 3u);
  // The raw parts carry ownership of the block, so they have to be handed back exactly once, with
  // the capacity they came with.
  String again = String::from_raw_parts(raw.ptr, raw.len, raw.cap);
  Vec<u8> bytes = std::move(again).into_bytes();
  EXPECT_EQ(bytes.len(), 3u);

  EXPECT_EQ(vrel_test::str(into_string(Cow<Str>::borrowed("bor"))), "bor");
}

TEST(String, Repeat) {
  String r = str::repeat("ab", 5);
  EXPECT_EQ(vrel_test::str(r), "ababababab");
  EXPECT_EQ(r.capacity(), 10u);
  EXPECT_EQ(str::repeat("abc", 0).capacity(), 0u);
  EXPECT_EQ(vrel_test::str(str::repeat("é", 3)), "ééé");
  // The count is half the range of usize, so twice that wraps to 0; without the overflow check the
  // block would be far too small.
  VREL_EXPECT_PANIC((void)str::repeat("ab", std::numeric_limits<usize>::max() / 2 + 1), "capacity overflow");
}

TEST(String, Retain) {
  String s = String::from("a-β-c-δ");
  s.retain([](char32_t c) { return c != U'-'; });
  EXPECT_EQ(vrel_test::str(s), "aβcδ");
}

TEST(Cow, AppendRule) {
  Cow<Str> c = Cow<Str>::borrowed("");
  c += "right";
  EXPECT_TRUE(c.is_borrowed());  // an empty left side becomes the right side
  c += "";
  EXPECT_TRUE(c.is_borrowed());
  EXPECT_EQ(vrel_test::str(*c), "right");
  c += "!";
  ASSERT_TRUE(c.is_owned());
  EXPECT_EQ(c.to_mut().capacity(), 6u);  // exactly both lengths
  EXPECT_EQ(vrel_test::str(*c), "right!");

  // Emptiness decides, not ownership: the spare 16 bytes are given up and the borrowed right side
  // takes over.
  Cow<Str> owned_empty = Cow<Str>::owned(String::with_capacity(16));
  owned_empty += Cow<Str>::borrowed("b");
  EXPECT_TRUE(owned_empty.is_borrowed());
  Cow<Str> o = Cow<Str>::owned(String::from("x"));
  o += Cow<Str>::owned(String::from("y"));
  EXPECT_EQ(vrel_test::str(*o), "xy");
  EXPECT_EQ(vrel_test::show<"{} {:?}">(o, o), "xy \"xy\"");

  int a[] = {1, 2};
  Cow<Slice<int>> v = Cow<Slice<int>>::borrowed(Slice<int>(a));
  // Asking for mutable access first copies the two borrowed elements into an owned Vec, which can
  // then grow.
  v.to_mut().push(3);
  EXPECT_TRUE(v.is_owned());
  EXPECT_EQ((*v).len(), 3u);
}

}  // namespace
