// What reaches the global entry points: this program defines them itself (forwarding to the
// system allocator's own entry points) and counts every call, including those made from inside
// the library. Prints one line per failed check; exits 0 when all hold.
#include "vrel/alloc/alloc.h"
#include "vrel/alloc/boxed.h"
#include "vrel/alloc/fmt.h"
#include "vrel/alloc/str.h"
#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
// One recorded call. For 'r', size is the old size; the other kinds store 0 in new_size, and since
// equality compares all four fields, expected lists must write that 0 too.
struct Call {
  char kind;  // a alloc, z zeroed, d dealloc, r realloc
  vrel::usize size, align, new_size;
  bool operator==(const Call& o) const {
    return kind == o.kind && size == o.size && align == o.align && new_size == o.new_size;
  }
};
// A fixed array, so recording a call needs no allocation of its own.
Call LOG[256];
int NLOG = 0;
// Once 256 calls are logged, further ones are dropped, which keeps NLOG a valid count for LOG; the
// entry points still forward those calls.
void note(Call c) {
  if (NLOG < 256) LOG[NLOG++] = c;
}
int FAILURES = 0;

std::string show(const Call* c, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    char buf[96];
    // The parenthesis stays open for 'r' so the new size can follow: {'r', 8, 1, 16} prints as
    // r(8,1->16).
    snprintf(buf, sizeof buf, "%s%c(%zu,%zu%s", i ? " " : "", c[i].kind, c[i].size, c[i].align,
             c[i].kind == 'r' ? "" : ")");
    s += buf;
    if (c[i].kind == 'r') s += "->" + std::to_string(c[i].new_size) + ")";
  }
  return s;
}

// Runs `f` and compares the calls it made with `want`.
template <class F>
void expect_calls(const char* what, F&& f, std::vector<Call> want) {
  NLOG = 0;
  f();
  // Taken after f has returned, so the releases made by the destructors of its locals are part of
  // the list.
  std::vector<Call> got(LOG, LOG + NLOG);
  if (got != want) {
    ++FAILURES;
    printf("%s: got [%s], want [%s]\n", what, show(got.data(), NLOG).c_str(),
           show(want.data(), static_cast<int>(want.size())).c_str());
  }
}
}  // namespace

extern "C" {
// Each entry point logs before it forwards, so a request that the system allocator fails is
// recorded as well.
void* __vrel_alloc(vrel::usize size, vrel::usize align) noexcept {
  note({'a', size, align, 0});
  return __vrel_system_alloc(size, align);
}
void* __vrel_alloc_zeroed(vrel::usize size, vrel::usize align) noexcept {
  note({'z', size, align, 0});
  return __vrel_system_alloc_zeroed(size, align);
}
void __vrel_dealloc(void* p, vrel::usize size, vrel::usize align) noexcept {
  note({'d', size, align, 0});
  __vrel_system_dealloc(p, size, align);
}
void* __vrel_realloc(void* p, vrel::usize old_size, vrel::usize align, vrel::usize new_size) noexcept {
  note({'r', old_size, align, new_size});
  return __vrel_system_realloc(p, old_size, align, new_size);
}
}

int main() {
  using namespace vrel;
  // Shrinking or reserving nothing on a Vec without a block must not reach the allocator.
  expect_calls("empty vec", [] { Vec<u64> v; v.shrink_to_fit(); (void)v.try_reserve_exact(0); }, {});
  expect_calls("byte pushes",
               [] {
                 Vec<u8> v;
                 for (u8 i = 0; i < 9; ++i) v.push(i);  // 8 bytes, then grown in place to 16
               },
               {{'a', 8, 1, 0}, {'r', 8, 1, 16}, {'d', 16, 1, 0}});
  // The first block holds four u64 values (32 bytes), whereas the byte Vec above starts with
  // eight.
  expect_calls("wide push", [] { Vec<u64> v; v.push(1); }, {{'a', 32, 8, 0}, {'d', 32, 8, 0}});
  // An all-zero element takes the zeroed entry point; the value 1 in the next check needs a plain
  // block of the same 800 bytes.
  expect_calls("zero elements", [] { (void)Vec<u64>::from_elem(0, 100); }, {{'z', 800, 8, 0}, {'d', 800, 8, 0}});
  expect_calls("non-zero elements", [] { (void)Vec<u64>::from_elem(1, 100); }, {{'a', 800, 8, 0}, {'d', 800, 8, 0}});
  // With length 0 the block is released, not reallocated to size 0, and the destructor must not
  // release it again.
  expect_calls("shrink to nothing",
               [] {
                 Vec<u32> v = Vec<u32>::with_capacity(3);
                 v.shrink_to_fit();
               },
               {{'a', 12, 4, 0}, {'d', 12, 4, 0}});
  // After shrinking from 12 to 4 bytes, the release must pass the new size.
  expect_calls("shrink", [] { Vec<u32> v = Vec<u32>::with_capacity(3); v.push(1); v.shrink_to_fit(); },
               {{'a', 12, 4, 0}, {'r', 12, 4, 4}, {'d', 4, 4, 0}});
  expect_calls("repeat", [] { (void)str::repeat("ab", 5); }, {{'a', 10, 1, 0}, {'d', 10, 1, 0}});
  expect_calls("empty into boxed text", [] { (void)String::with_capacity(10).into_boxed_str(); },
               {{'a', 10, 1, 0}, {'d', 10, 1, 0}});
  expect_calls("boxed text round trip",
               [] {
                 String s = String::with_capacity(10);
                 s.push_str("abc");
                 BoxStr b = std::move(s).into_boxed_str();
                 // Takes over the 3-byte block: no further allocation is expected, and a single
                 // release.
                 String back = String::from(std::move(b));
               },
               {{'a', 10, 1, 0}, {'r', 10, 1, 3}, {'d', 3, 1, 0}});
  // The copy's block is sized by the 5 bytes of text.
  expect_calls("clone is exact", [] { String s = String::from("hello"); String c = s; },
               {{'a', 5, 1, 0}, {'a', 5, 1, 0}, {'d', 5, 1, 0}, {'d', 5, 1, 0}});
  expect_calls("box", [] { (void)Box<u64>::make(1); }, {{'a', 8, 8, 0}, {'d', 8, 8, 0}});
  expect_calls("interface box of size 0",
               [] {
                 static const AnyTable zero = {[](void*) {}, 0, 4, [](const void*) { return TypeId{0}; }};
                 // The table gives size 0, so dropping the box must not hand the address 4 to the
                 // deallocator.
                 BoxAny b = BoxAny::from_raw(reinterpret_cast<void*>(4), &zero);
               },
               {});
  expect_calls("interface box released with the table's layout",
               [] {
                 static const AnyTable wide = {[](void*) {}, 24, 8, [](const void*) { return TypeId{0}; }};
                 // Calls the system entry point directly, so this allocation is not logged and
                 // only the release shows.
                 BoxAny b = BoxAny::from_raw(__vrel_system_alloc(24, 8), &wide);
               },
               {{'d', 24, 8, 0}});
  expect_calls("global front, size 0",
               [] {
                 auto l0 = alloc::Layout::from_size_align_unchecked(0, 8);
                 u8* p = alloc::Global::allocate(l0).unwrap();
                 if (p != reinterpret_cast<u8*>(8)) ++FAILURES, puts("dangling pointer is not the alignment");
                 // Growing from size 0 has no old block to resize, so it is expected as an 'a' of
                 // 16 bytes, not an 'r'.
                 u8* q = alloc::Global::grow(p, l0, alloc::Layout::from_size_align_unchecked(16, 8)).unwrap();
                 alloc::Global::deallocate(q, alloc::Layout::from_size_align_unchecked(16, 8));
                 // p never named a block, so releasing it with the zero-size layout logs nothing.
                 alloc::Global::deallocate(p, l0);
               },
               {{'a', 16, 8, 0}, {'d', 16, 8, 0}});
  expect_calls("format", [] { (void)format<"{}, {}!">(Str("hello"), Str("world")); },
               // hint 0 (an empty first piece, 3 bytes of text): 8 for "hello, ", 16 for "world".
               {{'a', 8, 1, 0}, {'r', 8, 1, 16}, {'d', 16, 1, 0}});
  if (FAILURES == 0) puts("all calls as expected");
  return FAILURES == 0 ? 0 : 1;
}
