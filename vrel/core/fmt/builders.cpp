/*
 * Renders records, tuples, lists, sets and maps piece by piece through a Formatter. An entry point
 * writes the name or opening bracket and hands that write's result to the builder, which then
 * carries it from call to call. Entries go straight to the formatter in the compact form; in the
 * pretty form they pass through a PadAdapter around the formatter's sink, so nested structures
 * stack their indentation. Closing brackets bypass the builder's own adapter and so line up with
 * the enclosing level.
 */
#include "vrel/core/fmt/builders.h"

#include "vrel/core/panicking.h"

#include <cstring>

namespace vrel::fmt {

Result PadAdapter::write_str(Str s) {
  while (!s.is_empty()) {
    // Indentation waits until text follows a newline, so "a\nb" goes out as indent, "a\n", indent,
    // "b". A final newline only sets the flag, which lets the closing bracket start unindented.
    if (state_->at_line_start) VREL_TRY(out_->write_str("    "));
    const void* nl = std::memchr(s.data(), '\n', s.len());
    usize split;
    if (nl != nullptr) {
      // The + 1 keeps the newline in the slice before it, so each pass writes at most one line.
      split = static_cast<usize>(static_cast<const char*>(nl) - s.data()) + 1;
      state_->at_line_start = true;
    } else {
      split = s.len();
      state_->at_line_start = false;
    }
    VREL_TRY(out_->write_str(s.slice_unchecked(0, split)));
    s = s.slice_unchecked(split, s.len());
  }
  return Ok();
}

namespace {
// Formats `value` through an indenting sink with a copy of `f`'s options, then writes `tail`
// through the same sink.
Result write_nested(Formatter& f, PadAdapterState& state, const void* value, FmtFn fmt_fn, Str tail) {
  // The state belongs to the caller because the adapter dies with this call, while a map needs the
  // line position to survive from key to value.
  PadAdapter pad(f.sink(), state);
  // The copied options include `alternate`, so a structure inside `value` is laid out in the
  // pretty form too.
  Formatter nested = f.wrap_buf(pad);
  VREL_TRY(fmt_fn(value, nested));
  return nested.write_str(tail);
}
}  // namespace

// ---- Formatter entry points -------------------------------------------------------------------

DebugStruct Formatter::debug_struct(Str name) { return DebugStruct(*this, write_str(name)); }

// Whether the name is empty is kept for `finish`, which needs it for the one-field comma.
DebugTuple Formatter::debug_tuple(Str name) { return DebugTuple(*this, write_str(name), name.is_empty()); }

DebugList Formatter::debug_list() { return DebugList(*this, write_str("[")); }

DebugSet Formatter::debug_set() { return DebugSet(*this, write_str("{")); }

DebugMap Formatter::debug_map() { return DebugMap(*this, write_str("{")); }

// ---- DebugStruct --------------------------------------------------------------------------------

DebugStruct& DebugStruct::field_erased(Str name, const void* value, FmtFn fmt_fn) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (is_pretty()) {
        // The brace is opened by the first field, so a record without fields prints as its bare
        // name.
        if (!has_fields_) VREL_TRY(fmt_->write_str(" {\n"));
        PadAdapterState state;
        PadAdapter pad(fmt_->sink(), state);
        Formatter nested = fmt_->wrap_buf(pad);
        VREL_TRY(nested.write_str(name));
        VREL_TRY(nested.write_str(": "));
        VREL_TRY(fmt_fn(value, nested));
        return nested.write_str(",\n");
      }
      VREL_TRY(fmt_->write_str(has_fields_ ? Str(", ") : Str(" { ")));
      VREL_TRY(fmt_->write_str(name));
      VREL_TRY(fmt_->write_str(": "));
      return fmt_fn(value, *fmt_);
    }();
  }
  has_fields_ = true;
  return *this;
}

Result DebugStruct::finish() {
  // With no fields no brace was opened, so none is closed. Pretty fields already end in a newline,
  // hence no space before the brace.
  if (has_fields_ && result_.is_ok()) result_ = fmt_->write_str(is_pretty() ? Str("}") : Str(" }"));
  return result_;
}

Result DebugStruct::finish_non_exhaustive() {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (is_pretty()) {
        if (!has_fields_) VREL_TRY(fmt_->write_str(" {\n"));
        // A fresh state starts at a line start, so ".." is indented like a field; the brace then
        // goes through the outer formatter.
        PadAdapterState state;
        PadAdapter pad(fmt_->sink(), state);
        VREL_TRY(pad.write_str("..\n"));
        return fmt_->write_str("}");
      }
      return fmt_->write_str(has_fields_ ? Str(", .. }") : Str(" { .. }"));
    }();
  }
  return result_;
}

// ---- DebugTuple ---------------------------------------------------------------------------------

DebugTuple& DebugTuple::field_erased(const void* value, FmtFn fmt_fn) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (is_pretty()) {
        if (fields_ == 0) VREL_TRY(fmt_->write_str("(\n"));
        PadAdapterState state;
        return write_nested(*fmt_, state, value, fmt_fn, ",\n");
      }
      VREL_TRY(fmt_->write_str(fields_ == 0 ? Str("(") : Str(", ")));
      return fmt_fn(value, *fmt_);
    }();
  }
  fields_ += 1;
  return *this;
}

Result DebugTuple::finish() {
  if (fields_ > 0 && result_.is_ok()) {
    result_ = [&]() -> Result {
      // A nameless tuple of one field prints as "(1,)", which tells it apart from a parenthesized
      // value. In the pretty form the field has already written its comma.
      if (fields_ == 1 && empty_name_ && !is_pretty()) VREL_TRY(fmt_->write_str(","));
      return fmt_->write_str(")");
    }();
  }
  return result_;
}

// ---- lists and sets -----------------------------------------------------------------------------

void DebugInner::entry(const void* value, FmtFn fmt_fn) {
  if (result.is_ok()) {
    result = [&]() -> Result {
      if (is_pretty()) {
        // The newline after the opening bracket comes with the first entry, so an empty list stays
        // "[]" in both forms.
        if (!has_fields) VREL_TRY(fmt->write_str("\n"));
        PadAdapterState state;
        return write_nested(*fmt, state, value, fmt_fn, ",\n");
      }
      if (has_fields) VREL_TRY(fmt->write_str(", "));
      return fmt_fn(value, *fmt);
    }();
  }
  has_fields = true;
}

Result DebugList::finish() {
  if (inner_.result.is_err()) return inner_.result;
  return inner_.fmt->write_str("]");
}

Result DebugSet::finish() {
  if (inner_.result.is_err()) return inner_.result;
  return inner_.fmt->write_str("}");
}

// ---- DebugMap -----------------------------------------------------------------------------------

DebugMap& DebugMap::key_erased(const void* key, FmtFn fmt_fn) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      // Checked only while the result is ok: after a failed write, calls out of order are ignored
      // instead of panicking.
      if (has_key_)
        panicking::panic("attempted to begin a new map entry without completing the previous one", Location{});
      if (is_pretty()) {
        if (!has_fields_) VREL_TRY(fmt_->write_str("\n"));
        // Reset for each key so that it starts on an indented line. The value reuses this state,
        // which after ": " is in mid-line, and so follows its key without an indent.
        state_ = PadAdapterState{};
        return write_nested(*fmt_, state_, key, fmt_fn, ": ");
      }
      if (has_fields_) VREL_TRY(fmt_->write_str(", "));
      VREL_TRY(fmt_fn(key, *fmt_));
      return fmt_->write_str(": ");
    }();
    // Set only once the key is fully written; after a failed key the error stops the value step as
    // well.
    if (result_.is_ok()) has_key_ = true;
  }
  return *this;
}

DebugMap& DebugMap::value_erased(const void* value, FmtFn fmt_fn) {
  if (result_.is_ok()) {
    result_ = [&]() -> Result {
      if (!has_key_) panicking::panic("attempted to format a map value before its key", Location{});
      if (is_pretty()) return write_nested(*fmt_, state_, value, fmt_fn, ",\n");
      return fmt_fn(value, *fmt_);
    }();
    has_key_ = false;
  }
  has_fields_ = true;
  return *this;
}

Result DebugMap::finish() {
  // The error goes first, so a failed write is reported as an error and not as a partial entry.
  if (result_.is_err()) return result_;
  if (has_key_) panicking::panic("attempted to finish a map with a partial entry", Location{});
  return fmt_->write_str("}");
}

}  // namespace vrel::fmt
