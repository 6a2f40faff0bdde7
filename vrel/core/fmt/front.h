// The format front: format strings checked and compiled at build time into constant requests.
//
//   vrel::fmt::write<"{:>8} = {:#x}\n">(sink, name, value);
//   VREL_PANIC("index {} out of range for length {}", i, n);
//
// The format string is a template argument; its literal pieces and argument specs become
// constant tables, exactly the `Arguments` a compiler of the language would emit, and only the
// argument entries (value pointer, formatting function) are built at run time. A malformed
// string, a wrong number of arguments, an unused argument or an argument whose type lacks the
// requested interface is a compile error.
//
// Grammar:  text ( '{{' | '}}' | '{' [index] [':' spec] '}' )*
//   spec := [[fill] align] [sign] ['#'] ['0'] [width] ['.' precision] [type]
//   align := '<' | '^' | '>'         sign := '+' | '-'
//   width := count                   precision := count | '*'
//   count := integer | integer '$'   (the `$` form names the argument that holds the count)
//   type := '' | '?' | 'x?' | 'X?' | 'x' | 'X' | 'o' | 'b' | 'e' | 'E' | 'p'
// Arguments without an index are taken in order; `.*` takes the precision from the next
// argument, then the value. Width and precision arguments must be unsigned integers. String
// literals and character arrays format as text (up to their first NUL).
#pragma once

#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/float.h"  // (the built-in types format without further includes)
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/internal/num.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/macros.h"
#include "vrel/core/panicking.h"
#include "vrel/core/str/str.h"
#include "vrel/core/str/utf8.h"
#include "vrel/core/types.h"

#include <concepts>
#include <type_traits>
#include <utility>

namespace vrel::fmt {

// A format string as a template argument.
template <usize N>
struct FormatString {
  char text[N];
  consteval FormatString(const char (&s)[N]) {
    for (usize i = 0; i < N; ++i) text[i] = s[i];
  }
  static constexpr usize LEN = N - 1;
};

namespace fmt_internal {

template <class T, usize N>
struct ConstArray {
  T items[N];
  constexpr const T* data() const noexcept { return items; }
  constexpr usize size() const noexcept { return N; }
  constexpr const T& operator[](usize i) const noexcept { return items[i]; }
  constexpr T& operator[](usize i) noexcept { return items[i]; }
};
template <class T>
struct ConstArray<T, 0> {
  constexpr const T* data() const noexcept { return nullptr; }
  constexpr usize size() const noexcept { return 0; }
};

enum class Trait : u8 { Display, Debug, LowerHex, UpperHex, Octal, Binary, LowerExp, UpperExp, Pointer, Count };

enum class Error : u8 {
  None,
  UnmatchedClose,
  Unterminated,
  UnknownTrait,
  BadSpec,
  NamedArgument,
  MissingPrecision,
  BadFill,
};

struct Count {
  usize tag = CountSpec::Implied;
  usize value = 0;  // literal, or the index of the user argument holding the count
};

struct Placeholder {
  usize arg = 0;
  Trait trait = Trait::Display;
  char32_t fill = U' ';
  u32 flags = 0;
  u8 align = ALIGN_UNKNOWN;
  Count width;
  Count precision;

  constexpr bool plain() const noexcept {
    return fill == U' ' && flags == 0 && align == ALIGN_UNKNOWN && width.tag == CountSpec::Implied &&
           precision.tag == CountSpec::Implied;
  }
};

// The result of parsing a format string of at most N bytes.
template <usize N>
struct Parsed {
  static constexpr usize MAX_PH = N / 2 + 1;
  char text[N + 1] = {};
  usize text_len = 0;
  usize piece_start[MAX_PH + 1] = {};
  usize piece_len[MAX_PH + 1] = {};
  usize npieces = 0;
  Placeholder ph[MAX_PH] = {};
  usize nph = 0;
  usize max_arg_plus_one = 0;  // one past the highest argument referenced
  Error err = Error::None;
  usize err_pos = 0;
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool is_align(char c) { return c == '<' || c == '^' || c == '>'; }
constexpr u8 align_of(char c) { return c == '<' ? ALIGN_LEFT : c == '^' ? ALIGN_CENTER : ALIGN_RIGHT; }

// Decodes the UTF-8 scalar at s[i]; `len` receives its byte length. Ill-formed bytes decode
// as U+FFFD, the codec's rule.
constexpr char32_t decode_at(const char* s, usize n, usize i, usize& len) {
  const char* p = s + i;
  const char32_t c = str::decode_utf8(p, s + n);
  len = static_cast<usize>(p - (s + i));
  return c;
}

template <usize N>
constexpr Parsed<N> parse(const char* s) {
  Parsed<N> p;
  constexpr usize n = N;
  usize i = 0;
  usize next_arg = 0;
  usize piece_from = 0;
  auto fail = [&](Error e, usize at) {
    if (p.err == Error::None) {
      p.err = e;
      p.err_pos = at;
    }
  };
  auto note_arg = [&](usize a) {
    if (a + 1 > p.max_arg_plus_one) p.max_arg_plus_one = a + 1;
  };
  auto parse_int = [&](usize& v) -> bool {
    if (i >= n || !is_digit(s[i])) return false;
    v = 0;
    while (i < n && is_digit(s[i])) v = v * 10 + static_cast<usize>(s[i++] - '0');
    return true;
  };
  // count := integer | integer '$'
  auto parse_count = [&](Count& c) -> bool {
    usize v = 0;
    if (!parse_int(v)) {
      // A name followed by `$` would be a named count.
      usize j = i;
      while (j < n && (is_ident_start(s[j]) || is_digit(s[j]))) ++j;
      if (j > i && j < n && s[j] == '$') fail(Error::NamedArgument, i);
      return false;
    }
    if (i < n && s[i] == '$') {
      ++i;
      c.tag = CountSpec::Param;
    } else {
      c.tag = CountSpec::Is;
    }
    c.value = v;
    return true;
  };

  while (i < n && p.err == Error::None) {
    char c = s[i];
    if (c == '{') {
      if (i + 1 < n && s[i + 1] == '{') {
        p.text[p.text_len++] = '{';
        i += 2;
        continue;
      }
      usize open = i;
      p.piece_start[p.npieces] = piece_from;
      p.piece_len[p.npieces] = p.text_len - piece_from;
      ++p.npieces;
      piece_from = p.text_len;
      ++i;

      Placeholder ph;
      bool explicit_arg = false;
      usize index = 0;
      if (i < n && is_digit(s[i])) {
        parse_int(index);
        explicit_arg = true;
      } else if (i < n && is_ident_start(s[i])) {
        fail(Error::NamedArgument, i);
        break;
      }
      bool star = false;
      if (i < n && s[i] == ':') {
        ++i;
        // [[fill] align]
        if (i < n) {
          usize l = 1;
          char32_t fill = decode_at(s, n, i, l);
          if (i + l < n && is_align(s[i + l])) {
            if (fill == U'{' || fill == U'}') fail(Error::BadFill, i);
            ph.fill = fill;
            ph.align = align_of(s[i + l]);
            i += l + 1;
          } else if (is_align(s[i])) {
            ph.align = align_of(s[i]);
            ++i;
          }
        }
        if (i < n && s[i] == '+') {
          ph.flags |= 1u << FLAG_SIGN_PLUS;
          ++i;
        } else if (i < n && s[i] == '-') {
          ph.flags |= 1u << FLAG_SIGN_MINUS;
          ++i;
        }
        if (i < n && s[i] == '#') {
          ph.flags |= 1u << FLAG_ALTERNATE;
          ++i;
        }
        if (i < n && s[i] == '0' && !(i + 1 < n && s[i + 1] == '$')) {
          ph.flags |= 1u << FLAG_SIGN_AWARE_ZERO_PAD;
          ++i;
        }
        parse_count(ph.width);
        if (i < n && s[i] == '.') {
          ++i;
          if (i < n && s[i] == '*') {
            star = true;
            ++i;
          } else if (!parse_count(ph.precision)) {
            fail(Error::MissingPrecision, i);
          }
        }
        if (i < n && s[i] == '?') {
          ph.trait = Trait::Debug;
          ++i;
        } else if (i + 1 < n && (s[i] == 'x' || s[i] == 'X') && s[i + 1] == '?') {
          ph.trait = Trait::Debug;
          ph.flags |= 1u << (s[i] == 'x' ? FLAG_DEBUG_LOWER_HEX : FLAG_DEBUG_UPPER_HEX);
          i += 2;
        } else if (i < n && is_ident_start(s[i])) {
          usize start = i;
          while (i < n && (is_ident_start(s[i]) || is_digit(s[i]))) ++i;
          if (i - start != 1) {
            fail(Error::UnknownTrait, start);
          } else {
            switch (s[start]) {
              case 'x': ph.trait = Trait::LowerHex; break;
              case 'X': ph.trait = Trait::UpperHex; break;
              case 'o': ph.trait = Trait::Octal; break;
              case 'b': ph.trait = Trait::Binary; break;
              case 'e': ph.trait = Trait::LowerExp; break;
              case 'E': ph.trait = Trait::UpperExp; break;
              case 'p': ph.trait = Trait::Pointer; break;
              default: fail(Error::UnknownTrait, start);
            }
          }
        }
      }
      if (p.err != Error::None) break;
      if (i >= n) {
        fail(Error::Unterminated, open);
        break;
      }
      if (s[i] != '}') {
        fail(Error::BadSpec, i);
        break;
      }
      ++i;
      if (star) {
        ph.precision.tag = CountSpec::Param;
        ph.precision.value = next_arg++;
      }
      ph.arg = explicit_arg ? index : next_arg++;
      note_arg(ph.arg);
      if (ph.width.tag == CountSpec::Param) note_arg(ph.width.value);
      if (ph.precision.tag == CountSpec::Param) note_arg(ph.precision.value);
      p.ph[p.nph++] = ph;
    } else if (c == '}') {
      if (i + 1 < n && s[i + 1] == '}') {
        p.text[p.text_len++] = '}';
        i += 2;
        continue;
      }
      fail(Error::UnmatchedClose, i);
    } else {
      p.text[p.text_len++] = c;
      ++i;
    }
  }
  if (p.text_len > piece_from) {
    p.piece_start[p.npieces] = piece_from;
    p.piece_len[p.npieces] = p.text_len - piece_from;
    ++p.npieces;
  }
  return p;
}

template <usize L, usize N>
constexpr ConstArray<char, L> make_text(const Parsed<N>& p) {
  ConstArray<char, L> t{};
  for (usize i = 0; i < p.text_len; ++i) t[i] = p.text[i];
  return t;
}

template <usize K, usize N>
constexpr ConstArray<Str, K> make_pieces(const Parsed<N>& p, const char* text) {
  ConstArray<Str, K> out{};
  if constexpr (K > 0) {
    for (usize i = 0; i < K; ++i) out[i] = Str::from_raw_parts(text + p.piece_start[i], p.piece_len[i]);
  }
  return out;
}

// The parsed string and its literal pieces, shared by every use of the same format string.
template <FormatString S>
struct Table {
  static constexpr usize N = decltype(S)::LEN;
  static constexpr Parsed<N> P = parse<N>(S.text);
  static constexpr ConstArray<char, P.text_len + 1> TEXT = make_text<P.text_len + 1>(P);
  static constexpr ConstArray<Str, P.npieces> PIECES = make_pieces<P.npieces>(P, TEXT.data());
};

template <usize I, class... A>
struct TypeAt;
template <class T, class... A>
struct TypeAt<0, T, A...> {
  using type = T;
};
template <usize I, class T, class... A>
struct TypeAt<I, T, A...> : TypeAt<I - 1, A...> {};

// One argument entry: which user argument, under which interface; a count entry also knows
// its slot in the run-time array of converted counts.
struct EntryDesc {
  usize arg = 0;
  Trait trait = Trait::Display;
  usize count_slot = 0;
};

template <usize N>
constexpr bool all_used(const Parsed<N>& p, usize nargs) {
  for (usize a = 0; a < nargs; ++a) {
    bool used = false;
    for (usize k = 0; k < p.nph && !used; ++k) {
      const Placeholder& ph = p.ph[k];
      used = ph.arg == a || (ph.width.tag == CountSpec::Param && ph.width.value == a) ||
             (ph.precision.tag == CountSpec::Param && ph.precision.value == a);
    }
    if (!used) return false;
  }
  return true;
}

// No specs when every placeholder is plain and takes the arguments in order, each once.
template <usize N>
constexpr bool needs_specs(const Parsed<N>& p, usize nargs) {
  if (p.nph != nargs) return true;
  for (usize k = 0; k < p.nph; ++k)
    if (!p.ph[k].plain() || p.ph[k].arg != k) return true;
  return false;
}

template <usize N>
struct Layout {
  static constexpr usize MAX = Parsed<N>::MAX_PH;
  EntryDesc entries[MAX * 3] = {};
  usize nentries = 0;
  usize ncounts = 0;
  usize spec_entry[MAX] = {};
  usize width_entry[MAX] = {};
  usize precision_entry[MAX] = {};
};

template <usize N>
constexpr Layout<N> make_layout(const Parsed<N>& p, bool use_specs) {
  Layout<N> l;
  if (!use_specs) {
    for (usize k = 0; k < p.nph; ++k) l.entries[l.nentries++] = EntryDesc{p.ph[k].arg, p.ph[k].trait, 0};
    return l;
  }
  auto find_or_add = [&](usize arg, Trait t) -> usize {
    for (usize e = 0; e < l.nentries; ++e)
      if (l.entries[e].arg == arg && l.entries[e].trait == t) return e;
    usize slot = t == Trait::Count ? l.ncounts++ : 0;
    l.entries[l.nentries] = EntryDesc{arg, t, slot};
    return l.nentries++;
  };
  for (usize k = 0; k < p.nph; ++k) {
    const Placeholder& ph = p.ph[k];
    l.spec_entry[k] = find_or_add(ph.arg, ph.trait);
    if (ph.width.tag == CountSpec::Param) l.width_entry[k] = find_or_add(ph.width.value, Trait::Count);
    if (ph.precision.tag == CountSpec::Param) l.precision_entry[k] = find_or_add(ph.precision.value, Trait::Count);
  }
  return l;
}

template <usize K, usize N>
constexpr ConstArray<ArgumentSpec, K> make_specs(const Parsed<N>& p, const Layout<N>& l) {
  ConstArray<ArgumentSpec, K> out{};
  if constexpr (K > 0) {
    for (usize k = 0; k < K; ++k) {
      const Placeholder& ph = p.ph[k];
      CountSpec w = ph.width.tag == CountSpec::Param ? CountSpec::param(l.width_entry[k])
                                                     : CountSpec{ph.width.tag, ph.width.value};
      CountSpec pr = ph.precision.tag == CountSpec::Param ? CountSpec::param(l.precision_entry[k])
                                                          : CountSpec{ph.precision.tag, ph.precision.value};
      out[k] = ArgumentSpec{l.spec_entry[k], pr, w, ph.fill, ph.flags, ph.align};
    }
  }
  return out;
}

// What does not depend on the argument types: validity, layout and specs.
template <FormatString S, usize NARGS>
struct Plan {
  using T = Table<S>;
  static constexpr auto& P = T::P;
  static constexpr usize N = T::N;
  static constexpr bool OK_PARSE = P.err == Error::None;
  static constexpr bool ENOUGH_ARGS = P.max_arg_plus_one <= NARGS;
  static constexpr bool ALL_USED = all_used(P, NARGS);
  static constexpr bool VALID = OK_PARSE && ENOUGH_ARGS && ALL_USED;
  static constexpr bool USE_SPECS = needs_specs(P, NARGS);
  static constexpr Layout<N> L = make_layout(P, USE_SPECS);
  static constexpr usize NENTRIES = VALID ? L.nentries : 0;
  static constexpr usize NCOUNTS = VALID ? L.ncounts : 0;
  static constexpr usize NSPECS = USE_SPECS && VALID ? P.nph : 0;
  static constexpr ConstArray<ArgumentSpec, NSPECS> SPECS = make_specs<NSPECS>(P, L);
};

template <class T>
inline constexpr bool IS_UNSIGNED_COUNT =
    std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char32_t> &&
    !std::is_same_v<T, char16_t> && !std::is_same_v<T, char8_t>;

template <Trait K, class T>
constexpr bool implements() {
  if constexpr (K == Trait::Display) return Implements<fmt::Display, T>;
  else if constexpr (K == Trait::Debug) return Implements<fmt::Debug, T>;
  else if constexpr (K == Trait::LowerHex) return Implements<fmt::LowerHex, T>;
  else if constexpr (K == Trait::UpperHex) return Implements<fmt::UpperHex, T>;
  else if constexpr (K == Trait::Octal) return Implements<fmt::Octal, T>;
  else if constexpr (K == Trait::Binary) return Implements<fmt::Binary, T>;
  else if constexpr (K == Trait::LowerExp) return Implements<fmt::LowerExp, T>;
  else if constexpr (K == Trait::UpperExp) return Implements<fmt::UpperExp, T>;
  else if constexpr (K == Trait::Pointer) return Implements<fmt::Pointer, T>;
  else return IS_UNSIGNED_COUNT<T>;
}

template <Trait K, class T>
constexpr FmtFn fn_for() {
  static_assert(K != Trait::Display || implements<K, T>(),
                "format argument does not implement Display (requested by {})");
  static_assert(K != Trait::Debug || implements<K, T>(),
                "format argument does not implement Debug (requested by {:?})");
  static_assert(K != Trait::LowerHex || implements<K, T>(),
                "format argument does not implement LowerHex (requested by {:x})");
  static_assert(K != Trait::UpperHex || implements<K, T>(),
                "format argument does not implement UpperHex (requested by {:X})");
  static_assert(K != Trait::Octal || implements<K, T>(), "format argument does not implement Octal (requested by {:o})");
  static_assert(K != Trait::Binary || implements<K, T>(),
                "format argument does not implement Binary (requested by {:b})");
  static_assert(K != Trait::LowerExp || implements<K, T>(),
                "format argument does not implement LowerExp (requested by {:e})");
  static_assert(K != Trait::UpperExp || implements<K, T>(),
                "format argument does not implement UpperExp (requested by {:E})");
  static_assert(K != Trait::Pointer || implements<K, T>(),
                "format argument does not implement Pointer (requested by {:p})");
  static_assert(K != Trait::Count || implements<K, T>(), "a width or precision argument must be an unsigned integer");
  if constexpr (!implements<K, T>()) return nullptr;
  else if constexpr (K == Trait::Display) return &erased<fmt::Display, T>;
  else if constexpr (K == Trait::Debug) return &erased<fmt::Debug, T>;
  else if constexpr (K == Trait::LowerHex) return &erased<fmt::LowerHex, T>;
  else if constexpr (K == Trait::UpperHex) return &erased<fmt::UpperHex, T>;
  else if constexpr (K == Trait::Octal) return &erased<fmt::Octal, T>;
  else if constexpr (K == Trait::Binary) return &erased<fmt::Binary, T>;
  else if constexpr (K == Trait::LowerExp) return &erased<fmt::LowerExp, T>;
  else if constexpr (K == Trait::UpperExp) return &erased<fmt::UpperExp, T>;
  else if constexpr (K == Trait::Pointer) return &erased<fmt::Pointer, T>;
  else return USIZE_MARKER;
}

template <class PL, usize I, class... A>
constexpr FmtFn entry_fn() {
  using Arg = std::remove_cvref_t<typename TypeAt<PL::L.entries[I].arg, A...>::type>;
  return fn_for<PL::L.entries[I].trait, Arg>();
}

template <class PL, class... A, usize... I>
constexpr ConstArray<FmtFn, sizeof...(I)> make_fns(std::index_sequence<I...>) {
  if constexpr (sizeof...(I) == 0) return ConstArray<FmtFn, 0>{};
  else return ConstArray<FmtFn, sizeof...(I)>{{entry_fn<PL, I, A...>()...}};
}

template <class PL>
constexpr usize count_arg(usize slot) {
  for (usize e = 0; e < PL::L.nentries; ++e)
    if (PL::L.entries[e].trait == Trait::Count && PL::L.entries[e].count_slot == slot) return PL::L.entries[e].arg;
  return 0;
}

template <class PL, usize J, class... A>
VREL_INLINE usize count_value(const void* const* ptrs) {
  constexpr usize arg = count_arg<PL>(J);
  using Arg = std::remove_cvref_t<typename TypeAt<arg, A...>::type>;
  if constexpr (IS_UNSIGNED_COUNT<Arg>) return static_cast<usize>(*static_cast<const Arg*>(ptrs[arg]));
  else return 0;
}

// A sink whose free bytes can be written in place (`FixedBuf`): `spare()` is where they start,
// `room()` how many there are, `commit(n)` takes the first n as written.
template <class W>
concept InPlaceSink = requires(W& w, usize n) {
  { w.spare() } -> std::same_as<u8*>;
  { w.room() } -> std::same_as<usize>;
  w.commit(n);
};

// Integers of at most 64 bits under `Display` or `Debug`, which render the same decimal text
// when the options are the initial ones.
template <class T>
concept Int64OrNarrower = num::Integer<T> && (num::IntInfo<T>::BITS <= 64);
template <Trait K, class T>
inline constexpr bool PLAIN_DECIMAL = (K == Trait::Display || K == Trait::Debug) && Int64OrNarrower<T>;

// The magnitude of an integer of at most 64 bits as a 64-bit unsigned: for a negative value the
// two's complement of its sign-extended form, which covers the most negative value of each width.
template <class T>
VREL_INLINE u64 decimal_magnitude(T v, bool nonneg) noexcept {
  if constexpr (num::IntInfo<T>::SIGNED) {
    const u64 bits = static_cast<u64>(static_cast<i64>(v));
    return nonneg ? bits : ~bits + 1;
  } else {
    return static_cast<u64>(v);
  }
}

// One format string used with one list of argument types: the compile-time checks, the
// formatting functions of the entries, and the run-time assembly of the request.
template <FormatString S, class... A>
struct Compiled {
  using PL = Plan<S, sizeof...(A)>;

  static_assert(PL::P.err != Error::UnmatchedClose,
                "invalid format string: unmatched `}` found (write `}}` for a literal `}`)");
  static_assert(PL::P.err != Error::Unterminated,
                "invalid format string: expected `}` but the string ended (write `{{` for a literal `{`)");
  static_assert(PL::P.err != Error::UnknownTrait,
                "invalid format string: unknown format type (use ?, x?, X?, x, X, o, b, e, E or p)");
  static_assert(PL::P.err != Error::BadSpec, "invalid format string: unexpected character in format spec");
  static_assert(PL::P.err != Error::NamedArgument,
                "invalid format string: named arguments are not supported; use positions");
  static_assert(PL::P.err != Error::MissingPrecision, "invalid format string: expected a precision after `.`");
  static_assert(PL::P.err != Error::BadFill, "invalid format string: `{` and `}` cannot be fill characters");
  static_assert(!PL::OK_PARSE || PL::ENOUGH_ARGS,
                "format string references an argument that was not given (too few arguments)");
  static_assert(!PL::OK_PARSE || PL::ALL_USED, "argument never used (too many arguments for the format string)");

  static constexpr usize NENTRIES = PL::NENTRIES;
  static constexpr usize NCOUNTS = PL::NCOUNTS;
  static constexpr ConstArray<FmtFn, NENTRIES> FNS = make_fns<PL, A...>(std::make_index_sequence<NENTRIES>());

  template <class F, usize... E, usize... C>
  VREL_INLINE static decltype(auto) run_with(F&& f, [[maybe_unused]] const void* const* ptrs, std::index_sequence<E...>,
                                             std::index_sequence<C...>) {
    [[maybe_unused]] usize counts[NCOUNTS > 0 ? NCOUNTS : 1] = {count_value<PL, C, A...>(ptrs)...};
    [[maybe_unused]] ArgumentV1 entries[NENTRIES > 0 ? NENTRIES : 1] = {
        ArgumentV1{PL::L.entries[E].trait == Trait::Count
                       ? static_cast<const void*>(&counts[PL::L.entries[E].count_slot])
                       : ptrs[PL::L.entries[E].arg],
                   FNS[E]}...};
    const Slice<Str> pieces(PL::T::PIECES.data(), PL::T::PIECES.size());
    const Slice<ArgumentV1> args(NENTRIES > 0 ? entries : nullptr, NENTRIES);
    if constexpr (PL::USE_SPECS) {
      return std::forward<F>(f)(
          Arguments::new_v1_formatted(pieces, args, Slice<ArgumentSpec>(PL::SPECS.data(), PL::SPECS.size())));
    } else {
      return std::forward<F>(f)(Arguments::new_v1(pieces, args));
    }
  }

  // Short requests without options are written straight into the sink: the same steps as
  // `fmt::write` over the assembled request (piece, entry, ..., trailing piece), with each
  // entry's formatting function, known here, called directly instead of through the request,
  // and the sink's own `write_str` called on its own type (for a final sink, a direct call).
  static constexpr bool DIRECT = PL::VALID && !PL::USE_SPECS && NENTRIES <= 2;

  template <usize I>
  using EntryArg = std::remove_cvref_t<typename TypeAt<PL::L.entries[I].arg, A...>::type>;

  template <usize I, class W>
  VREL_INLINE static Result direct_step(W& out, Formatter& f, const void* const* ptrs) {
    constexpr Str piece = PL::T::PIECES[I];
    if constexpr (!piece.is_empty()) VREL_TRY(out.write_str(piece));
    const void* value = ptrs[PL::L.entries[I].arg];
    if constexpr (InPlaceSink<W> && PLAIN_DECIMAL<PL::L.entries[I].trait, EntryArg<I>>) {
      // With the initial options `Display` (and `Debug`) of an integer is one write of its sign
      // and digits; where any such rendering fits, they go straight into the free bytes.
      if (VREL_LIKELY(out.room() >= DEC_IN_PLACE_ROOM)) {
        const EntryArg<I> v = *static_cast<const EntryArg<I>*>(value);
        bool nonneg = true;
        if constexpr (num::IntInfo<EntryArg<I>>::SIGNED) nonneg = v >= 0;
        out.commit(put_dec_signed(decimal_magnitude(v, nonneg), nonneg, out.spare()));
        return Ok();
      }
    }
    constexpr FmtFn fn = FNS[I];
    return fn(value, f);
  }

  template <class W, usize... I>
  VREL_INLINE static Result direct(W& out, const void* const* ptrs, std::index_sequence<I...>) {
    constexpr usize NP = PL::T::PIECES.size();
    constexpr usize N = NP < NENTRIES ? NP : NENTRIES;
    // A fresh formatter over the sink (for a `Formatter` as the sink too: not a copy of it).
    Formatter f(static_cast<Write&>(out));
    if constexpr (sizeof...(I) > 0) {
      Result r = Ok();
      if (!((r = direct_step<I>(out, f, ptrs)).is_ok() && ...)) return r;
    }
    if constexpr (N < NP) {
      constexpr Str last = PL::T::PIECES[N];
      if constexpr (!last.is_empty()) return out.write_str(last);
    }
    return Ok();
  }

  template <class W>
  VREL_INLINE static Result write_direct(W& out, const A&... a) {
    [[maybe_unused]] const void* ptrs[sizeof...(A) > 0 ? sizeof...(A) : 1] = {static_cast<const void*>(&a)...};
    constexpr usize NP = PL::T::PIECES.size();
    return direct(out, ptrs, std::make_index_sequence<(NP < NENTRIES ? NP : NENTRIES)>());
  }

  template <class F>
  VREL_INLINE static decltype(auto) run(F&& f, const A&... a) {
    [[maybe_unused]] const void* ptrs[sizeof...(A) > 0 ? sizeof...(A) : 1] = {static_cast<const void*>(&a)...};
    return run_with(std::forward<F>(f), ptrs, std::make_index_sequence<NENTRIES>(),
                    std::make_index_sequence<NCOUNTS>());
  }
};

template <class L, class R>
[[noreturn]] VREL_COLD void assert_failed(Str op, const L& left, const R& right, const Location& loc);

template <FormatString S, class... A>
[[noreturn]] VREL_COLD void panic_at(const Location& loc, const A&... a) {
  Compiled<S, A...>::run([&](const Arguments& args) { panicking::panic_fmt(args, loc); }, a...);
  __builtin_unreachable();
}

}  // namespace fmt_internal

// Calls `f` with the compiled request (valid only during the call).
template <FormatString S, class F, class... A>
VREL_INLINE decltype(auto) with_args(F&& f, const A&... a) {
  return fmt_internal::Compiled<S, A...>::run(std::forward<F>(f), a...);
}

// Renders the format string with its arguments into `out`, a sink of any type derived from
// `fmt::Write` (short requests call the sink on its own type).
template <FormatString S, class W, class... A>
  requires std::is_base_of_v<Write, W>
VREL_INLINE Result write(W& out, const A&... a) {
  using C = fmt_internal::Compiled<S, A...>;
  if constexpr (C::DIRECT) return C::write_direct(out, a...);
  else return C::run([&out](const Arguments& args) { return fmt::write(static_cast<Write&>(out), args); }, a...);
}
// The same into a value that stands for a sink (`SinkOf`), such as a `String`, which appends.
template <FormatString S, HasSink W, class... A>
  requires(!std::is_base_of_v<Write, W>)
VREL_INLINE Result write(W& out, const A&... a) {
  typename SinkOf<W>::Type sink(out);
  return write<S>(sink, a...);
}

namespace fmt_internal {
template <class L, class R>
[[noreturn]] void assert_failed(Str op, const L& left, const R& right, const Location& loc) {
  with_args<"assertion failed: `(left {} right)`\n  left: `{:?}`,\n right: `{:?}`">(
      [&](const Arguments& args) { panicking::panic_fmt(args, loc); }, op, left, right);
  __builtin_unreachable();
}
}  // namespace fmt_internal

}  // namespace vrel::fmt

// Panics with a formatted message at the caller's position: VREL_PANIC("bad value {}", v).
#define VREL_PANIC(fmtstr, ...) \
  ::vrel::fmt::fmt_internal::panic_at<fmtstr>(::vrel::Location{} __VA_OPT__(, ) __VA_ARGS__)

// Comparing assertions; on failure the message shows both sides through `Debug`.
#define VREL_ASSERT_EQ(left, right)                                                        \
  do {                                                                                     \
    const auto& vrel_left_ = (left);                                                       \
    const auto& vrel_right_ = (right);                                                     \
    if (VREL_UNLIKELY(!(vrel_left_ == vrel_right_)))                                       \
      ::vrel::fmt::fmt_internal::assert_failed("==", vrel_left_, vrel_right_, ::vrel::Location{}); \
  } while (0)
#define VREL_ASSERT_NE(left, right)                                                        \
  do {                                                                                     \
    const auto& vrel_left_ = (left);                                                       \
    const auto& vrel_right_ = (right);                                                     \
    if (VREL_UNLIKELY(vrel_left_ == vrel_right_))                                          \
      ::vrel::fmt::fmt_internal::assert_failed("!=", vrel_left_, vrel_right_, ::vrel::Location{}); \
  } while (0)
