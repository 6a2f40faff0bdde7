// The searchers against a naive search. The input is turned into valid UTF-8 over a small
// alphabet (so that matches and periodic needles are common): a needle, then a haystack.
#include "vrel/core/slice/memchr.h"
#include "vrel/core/str/ops.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

using Ranges = std::vector<std::pair<size_t, size_t>>;

// Matches don't overlap: the scan resumes at the end of each hit, so "aa" in "aaa" gives only
// 0..2. The condition adds instead of subtracting, so a needle longer than the haystack gives no
// ranges and nothing wraps.
Ranges naive_fw(const std::string& h, const std::string& n) {
  Ranges out;
  for (size_t p = 0; p + n.size() <= h.size();) {
    if (h.compare(p, n.size(), n) == 0) {
      out.emplace_back(p, p + n.size());
      p += n.size() ? n.size() : 1;
    } else {
      ++p;
    }
  }
  return out;
}
// Scans from the right end, so its ranges need not be the forward ones reversed: "aa" in "aaa"
// gives 1..3 here. An empty needle must be excluded, because `e >= 0` holds for every unsigned `e`
// and the loop would not end.
Ranges naive_bw(const std::string& h, const std::string& n) {
  Ranges out;
  for (size_t e = h.size(); e >= n.size() && !n.empty();) {
    if (h.compare(e - n.size(), n.size(), n) == 0) {
      out.emplace_back(e - n.size(), e);
      e -= n.size();
    } else {
      --e;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vrel;
  using namespace vrel::str::pattern;
  if (size < 2) return 0;
  // Units are one to four bytes long. Two of them, C3 A9 and C2 A9, end in the same byte, so a
  // match on the last byte alone proves nothing.
  static const char* const UNITS[8] = {"a", "b", "c", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xC2\xA9", "a"};
  const size_t needle_units = data[0] % 24;
  std::string n, h;
  // With a first byte of 2, bytes 1 and 2 build the needle and the rest the haystack. Either
  // string may end up empty.
  for (size_t i = 1; i < size; ++i) (i <= needle_units ? n : h) += UNITS[data[i] & 7];
  const Str hs = Str::from_raw_parts(h.data(), h.size());
  const Str ns = Str::from_raw_parts(n.data(), n.size());

  if (!n.empty()) {
    const Ranges want = naive_fw(h, n);
    Ranges got;
    StrSearcher s(hs, ns);
    while (Option<MatchRange> m = s.next_match()) got.emplace_back(m->start, m->end);
    check(got == want);
    Ranges back;
    StrSearcher b(hs, ns);
    while (Option<MatchRange> m = b.next_match_back()) back.emplace_back(m->start, m->end);
    check(back == naive_bw(h, n));
    // Steps cover the haystack without gaps, on boundaries, with the same matches.
    StrSearcher st(hs, ns);
    size_t at = 0;
    Ranges stepped;
    for (SearchStep x = st.next(); !x.is_done(); x = st.next()) {
      // Each step must start where the previous one ended.
      check(x.start() == at && x.end() >= at && hs.is_char_boundary(x.end()));
      at = x.end();
      if (x.is_match()) stepped.emplace_back(x.start(), x.end());
    }
    check(at == h.size() && stepped == want);
    check(hs.contains(ns) == !want.empty());
    check(hs.find(ns) == (want.empty() ? Option<usize>() : Option<usize>(want.front().first)));
  } else {
    // The empty needle: one match per boundary.
    size_t boundaries = 0;
    for (size_t i = 0; i <= h.size(); ++i) boundaries += hs.is_char_boundary(i);
    size_t count = 0;
    StrSearcher s(hs, ns);
    while (s.next_match()) ++count;
    check(count == boundaries);
  }

  // The first character of the needle as a character pattern, both ways, and split pieces.
  if (!n.empty()) {
    const char32_t c = *ns.chars().next();
    Ranges got, back;
    CharSearcher s(hs, c);
    while (Option<MatchRange> m = s.next_match()) got.emplace_back(m->start, m->end);
    CharSearcher b(hs, c);
    while (Option<MatchRange> m = b.next_match_back()) back.emplace_back(m->start, m->end);
    const std::string enc(ns.data(), str::len_utf8(c));
    // A byte search can stand in for a character search because no UTF-8 encoding occurs inside
    // another character.
    check(got == naive_fw(h, enc));
    check(back == naive_bw(h, enc));
    std::string joined;
    size_t pieces = 0;
    for (Str piece : hs.split(c)) {
      // The separator goes before every piece but the first. Splitting "aba" on "a" gives "", "b",
      // "": two matches, three pieces.
      if (pieces++) joined += enc;
      joined.append(piece.data(), piece.len());
    }
    check(joined == h && pieces == got.size() + 1);
  }

  // Byte search on the raw input.
  const Slice<u8> raw(data, size);
  // Taken from the input itself, so `first` and `last` are always found.
  const u8 x = data[size - 1];
  size_t first = size, last = size;
  for (size_t i = 0; i < size; ++i)
    if (data[i] == x) {
      if (first == size) first = i;
      last = i;
    }
  check(slice::memchr(x, raw) == Option<usize>(first));
  check(slice::memrchr(x, raw) == Option<usize>(last));
  // Without both end bytes `x` may be absent; `size` is at least 2, so the length cannot wrap.
  const Slice<u8> inner(data + 1, size - 2);
  const Option<usize> f = slice::memchr(x, inner);
  check(f.is_none() || (inner.data()[*f] == x && (*f == 0 || slice::memchr(x, Slice<u8>(data + 1, *f)).is_none())));
  return 0;
}
