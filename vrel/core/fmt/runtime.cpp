/*
 * Renders a format string given at run time by translating it into the requests that fmt::write
 * takes. write_runtime drives a Parser, whose run fills a Chunk until the string ends or the chunk
 * is full; each chunk then goes out as one request. The whole string and the use of every argument
 * are checked before the first write, so a format error leaves the sink untouched. Errors carry a
 * kind and a position, which the functions at the end turn into text.
 */
#include "vrel/core/fmt/runtime.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel::fmt {

namespace runtime_internal {
namespace {

using Kind = RuntimeFormatError::Kind;

// Placeholders per request: a longer string is rendered as several requests in a row.
constexpr usize CHUNK = 16;

// What a `{{` or `}}` needs: the piece before it ends with its first brace, and the next piece
// starts after the second; between two pieces the engine expects an argument, so this one
// writes nothing.
Result nothing(const void*, Formatter&) { return Ok(); }

// One request under construction.
struct Chunk {
  // Piece k is the text before spec k; the extra slot holds the text that follows the last spec of
  // a full chunk.
  Str pieces[CHUNK + 1];
  ArgumentSpec specs[CHUNK];
  // Up to three per spec: the value, then a width and a precision taken from arguments. Only the
  // latter two need a slot in counts.
  ArgumentV1 entries[CHUNK * 3];
  usize counts[CHUNK * 2];
  usize nspecs = 0;
  usize nentries = 0;
  usize ncounts = 0;
  bool trailing = false;  // pieces[nspecs] is the final piece

  // The slices point into this chunk, so it must stay unchanged until the request has been
  // written.
  Arguments request() const noexcept {
    return Arguments::new_v1_formatted(Slice<Str>(pieces, nspecs + (trailing ? 1 : 0)),
                                       Slice<ArgumentV1>(entries, nentries), Slice<ArgumentSpec>(specs, nspecs));
  }
  // Only the counters are reset; old contents remain but lie beyond the lengths that request
  // passes on.
  void clear() noexcept {
    nspecs = nentries = ncounts = 0;
    trailing = false;
  }
};

// End doubles as plain success: placeholder and check_count return it to let parsing go on. Full
// leaves the cursor on the brace that did not fit.
enum class Stop : u8 { End, Full, Error };

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || is_digit(c); }
bool is_align(char c) { return c == '<' || c == '^' || c == '>'; }
u8 align_of(char c) { return c == '<' ? ALIGN_LEFT : c == '^' ? ALIGN_CENTER : ALIGN_RIGHT; }

struct Count {
  // Implied means the option was not given. With Param, value is an argument index, not the number
  // itself.
  usize tag = CountSpec::Implied;
  usize value = 0;
};

// The cursor over the format string, the arguments and which of them have been used. The
// string is valid UTF-8 (a `Str`), so a multi-byte fill character is always complete.
struct Parser {
  const char* s;
  usize n;
  Slice<RuntimeArg> args;
  usize i = 0;
  // Start of the literal text not yet put into a piece. It survives Full, so the next chunk opens
  // with that text.
  usize piece_from = 0;
  // Advanced by a placeholder without an index and by .*, but not by an explicit index: "{1} {}"
  // uses arguments 1 and 0.
  usize next_arg = 0;
  u64 used[MAX_RUNTIME_ARGS / 64] = {};
  // Meaningful only after Stop::Error.
  RuntimeFormatError err{Kind::Write, 0};

  Stop fail(Kind k, usize at) {
    err = RuntimeFormatError(k, at);
    return Stop::Error;
  }

  // Digits as a number; false when there are none. A number beyond a word is an error.
  bool parse_int(usize& v, bool& overflow) {
    if (i >= n || !is_digit(s[i])) return false;
    v = 0;
    while (i < n && is_digit(s[i])) {
      // After an overflow v is a wrapped value, but the remaining digits are still consumed so
      // that the cursor ends behind the number; placeholder rejects it later by the flag.
      if (__builtin_mul_overflow(v, usize{10}, &v) || __builtin_add_overflow(v, static_cast<usize>(s[i] - '0'), &v))
        overflow = true;
      ++i;
    }
    return true;
  }
  // count := integer | integer '$'
  bool parse_count(Count& c, bool& overflow, bool& named) {
    usize v = 0;
    if (!parse_int(v, overflow)) {
      // Looks ahead without moving i: in "{:x}" the x must stay for the type letter, while in
      // "{:w$}" the dollar after the name sets named.
      usize j = i;
      while (j < n && is_ident(s[j])) ++j;
      if (j > i && j < n && s[j] == '$') named = true;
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
  }

  // Argument 70 is bit 6 of word 1. The index must already be checked against args.len(), which
  // write_runtime has limited to MAX_RUNTIME_ARGS.
  void mark(usize a) { used[a / 64] |= u64{1} << (a % 64); }

  // A count argument: present and an unsigned integer.
  Stop check_count(usize a, usize at) {
    if (a >= args.len()) return fail(Kind::MissingArgument, at);
    if (args[a].fns->count == nullptr) return fail(Kind::CountNotUnsigned, at);
    mark(a);
    return Stop::End;
  }

  // Parses up to the end of the string, an error, or (with a chunk) until the chunk is full.
  // Without a chunk it only checks.
  Stop run(Chunk* c) {
    while (i < n) {
      const char ch = s[i];
      if (ch != '{' && ch != '}') {
        ++i;
        continue;
      }
      // Tested before anything of this brace is consumed, so the next run resumes at the same
      // brace.
      if (c != nullptr && c->nspecs == CHUNK) return Stop::Full;
      if (i + 1 < n && s[i + 1] == ch) {  // `{{` or `}}`
        if (c != nullptr) {
          // For "a{{b", i is 1 and the piece is "a{", 1 + 1 - 0 = 2 bytes long; the next piece
          // starts at 3 with "b".
          c->pieces[c->nspecs] = Str::from_raw_parts(s + piece_from, i + 1 - piece_from);
          c->entries[c->nentries] = ArgumentV1{nullptr, &nothing};
          c->specs[c->nspecs++] =
              ArgumentSpec{c->nentries++, CountSpec::implied(), CountSpec::implied(), U' ', 0, ALIGN_UNKNOWN};
        }
        i += 2;
        piece_from = i;
        continue;
      }
      if (ch == '}') return fail(Kind::UnmatchedClose, i);
      const usize open = i;
      const usize piece_end = i;
      ++i;
      if (Stop st = placeholder(c, open, piece_end); st != Stop::End) return st;
      // Moved only now, because placeholder still needs the old value to cut the piece before it.
      piece_from = i;
    }
    if (c != nullptr && piece_from < n) {
      c->pieces[c->nspecs] = Str::from_raw_parts(s + piece_from, n - piece_from);
      c->trailing = true;
    }
    piece_from = n;
    return Stop::End;
  }

  // Entered with i just after the opening brace; the options are accepted only in the order in
  // which they are tested here. All checks come before the chunk is touched, so an error leaves no
  // half-added spec and a null chunk gets the same checks.
  Stop placeholder(Chunk* c, usize open, usize piece_end) {
    bool overflow = false, named = false, explicit_arg = false, star = false;
    usize index = 0;
    if (i < n && is_digit(s[i])) {
      parse_int(index, overflow);
      explicit_arg = true;
    } else if (i < n && is_ident(s[i])) {
      return fail(Kind::NamedArgument, i);
    }
    char32_t fill = U' ';
    u32 flags = 0;
    u8 align = ALIGN_UNKNOWN;
    Count width, precision;
    usize trait = 0;  // index into RuntimeFns::by_trait
    if (i < n && s[i] == ':') {
      ++i;
      if (i < n) {
        const u8 b = static_cast<u8>(s[i]);
        // Byte length of the possible fill character, from its UTF-8 lead byte; the alignment is
        // looked for right behind it.
        const usize l = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // The fill is tried before a bare alignment, so an alignment character can itself be the
        // fill: "{:<<5}" fills with < and aligns left.
        if (i + l < n && is_align(s[i + l])) {
          if (s[i] == '{' || s[i] == '}') return fail(Kind::BadFill, i);
          // The lead byte keeps its low payload bits and each further byte adds six: C3 A9 gives
          // 3, then 3 * 64 + 0x29 = 0xE9.
          u32 v = l == 1 ? b : (b & (0x7Fu >> l));
          for (usize k = 1; k < l; ++k) v = (v << 6) | (static_cast<u8>(s[i + k]) & 0x3Fu);
          fill = static_cast<char32_t>(v);
          align = align_of(s[i + l]);
          i += l + 1;
        } else if (is_align(s[i])) {
          align = align_of(s[i]);
          ++i;
        }
      }
      if (i < n && s[i] == '+') {
        flags |= 1u << FLAG_SIGN_PLUS;
        ++i;
      } else if (i < n && s[i] == '-') {
        flags |= 1u << FLAG_SIGN_MINUS;
        ++i;
      }
      if (i < n && s[i] == '#') {
        flags |= 1u << FLAG_ALTERNATE;
        ++i;
      }
      // A 0 before a dollar is an argument index: "{:0$}" takes its width from argument 0, while
      // "{:08}" sets the flag and leaves 8 as the width.
      if (i < n && s[i] == '0' && !(i + 1 < n && s[i + 1] == '$')) {
        flags |= 1u << FLAG_SIGN_AWARE_ZERO_PAD;
        ++i;
      }
      const usize width_at = i;
      parse_count(width, overflow, named);
      if (named) return fail(Kind::NamedArgument, width_at);
      if (i < n && s[i] == '.') {
        ++i;
        const usize at = i;
        if (i < n && s[i] == '*') {
          star = true;
          ++i;
        } else if (!parse_count(precision, overflow, named)) {
          return fail(named ? Kind::NamedArgument : Kind::MissingPrecision, at);
        }
      }
      if (i < n && s[i] == '?') {
        trait = 1;
        ++i;
      } else if (i + 1 < n && (s[i] == 'x' || s[i] == 'X') && s[i + 1] == '?') {
        // Must come before the single-letter case, which would take the x alone and then fail on
        // the question mark.
        trait = 1;
        flags |= 1u << (s[i] == 'x' ? FLAG_DEBUG_LOWER_HEX : FLAG_DEBUG_UPPER_HEX);
        i += 2;
      } else if (i < n && is_ident(s[i]) && !is_digit(s[i])) {
        const usize start = i;
        while (i < n && is_ident(s[i])) ++i;
        // The whole run of letters is measured, so "{:xyz}" is reported as one unknown type at its
        // start.
        if (i - start != 1) return fail(Kind::UnknownTrait, start);
        switch (s[start]) {
          case 'x': trait = 2; break;
          case 'X': trait = 3; break;
          case 'o': trait = 4; break;
          case 'b': trait = 5; break;
          case 'e': trait = 6; break;
          case 'E': trait = 7; break;
          case 'p': trait = 8; break;
          default: return fail(Kind::UnknownTrait, start);
        }
      }
    }
    if (i >= n) return fail(Kind::Unterminated, open);
    if (s[i] != '}') return fail(Kind::BadSpec, i);
    if (overflow) return fail(Kind::BadSpec, open);
    ++i;
    // The precision of .* is taken before the value: in a leading "{:.*}" argument 0 is the
    // precision and argument 1 the value.
    if (star) {
      precision.tag = CountSpec::Param;
      precision.value = next_arg++;
    }
    const usize arg = explicit_arg ? index : next_arg++;
    if (arg >= args.len()) return fail(Kind::MissingArgument, open);
    if (args[arg].fns->by_trait[trait] == nullptr) return fail(Kind::NotImplemented, open);
    mark(arg);
    if (width.tag == CountSpec::Param) {
      if (Stop st = check_count(width.value, open); st != Stop::End) return st;
    }
    if (precision.tag == CountSpec::Param) {
      if (Stop st = check_count(precision.value, open); st != Stop::End) return st;
    }
    if (c == nullptr) return Stop::End;

    // The piece before the placeholder, its entry, the count entries, and its options.
    c->pieces[c->nspecs] = Str::from_raw_parts(s + piece_from, piece_end - piece_from);
    const usize value_entry = c->nentries++;
    c->entries[value_entry] = ArgumentV1{args[arg].value, args[arg].fns->by_trait[trait]};
    auto count_spec = [&](const Count& k) -> CountSpec {
      if (k.tag != CountSpec::Param) return CountSpec{k.tag, k.value};
      const RuntimeArg& a = args[k.value];
      usize& slot = c->counts[c->ncounts++];
      // Stored in the chunk rather than in a local, so the number outlives this call and is there
      // when the request is written.
      slot = a.fns->count(a.value);
      c->entries[c->nentries] = ArgumentV1::from_usize(slot);
      return CountSpec::param(c->nentries++);
    };
    // Width before precision fixes the order of their entries after the value; the spec itself
    // lists precision first.
    const CountSpec w = count_spec(width);
    const CountSpec p = count_spec(precision);
    c->specs[c->nspecs++] = ArgumentSpec{value_entry, p, w, fill, flags, align};
    return Stop::End;
  }

  // The first argument that nothing used.
  Option<usize> unused() const {
    // The answer counts only once the whole string has been parsed, since later placeholders may
    // still mark arguments.
    for (usize a = 0; a < args.len(); ++a)
      if (((used[a / 64] >> (a % 64)) & 1) == 0) return a;
    return None;
  }
};

}  // namespace
}  // namespace runtime_internal

vrel::Result<Unit, RuntimeFormatError> write_runtime(Write& out, Str format, Slice<RuntimeArg> args) {
  using namespace runtime_internal;
  if (args.len() > MAX_RUNTIME_ARGS) return Err(RuntimeFormatError(Kind::TooManyArguments, 0));
  Parser p{format.data(), format.len(), args};
  Chunk c;
  Stop st = p.run(&c);
  if (st == Stop::Error) return Err(p.err);
  // The rest of a long string is checked before anything is written.
  Parser rest = p;
  // The copy carries on with the cursor, next_arg and used bits of the first chunk, while p stays
  // at the chunk boundary for the rendering below. When the string fitted one chunk, the copied
  // bits are already complete.
  if (st == Stop::Full && rest.run(nullptr) == Stop::Error) return Err(rest.err);
  if (Option<usize> a = rest.unused()) return Err(RuntimeFormatError(Kind::UnusedArgument, *a));
  for (;;) {
    // Forty placeholders go out as requests of 16, 16 and 8. A failure in a later request comes
    // after the earlier ones have been written.
    if (fmt::write(out, c.request()).is_err()) return Err(RuntimeFormatError(Kind::Write, 0));
    if (st == Stop::End) return Ok();
    c.clear();
    st = p.run(&c);  // (checked above: no error now)
  }
}

Str RuntimeFormatError::description() const noexcept {
  switch (kind_) {
    case Kind::UnmatchedClose: return "invalid format string: unmatched `}` found";
    case Kind::Unterminated: return "invalid format string: expected `}` but the string ended";
    case Kind::UnknownTrait: return "invalid format string: unknown format type";
    case Kind::BadSpec: return "invalid format string: unexpected character in a placeholder's options";
    case Kind::NamedArgument: return "invalid format string: named arguments are not supported";
    case Kind::MissingPrecision: return "invalid format string: expected a precision after `.`";
    case Kind::BadFill: return "invalid format string: `{` and `}` cannot be fill characters";
    case Kind::MissingArgument: return "format string references an argument that was not given";
    case Kind::UnusedArgument: return "argument never used";
    case Kind::NotImplemented: return "format argument does not implement the requested trait";
    case Kind::CountNotUnsigned: return "a width or precision argument must be an unsigned integer";
    case Kind::TooManyArguments: return "too many format arguments";
    // Leaves the switch to share the general message below.
    case Kind::Write: break;
  }
  return "an error occurred when formatting an argument";
}

}  // namespace vrel::fmt

namespace vrel {

fmt::Result fmt::Display<fmt::RuntimeFormatError>::fmt(const fmt::RuntimeFormatError& e, fmt::Formatter& f) {
  using Kind = fmt::RuntimeFormatError::Kind;
  const usize at = e.position();
  switch (e.kind()) {
    // Here the position is an argument index; in the default case it is a byte offset into the
    // format string.
    case Kind::UnusedArgument: return fmt::write<"argument {} never used">(f, at);
    // write_runtime reports these two with position 0, which points at nothing, so it is left out.
    case Kind::TooManyArguments:
    case Kind::Write: return f.write_str(e.description());
    default: return fmt::write<"{} at byte {}">(f, e.description(), at);
  }
}

fmt::Result fmt::Debug<fmt::RuntimeFormatError::Kind>::fmt(const fmt::RuntimeFormatError::Kind& k,
                                                          fmt::Formatter& f) {
  using Kind = fmt::RuntimeFormatError::Kind;
  switch (k) {
    case Kind::UnmatchedClose: return f.write_str("UnmatchedClose");
    case Kind::Unterminated: return f.write_str("Unterminated");
    case Kind::UnknownTrait: return f.write_str("UnknownTrait");
    case Kind::BadSpec: return f.write_str("BadSpec");
    case Kind::NamedArgument: return f.write_str("NamedArgument");
    case Kind::MissingPrecision: return f.write_str("MissingPrecision");
    case Kind::BadFill: return f.write_str("BadFill");
    case Kind::MissingArgument: return f.write_str("MissingArgument");
    case Kind::UnusedArgument: return f.write_str("UnusedArgument");
    case Kind::NotImplemented: return f.write_str("NotImplemented");
    case Kind::CountNotUnsigned: return f.write_str("CountNotUnsigned");
    case Kind::TooManyArguments: return f.write_str("TooManyArguments");
    case Kind::Write: break;
  }
  return f.write_str("Write");
}

fmt::Result fmt::Debug<fmt::RuntimeFormatError>::fmt(const fmt::RuntimeFormatError& e, fmt::Formatter& f) {
  const fmt::RuntimeFormatError::Kind k = e.kind();
  const usize at = e.position();
  return f.debug_struct("RuntimeFormatError").field("kind", k).field("position", at).finish();
}

}  // namespace vrel
