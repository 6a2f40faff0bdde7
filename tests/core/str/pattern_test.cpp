// The searchers (character, text, sets, predicates), the split iterators built on them and the
// text operations that use them.
#include "tests/support/sink.h"
#include "vrel/core/str/ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace vrel;
using namespace vrel::str::pattern;
using vrel_test::show;

namespace {

// Matches ASCII digits only. Passing it by name exercises a plain function as a pattern, where
// other tests pass lambdas.
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Takes the length from the string instead of looking for a terminator. Nothing here checks the
// encoding, so callers must pass complete UTF-8 characters.
Str S(const std::string& s) { return Str::from_raw_parts(s.data(), s.size()); }

// Drains the searcher from the front. It is taken by value, so a caller can pass a temporary and a
// named searcher keeps its own state.
template <class Searcher>
std::vector<std::pair<usize, usize>> matches_fw(Searcher s) {
  std::vector<std::pair<usize, usize>> out;
  while (Option<MatchRange> m = s.next_match()) out.emplace_back(m->start, m->end);
  return out;
}
// Drains from the back and keeps the order of discovery, so expected lists read from right to
// left.
template <class Searcher>
std::vector<std::pair<usize, usize>> matches_bw(Searcher s) {
  std::vector<std::pair<usize, usize>> out;
  while (Option<MatchRange> m = s.next_match_back()) out.emplace_back(m->start, m->end);
  return out;
}
// Records single steps, matches and rejects alike, up to the first done.
template <class Searcher>
std::vector<SearchStep> steps(Searcher s) {
  std::vector<SearchStep> out;
  for (SearchStep st = s.next(); !st.is_done(); st = s.next()) out.push_back(st);
  // The loop drops the done step that ended it, so this entry comes from one further call. A
  // searcher that started again after finishing would show up here as a wrong last step.
  out.push_back(s.next());  // stays done
  return out;
}

using Ranges = std::vector<std::pair<usize, usize>>;

TEST(CharSearcher, ContinuationByteIsNoFalseMatch) {
  // 'é' is C3 A9; '©' is C2 A9: the last byte alone must not match.
  const Str h = "\u00a9x\u00e9\u00a9\u00e9";
  // The characters lie at 0..2, 2..3, 3..5, 5..7 and 7..9, so a search that trusted the shared
  // last byte A9 would also report the signs at 0 and 5.
  EXPECT_EQ(matches_fw(CharSearcher(h, U'\u00e9')), (Ranges{{3, 5}, {7, 9}}));
  EXPECT_EQ(matches_bw(CharSearcher(h, U'\u00e9')), (Ranges{{7, 9}, {3, 5}}));
  EXPECT_EQ(matches_fw(CharSearcher(h, U'\u00a9')), (Ranges{{0, 2}, {5, 7}}));
  EXPECT_EQ(matches_fw(CharSearcher("\U0001F600a\U0001F600", U'\U0001F600')), (Ranges{{0, 4}, {5, 9}}));
  // Single steps cover the haystack character by character.
  const auto st = steps(CharSearcher("a\u00e9", U'\u00e9'));
  EXPECT_EQ(st, (std::vector<SearchStep>{SearchStep::reject(0, 1), SearchStep::match(1, 3), SearchStep::done()}));
}

TEST(CharSearcher, StepsAfterAFailedCandidateStayOnBoundaries) {
  // The failed candidate (A9 inside U+2A40, E2 A9 80) leaves the finger inside that character.
  CharSearcher s("\u2a40", U'\u00e9');
  EXPECT_TRUE(s.next_match().is_none());
  CharSearcher t("\u2a40b", U'b');
  // The three-byte character comes first, so the letter is found at byte 3.
  EXPECT_EQ(t.next_match(), Option<MatchRange>(MatchRange{3, 4}));
  CharSearcher u("\u2a40\u00e9", U'\u00e9');
  // Mixed use: a single step after a failed candidate first walks to the next boundary.
  const char* bytes = "\xE2\xA9\x80";
  CharSearcher v(Str::from_raw_parts(bytes, 3), U'\u00e9');
  EXPECT_TRUE(v.next_match().is_none());
  // The failed search has used up the haystack, so stepping afterwards reports done and no reject
  // for the skipped character.
  EXPECT_TRUE(v.next().is_done());
  // The bytes are E2 A9 80 C3 A9: the A9 at byte 1 is a false candidate, and the search must go on
  // to the one at byte 4, whose character starts at 3.
  EXPECT_EQ(matches_fw(u), (Ranges{{3, 5}}));
}

TEST(StrSearcher, NonOverlappingMatches) {
  // The search resumes at the end of a match, so the occurrence at 2..6, which overlaps the first,
  // is not reported.
  EXPECT_EQ(matches_fw(StrSearcher("abababab", "abab")), (Ranges{{0, 4}, {4, 8}}));
  EXPECT_EQ(matches_fw(StrSearcher("aaaaa", "aaa")), (Ranges{{0, 3}}));
  // Backwards the match is 2..5 where forwards it was 0..3: each direction takes the first fit
  // from its own end, and the two bytes left over are too few for another.
  EXPECT_EQ(matches_bw(StrSearcher("aaaaa", "aaa")), (Ranges{{2, 5}}));
  EXPECT_EQ(matches_bw(StrSearcher("abababab", "abab")), (Ranges{{4, 8}, {0, 4}}));
  EXPECT_EQ(matches_fw(StrSearcher("h\u00e9llo h\u00e9", "h\u00e9")), (Ranges{{0, 3}, {7, 10}}));
  // A needle longer than the haystack yields no match in either direction.
  EXPECT_TRUE(matches_fw(StrSearcher("ab", "abc")).empty());
  EXPECT_TRUE(matches_bw(StrSearcher("ab", "abc")).empty());
}

TEST(StrSearcher, ByteSetSkipsWholeNeedleLengths) {
  // No byte of "abc" occurs: each step jumps the needle length.
  const auto st = steps(StrSearcher("xxxxxxxxxxxx", "abc"));
  EXPECT_EQ(st, (std::vector<SearchStep>{SearchStep::reject(0, 3), SearchStep::reject(3, 6), SearchStep::reject(6, 9),
                                         SearchStep::reject(9, 12), SearchStep::done()}));
  // Rejected ranges are widened to character boundaries.
  for (SearchStep s : steps(StrSearcher("\u00e9\u00e9\u00e9\u00e9\u00e9", "xyz")))
    if (!s.is_done()) {
      // Each character here takes two bytes, so the boundaries are the even offsets, while a bare
      // jump of the needle's three bytes would land on 3, inside a character.
      EXPECT_TRUE(s.start() % 2 == 0 && s.end() % 2 == 0) << s.start() << ".." << s.end();
    }
}

TEST(StrSearcher, EmptyNeedleMatchesAtEveryBoundary) {
  const auto st = steps(StrSearcher("a\u00e9b", ""));
  // Matches and rejects alternate: an empty match at a boundary, then a reject across the
  // character up to the next one. Offset 2 lies inside the two-byte character and gets no match,
  // while the end of the text at 4 does.
  EXPECT_EQ(st, (std::vector<SearchStep>{SearchStep::match(0, 0), SearchStep::reject(0, 1), SearchStep::match(1, 1),
                                         SearchStep::reject(1, 3), SearchStep::match(3, 3), SearchStep::reject(3, 4),
                                         SearchStep::match(4, 4), SearchStep::done()}));
  EXPECT_EQ(matches_fw(StrSearcher("abc", "")).size(), 4u);
  EXPECT_EQ(matches_bw(StrSearcher("a\u00e9b", "")), (Ranges{{4, 4}, {3, 3}, {1, 1}, {0, 0}}));
  // The empty text has a single boundary, so it still yields one match.
  EXPECT_EQ(matches_fw(StrSearcher("", "")), (Ranges{{0, 0}}));
  EXPECT_TRUE(Str("abc").contains(""));
  EXPECT_TRUE(Str("").contains(""));
}

TEST(TwoWaySearcher, PeriodModes) {
  const TwoWaySearcher periodic = TwoWaySearcher::create(Str("abab").as_bytes(), 8);
  // The needle repeats every two bytes. Its two memories start at opposite ends, 0 for the forward
  // search and the needle's length 4 for the backward one.
  EXPECT_EQ(periodic.period, 2u);
  EXPECT_EQ(periodic.memory, 0u);
  EXPECT_EQ(periodic.memory_back, 4u);
  const TwoWaySearcher aperiodic = TwoWaySearcher::create(Str("aaaaaaab").as_bytes(), 8);
  // A needle without a short period is marked by this special value in memory, so the field tells
  // the two modes apart.
  EXPECT_EQ(aperiodic.memory, TwoWaySearcher::LONG_PERIOD);
  // The needle is cut before its last byte, into seven times 'a' and the 'b'. No shorter shift
  // maps it onto itself, so the period is its full length, 8.
  EXPECT_EQ(aperiodic.crit_pos, 7u);
  EXPECT_EQ(aperiodic.period, 8u);
  // Both flags start true because each end of the text is itself a boundary, and so the first
  // thing each direction has to report is a match.
  EXPECT_EQ(show<"{:?}">(StrSearcher("ab", "")),
            "StrSearcher { haystack: \"ab\", needle: \"\", searcher: Empty(EmptyNeedle { position: 0, end: 2, "
            "is_match_fw: true, is_match_bw: true }) }");
  EXPECT_EQ(show<"{:?} {:?} {:?}">(SearchStep::match(0, 1), SearchStep::reject(1, 2), SearchStep::done()),
            "Match(0, 1) Reject(1, 2) Done");
}

// Both directions against a naive search over small alphabets, where periodic needles abound.
TEST(StrSearcher, AgreesWithNaiveSearch) {
  // A fixed seed makes every run produce the same cases, so a failure can be repeated.
  std::mt19937 rng(7);
  const char* alphabets[] = {"ab", "abc", "a\u00e9"};
  for (int iter = 0; iter < 4000; ++iter) {
    const std::string alpha = alphabets[iter % 3];
    std::vector<std::string> units;
    // The third alphabet is listed as whole characters, because picking single bytes from it would
    // tear the two-byte one apart and produce invalid text.
    if (iter % 3 == 2) units = {"a", "\u00e9"};
    else for (char c : alpha) units.emplace_back(1, c);
    // Every fourth case is longer, with the needle planted at a random place: needles on both
    // sides of the length that switches the forward search to scanning 16 positions at a time.
    const bool long_case = iter % 4 == 0;
    std::string h, n;
    for (int i = rng() % (long_case ? 200 : 60); i > 0; --i) h += units[rng() % units.size()];
    // The needle has at least one unit, unlike the haystack, which may be empty. The naive loops
    // below need this, as an empty needle would never move them on after a match.
    for (int i = 1 + rng() % (long_case ? 40 : 8); i > 0; --i) n += units[rng() % units.size()];
    // The alphabet goes by iter % 3 and the length by iter % 4, so each alphabet gets its share of
    // long cases.
    if (long_case) {
      // Any offset up to and including the end may be chosen. Moving past continuation bytes keeps
      // the planted needle from splitting a character of the haystack.
      size_t at = rng() % (h.size() + 1);
      while (at < h.size() && (static_cast<unsigned char>(h[at]) & 0xC0) == 0x80) ++at;
      h.insert(at, n);
    }
    // The two directions need separate expectations, since overlapping occurrences resolve
    // differently: in "ababa" the needle "aba" is found at 0..3 forwards but at 2..5 backwards.
    Ranges want_fw, want_bw;
    // Adding on the left side of the comparison avoids subtracting from a haystack shorter than
    // the needle, which would wrap around in an unsigned type.
    for (size_t p = 0; p + n.size() <= h.size();) {
      if (h.compare(p, n.size(), n) == 0) { want_fw.emplace_back(p, p + n.size()); p += n.size(); }
      else ++p;
    }
    // Here e is the end of the candidate. The condition e >= n.size() keeps the start e - n.size()
    // from wrapping and stops the loop once too few bytes are left.
    for (size_t e = h.size(); e >= n.size();) {
      if (h.compare(e - n.size(), n.size(), n) == 0) { want_bw.emplace_back(e - n.size(), e); e -= n.size(); }
      else --e;
    }
    ASSERT_EQ(matches_fw(StrSearcher(S(h), S(n))), want_fw) << h << " / " << n;
    ASSERT_EQ(matches_bw(StrSearcher(S(h), S(n))), want_bw) << h << " / " << n;
    // The stepping form covers the haystack with no gaps and reports the same matches.
    StrSearcher s(S(h), S(n));
    // Holds the end of the previous step. Each step must start exactly there, and the last must
    // end at the haystack's length, so a gap, an overlap or an early stop fails the test.
    usize at = 0;
    Ranges seen;
    for (SearchStep st = s.next(); !st.is_done(); st = s.next()) {
      ASSERT_EQ(st.start(), at);
      at = st.end();
      if (st.is_match()) seen.emplace_back(st.start(), st.end());
    }
    ASSERT_EQ(at, h.size());
    ASSERT_EQ(seen, want_fw);
    // Match steps from both ends, mixed at random: each end reports a prefix of its own
    // direction's matches, the two never overlap, and a needle that cannot overlap itself
    // yields exactly the forward matches between them.
    StrSearcher mixed(S(h), S(n));
    Ranges front, back;
    for (bool front_done = false, back_done = false; !(front_done && back_done);) {
      // Picks an end at random while both are active; once one end has reported none, only the
      // other is asked. The loop finishes when each has reported none itself.
      const bool fw = back_done || (!front_done && rng() % 2 == 0);
      Option<MatchRange> m = fw ? mixed.next_match() : mixed.next_match_back();
      if (m.is_none()) (fw ? front_done : back_done) = true;
      else (fw ? front : back).emplace_back(m->start, m->end);
    }
    // Compares only as many matches as the front yielded, which makes it a prefix test: the back
    // may have taken the remaining ones.
    ASSERT_TRUE(std::equal(front.begin(), front.end(), want_fw.begin())) << h << " / " << n;
    ASSERT_TRUE(std::equal(back.begin(), back.end(), want_bw.begin())) << h << " / " << n;
    if (!front.empty() && !back.empty()) {
      // The front moves right and the back moves left, so the last match from each are the
      // innermost two. If these do not overlap, no earlier pair does.
      ASSERT_LE(front.back().second, back.back().first) << h << " / " << n;
    }
    bool self_overlap = false;
    // A needle can overlap itself when a proper prefix equals the suffix of the same length: "aba"
    // does with k = 1, "ab" does not.
    for (size_t k = 1; k < n.size(); ++k) self_overlap |= n.compare(0, k, n, n.size() - k, k) == 0;
    // With a self-overlapping needle, the end that moves first can claim bytes another match would
    // need, so the combined result depends on the order of calls and is not compared.
    if (!self_overlap) {
      Ranges all = front;
      // The back's matches were collected from right to left; reversing them continues the front's
      // list in ascending order.
      all.insert(all.end(), back.rbegin(), back.rend());
      ASSERT_EQ(all, want_fw) << h << " / " << n;
    }
  }
}

TEST(StrSearcher, EmptyNeedleFromBothEndsMeetsOnce) {
  // Four boundaries in "aéb"... at 0, 1, 3 and 4, each reported by exactly one end.
  for (int pattern = 0; pattern < 16; ++pattern) {
    StrSearcher s("a\u00e9b", "");
    Ranges got;
    for (int k = 0;; ++k) {
      // Bit k % 4 of the pattern chooses the end for call k, so the 16 patterns cover every way of
      // sharing out the four matches. Pattern 5, for instance, alternates, starting at the front.
      const bool fw = (pattern >> (k % 4)) & 1;
      Option<MatchRange> m = fw ? s.next_match() : s.next_match_back();
      if (m.is_none()) {
        // When one end runs dry the other must be dry as well, because they share the remaining
        // range.
        m = fw ? s.next_match_back() : s.next_match();  // the other end is done too
        ASSERT_TRUE(m.is_none());
        break;
      }
      got.emplace_back(m->start, m->end);
    }
    // The order of arrival depends on the pattern, so the ranges are sorted first. A boundary
    // reported twice would stay in the list and fail the comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Ranges{{0, 0}, {1, 1}, {3, 3}, {4, 4}})) << pattern;
  }
}

TEST(Split, PiecesAndTrailingEmpty) {
  auto collect = [](auto it) {
    std::vector<std::string> out;
    for (Str p : it) out.emplace_back(p.data(), p.len());
    return out;
  };
  using V = std::vector<std::string>;
  // The text ends in a separator: split keeps the empty piece after it, while split_terminator
  // drops that piece but no empty ones elsewhere.
  EXPECT_EQ(collect(Str("a,b,").split(U',')), (V{"a", "b", ""}));
  EXPECT_EQ(collect(Str("a,b,").split_terminator(U',')), (V{"a", "b"}));
  EXPECT_EQ(collect(Str(",a,,b").split(U',')), (V{"", "a", "", "b"}));
  // The empty text is one empty piece for split and none at all for split_terminator.
  EXPECT_EQ(collect(Str("").split(U',')), (V{""}));
  EXPECT_EQ(collect(Str("").split_terminator(U',')), (V{}));
  // Four dashes are two separators with an empty piece between them.
  EXPECT_EQ(collect(Str("a--b----c").split("--")), (V{"a", "b", "", "c"}));
  // The empty separator matches at all four boundaries, including both ends of the text, which
  // makes five pieces with an empty one first and last.
  EXPECT_EQ(collect(Str("abc").split("")), (V{"", "a", "b", "c", ""}));
  EXPECT_EQ(collect(Str("a1b22c").split([](char32_t c) { return c >= U'0' && c <= U'9'; })),
            (V{"a", "b", "", "c"}));
  const char32_t set[] = {U'-', U'\u00e9'};
  EXPECT_EQ(collect(Str("x-y\u00e9z").split(Slice<char32_t>(set))), (V{"x", "y", "z"}));
  // A carriage return is removed only as part of a line ending; the one at the very end has no
  // newline after it and stays in the piece.
  EXPECT_EQ(collect(Str("a\nb\r\n\nc\r").lines()), (V{"a", "b", "", "c\r"}));
  EXPECT_EQ(collect(Str("a\n").lines()), (V{"a"}));
  // Runs of white space count as one gap, and leading or trailing ones leave no empty pieces.
  // U+3000 separates here, unlike in the ASCII form below.
  EXPECT_EQ(collect(Str("  a \u3000b\t\n c  ").split_whitespace()), (V{"a", "b", "c"}));
  EXPECT_EQ(collect(Str("a\nb\r\n\nc\r").lines_any()), (V{"a", "b", "", "c\r"}));
  // ASCII whitespace only: U+3000 and the vertical tab stay inside the pieces.
  EXPECT_EQ(collect(Str(" a\u3000b\t\n\f\rc\vd  ").split_ascii_whitespace()), (V{"a\u3000b", "c\vd"}));
  EXPECT_EQ(collect(Str(" \t ").split_ascii_whitespace()), (V{}));

  // From the back.
  auto back = Str("a,b,").split_terminator(U',');
  // The empty piece after the last comma is the first thing met from this end and must be passed
  // over.
  EXPECT_TRUE(back.next_back() == Option<Str>(Str("b")));
  EXPECT_TRUE(back.next_back() == Option<Str>(Str("a")));
  EXPECT_TRUE(back.next_back().is_none());
  auto both = Str("1,2,3").split(U',');
  EXPECT_TRUE(both.next() == Option<Str>(Str("1")));
  EXPECT_TRUE(both.next_back() == Option<Str>(Str("3")));
  // The middle piece goes to whichever end asks first, and after that both ends are finished.
  EXPECT_TRUE(both.next() == Option<Str>(Str("2")));
  EXPECT_TRUE(both.next().is_none());
  EXPECT_TRUE(both.next_back().is_none());
  auto ws = Str(" x  y ").split_whitespace();
  EXPECT_TRUE(ws.next_back() == Option<Str>(Str("y")));
  auto aws = Str(" x  y ").split_ascii_whitespace();
  EXPECT_TRUE(aws.next_back() == Option<Str>(Str("y")));
  EXPECT_TRUE(aws.next() == Option<Str>(Str("x")));
  EXPECT_TRUE(aws.next_back().is_none());
  auto lb = Str("a\r\nb").lines();
  EXPECT_TRUE(lb.next_back() == Option<Str>(Str("b")));
  // The carriage return is stripped from lines taken from the back too.
  EXPECT_TRUE(lb.next_back() == Option<Str>(Str("a")));
}

// The pieces of `it` taken from the front, or from the back and then reversed.
template <class It>
std::vector<std::string> pieces(It it, bool from_back = false) {
  std::vector<std::string> out;
  for (;;) {
    Option<Str> p;
    // The check lets one helper serve iterators that go one way only, such as splitn. For those
    // from_back does not change the direction of the calls, so pass it only where next_back
    // exists.
    if constexpr (requires { it.next_back(); }) p = from_back ? it.next_back() : it.next();
    else p = it.next();
    if (p.is_none()) break;
    out.emplace_back(p->data(), p->len());
  }
  // Restores text order, so that both directions can be compared with the same expected list.
  if (from_back) std::reverse(out.begin(), out.end());
  return out;
}

TEST(Split, FromTheBackLimitedAndInclusive) {
  using V = std::vector<std::string>;
  // Every split kind by a character and by a text, forwards and from its other end.
  struct Case {
    const char* text;
    V split, rsplit, splitn2, rsplitn2, inclusive;
  };
  // With a limit of 2, the second piece is the unsplit rest: "a,b,,c" gives "a" and "b,,c" from
  // the front, but "c" and "a,b," from the back. The inclusive form leaves each separator at the
  // end of its piece, so it has no empty piece after a final separator and nothing for the empty
  // text.
  const Case by_char[] = {
      {"a,b,,c", {"a", "b", "", "c"}, {"c", "", "b", "a"}, {"a", "b,,c"}, {"c", "a,b,"}, {"a,", "b,", ",", "c"}},
      {"a,b,", {"a", "b", ""}, {"", "b", "a"}, {"a", "b,"}, {"", "a,b"}, {"a,", "b,"}},
      {"", {""}, {""}, {""}, {""}, {}},
      {",", {"", ""}, {"", ""}, {"", ""}, {"", ""}, {","}},
  };
  for (const Case& k : by_char) {
    const Str t = Str::from_raw_parts(k.text, std::strlen(k.text));
    EXPECT_EQ(pieces(t.split(U',')), k.split) << k.text;
    EXPECT_EQ(pieces(t.rsplit(U',')), k.rsplit) << k.text;
    EXPECT_EQ(pieces(t.rsplit(U','), true), k.rsplit) << k.text;
    EXPECT_EQ(pieces(t.splitn(2, U',')), k.splitn2) << k.text;
    EXPECT_EQ(pieces(t.rsplitn(2, U',')), k.rsplitn2) << k.text;
    EXPECT_EQ(pieces(t.split_inclusive(U',')), k.inclusive) << k.text;
    EXPECT_EQ(pieces(t.split_inclusive(U','), true), k.inclusive) << k.text;
    // The same separators as a one-character text pattern: the text searcher's pieces agree.
    EXPECT_EQ(pieces(t.split(",")), k.split) << k.text;
    EXPECT_EQ(pieces(t.split(","), true), k.split) << k.text;
    EXPECT_EQ(pieces(t.rsplit(",")), k.rsplit) << k.text;
    EXPECT_EQ(pieces(t.rsplitn(2, ",")), k.rsplitn2) << k.text;
    EXPECT_EQ(pieces(t.split_inclusive(","), true), k.inclusive) << k.text;
  }
  // A longer text separator, from the back, and where its matches overlap: each direction
  // takes its own non-overlapping matches.
  EXPECT_EQ(pieces(Str("a--b----c").split("--"), true), (V{"a", "b", "", "c"}));
  EXPECT_EQ(pieces(Str("a--b----c").rsplit("--")), (V{"c", "", "b", "a"}));
  // From the front the separator is found at 1..3, which leaves "ay"; from the back at 2..4, which
  // leaves "xa".
  EXPECT_EQ(pieces(Str("xaaay").split("aa")), (V{"x", "ay"}));
  EXPECT_EQ(pieces(Str("xaaay").rsplit("aa")), (V{"y", "xa"}));
  EXPECT_EQ(pieces(Str("a,b,").split_terminator(","), true), (V{"a", "b"}));
  // The piece dropped is still the empty one at the end of the text, although this direction meets
  // it first.
  EXPECT_EQ(pieces(Str("a,b,").rsplit_terminator(U',')), (V{"b", "a"}));
  EXPECT_EQ(pieces(Str("a,b,").rsplit_terminator(",")), (V{"b", "a"}));
  // Counts: 0 yields nothing, 1 the whole text, more than the pieces all of them.
  EXPECT_EQ(pieces(Str("a,b").splitn(0, U',')), (V{}));
  EXPECT_EQ(pieces(Str("a,b").splitn(1, U',')), (V{"a,b"}));
  EXPECT_EQ(pieces(Str("a,b").rsplitn(9, U',')), (V{"b", "a"}));
  // Only the first separator counts; later ones stay in the rest.
  EXPECT_EQ(pieces(Str("a\u00e9\u00e9b\u00e9").splitn(2, U'\u00e9')), (V{"a", "\u00e9b\u00e9"}));
  // The digits are at 1, 3 and 4. From the back they give "c", then the empty piece between the
  // two 2s, and the third piece takes all that is left, its digit included.
  EXPECT_EQ(pieces(Str("a1b22c").rsplitn(3, is_digit)), (V{"c", "", "a1b"}));
  EXPECT_EQ(pieces(Str("l1\nl2\n").split_inclusive(U'\n')), (V{"l1\n", "l2\n"}));
  EXPECT_EQ(pieces(Str("l1\nl2").split_inclusive("\n")), (V{"l1\n", "l2"}));

  // Both ends of one split by a text meet without losing or repeating a piece.
  auto both = Str("1::2::3::4").split("::");
  EXPECT_TRUE(both.next_back() == Option<Str>(Str("4")));
  EXPECT_TRUE(both.next() == Option<Str>(Str("1")));
  EXPECT_TRUE(both.next_back() == Option<Str>(Str("3")));
  EXPECT_TRUE(both.next() == Option<Str>(Str("2")));
  EXPECT_TRUE(both.next().is_none());
  EXPECT_TRUE(both.next_back().is_none());
  // The empty text splits at every boundary, from either end and from both.
  EXPECT_EQ(pieces(Str("a\u00e9").split(""), true), (V{"", "a", "\u00e9", ""}));
  auto empty = Str("ab").split("");
  V ends;
  // Even calls take from the front and odd ones from the back, so the outer empty pieces arrive
  // before the letters.
  for (int k = 0; k < 4; ++k) ends.push_back(vrel_test::str(*(k % 2 ? empty.next_back() : empty.next())));
  EXPECT_EQ(ends, (V{"", "", "a", "b"}));
  EXPECT_TRUE(empty.next().is_none() && empty.next_back().is_none());

  // Cuts at the last separator, so earlier ones stay in the first half.
  EXPECT_TRUE((Str("a=b=c").rsplit_once(U'=') == Option<std::pair<Str, Str>>(std::pair<Str, Str>("a=b", "c"))));
  EXPECT_TRUE((Str("k::v::w").rsplit_once("::") == Option<std::pair<Str, Str>>(std::pair<Str, Str>("k::v", "w"))));
  EXPECT_TRUE(Str("abc").rsplit_once(U'=').is_none());

  EXPECT_EQ(show<"{:?}">(Str("a").rsplitn(2, U',')).rfind("RSplitN { iter: SplitInternal {", 0), 0u);
  EXPECT_EQ(show<"{:?}">(Str("a").rsplit("x")).rfind("RSplit(SplitInternal { start: 0, end: 1, matcher: StrSearcher {", 0), 0u);
  EXPECT_EQ(show<"{:?}">(Str("a").split_inclusive(U'x')).rfind("SplitInclusive(SplitInternal {", 0), 0u);
}

TEST(Matches, BothEndsAndPositions) {
  using V = std::vector<std::string>;
  using IV = std::vector<std::pair<usize, std::string>>;
  auto texts = [](auto it) {
    V out;
    for (Str m : it) out.emplace_back(m.data(), m.len());
    return out;
  };
  auto indexed = [](auto it) {
    IV out;
    for (const auto& [i, m] : it) out.emplace_back(i, std::string(m.data(), m.len()));
    return out;
  };
  EXPECT_EQ(texts(Str("a1b22c3").matches(is_digit)), (V{"1", "2", "2", "3"}));
  EXPECT_EQ(texts(Str("a1b22c3").rmatches(is_digit)), (V{"3", "2", "2", "1"}));
  // The indices are byte offsets into the whole text, the same ones whichever direction is used.
  EXPECT_EQ(indexed(Str("abXabXab").match_indices("ab")), (IV{{0, "ab"}, {3, "ab"}, {6, "ab"}}));
  EXPECT_EQ(indexed(Str("aaaaa").match_indices("aa")), (IV{{0, "aa"}, {2, "aa"}}));
  // Backwards the pairs at 3..5 and 1..3 are taken, so the unmatched byte is the first, not the
  // last as in the forward case.
  EXPECT_EQ(indexed(Str("aaaaa").rmatch_indices("aa")), (IV{{3, "aa"}, {1, "aa"}}));
  EXPECT_EQ(indexed(Str("\u00e9x\u00e9").rmatch_indices(U'\u00e9')), (IV{{3, "\u00e9"}, {0, "\u00e9"}}));
  EXPECT_EQ(indexed(Str("ab").match_indices("")), (IV{{0, ""}, {1, ""}, {2, ""}}));
  EXPECT_EQ(texts(Str("none").matches("zz")), (V{}));
  auto m = Str("x1y2z3").match_indices(is_digit);
  // The digits sit at 1, 3 and 5, and each is handed out once across both ends.
  EXPECT_TRUE((m.next_back() == Option<std::pair<usize, Str>>(std::pair<usize, Str>(5, "3"))));
  EXPECT_TRUE((m.next() == Option<std::pair<usize, Str>>(std::pair<usize, Str>(1, "1"))));
  EXPECT_TRUE((m.next_back() == Option<std::pair<usize, Str>>(std::pair<usize, Str>(3, "2"))));
  EXPECT_TRUE(m.next().is_none());
  EXPECT_EQ(show<"{:?}">(Str("a").matches(U'a')).rfind("Matches(CharSearcher {", 0), 0u);
}

TEST(StrOps, SearchAndTrim) {
  // The two accented letters take two bytes each, at 1..3 and 8..10, so the later offsets are
  // larger than a count of characters: the final 'l' is at 11.
  const Str s = "h\u00e9llo w\u00f6rld";
  EXPECT_TRUE(s.contains("w\u00f6r"));
  EXPECT_FALSE(s.contains("world"));
  EXPECT_TRUE(s.contains(U'\u00f6'));
  EXPECT_TRUE(s.contains("o"));
  EXPECT_EQ(s.find(U'l'), Option<usize>(3));
  EXPECT_EQ(s.rfind(U'l'), Option<usize>(11));
  EXPECT_EQ(s.find("llo"), Option<usize>(3));
  // The accented o is a different character, so the last plain one is at 5.
  EXPECT_EQ(s.rfind("o"), Option<usize>(5));
  EXPECT_EQ(s.rfind("l"), Option<usize>(11));
  EXPECT_EQ(s.rfind("l\u00f6"), Option<usize>());
  EXPECT_EQ(s.rfind("w\u00f6"), Option<usize>(7));
  EXPECT_EQ(s.find(U'z'), Option<usize>());
  EXPECT_EQ(s.find([](char32_t c) { return c > 0x7F; }), Option<usize>(1));
  EXPECT_EQ(s.rfind([](char32_t c) { return c > 0x7F; }), Option<usize>(8));
  EXPECT_TRUE(s.starts_with("h\u00e9") && s.starts_with(U'h') && !s.starts_with("\u00e9"));
  EXPECT_TRUE(s.ends_with("rld") && s.ends_with(U'd') && !s.ends_with(U'l'));
  EXPECT_FALSE(Str("").starts_with(U'a'));
  EXPECT_TRUE(Str("").starts_with(""));

  // Cuts at the first separator; the second stays in the value.
  auto once = Str("key=val=x").split_once(U'=');
  ASSERT_TRUE(once.is_some());
  EXPECT_TRUE(once->first == "key" && once->second == "val=x");
  EXPECT_TRUE(Str("abc").split_once("zz").is_none());
  EXPECT_TRUE(Str("prefix-rest").strip_prefix("prefix-") == Option<Str>(Str("rest")));
  EXPECT_TRUE(Str("\u00e9x").strip_prefix(U'\u00e9') == Option<Str>(Str("x")));
  EXPECT_TRUE(Str("x.txt").strip_suffix(".txt") == Option<Str>(Str("x")));
  EXPECT_TRUE(Str("x.txt").strip_suffix(".rs").is_none());

  // White space outside ASCII, here U+00A0 and U+2028, is trimmed as well, while the space between
  // the letters stays.
  EXPECT_TRUE(Str(" \t\u00a0 a b \u2028\n").trim() == "a b");
  EXPECT_TRUE(Str("  a ").trim_start() == "a ");
  EXPECT_TRUE(Str("  a ").trim_end() == "  a");
  EXPECT_TRUE(Str("\u200b a").trim() == "\u200b a");  // U+200B is not White_Space
  EXPECT_TRUE(Str("xxaxx").trim_matches(U'x') == "a");
  // Whole copies of the pattern are removed for as long as one matches: two go from the start, but
  // only one from the end, where the 'c' then stops it.
  EXPECT_TRUE(Str("ababcab").trim_start_matches("ab") == "cab");
  EXPECT_TRUE(Str("ababcab").trim_end_matches("ab") == "ababc");
  // An empty pattern matches without consuming anything, so trimming must end with the text
  // unchanged.
  EXPECT_TRUE(Str("ab").trim_start_matches("") == "ab");
  EXPECT_TRUE(Str("123abc456").trim_matches([](char32_t c) { return c >= U'0' && c <= U'9'; }) == "abc");
  EXPECT_TRUE(Str("12ab3").trim_start_matches(is_digit) == "ab3");
  EXPECT_EQ(Str("ab3").find(is_digit), Option<usize>(2));
}

TEST(WhiteSpace, FixedList) {
  const char32_t ws[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                         0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : ws) EXPECT_TRUE(str_internal::is_white_space(c)) << static_cast<u32>(c);
  // Several of these are direct neighbours of listed characters, such as 0x08 and 0x0E around
  // 0x09..0x0D, and so catch ranges that are one too wide.
  const char32_t not_ws[] = {0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0x180E, 0x200B, 0x202E, 0xFEFF, 0x3001};
  for (char32_t c : not_ws) EXPECT_FALSE(str_internal::is_white_space(c)) << static_cast<u32>(c);
}

}  // namespace

namespace {
// Splitting from both ends needs a searcher whose ends share one range, which every pattern's
// searcher has; a split into at most n pieces goes one way only.
template <class T>
concept HasNextBack = requires(T& t) { t.next_back(); };
// These are checked while compiling; decltype never runs the split.
static_assert(HasNextBack<decltype(Str("").split(U','))>);
static_assert(HasNextBack<decltype(Str("").split(","))>);
static_assert(HasNextBack<decltype(Str("").rsplit(","))>);
static_assert(!HasNextBack<decltype(Str("").splitn(2, ","))>);
}  // namespace
