// The structure builders behind every `Debug` rendering of a record, tuple, list, set or map.
//
//   return f.debug_struct("Point").field("x", p.x).field("y", p.y).finish();
//   // Point { x: 1, y: 2 }, or under {:#?} one indented line per field
//
// Each builder holds the formatter and the result so far; once a step fails every later step
// does nothing and `finish` reports the error. Under the formatter's `alternate` flag values are
// written through an indenting sink (`PadAdapter`), one field or entry per line. `DebugMap`
// panics when `key` and `value` calls do not alternate.
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

#include <utility>

namespace vrel::fmt {

struct PadAdapterState {
  bool at_line_start = true;
};

// Indents every line written through it by four spaces.
class VREL_API PadAdapter final : public Write {
 public:
  PadAdapter(Write& out, PadAdapterState& state) noexcept : out_(&out), state_(&state) {}
  Result write_str(Str s) override;

 private:
  Write* out_;
  PadAdapterState* state_;
};

class VREL_API DebugStruct {
 public:
  template <class T>
  DebugStruct& field(Str name, const T& value) {
    return field_erased(name, &value, &erased<Debug, T>);
  }
  DebugStruct& field_erased(Str name, const void* value, FmtFn fmt_fn);
  Result finish();
  Result finish_non_exhaustive();

 private:
  friend class Formatter;
  DebugStruct(Formatter& f, Result r) noexcept : fmt_(&f), result_(r), has_fields_(false) {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  bool has_fields_;
};

class VREL_API DebugTuple {
 public:
  template <class T>
  DebugTuple& field(const T& value) {
    return field_erased(&value, &erased<Debug, T>);
  }
  DebugTuple& field_erased(const void* value, FmtFn fmt_fn);
  Result finish();

 private:
  friend class Formatter;
  DebugTuple(Formatter& f, Result r, bool nameless) noexcept
      : fmt_(&f), result_(r), fields_(0), empty_name_(nameless) {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  usize fields_;
  bool empty_name_;
};

// What lists and sets share.
struct VREL_API DebugInner {
  Formatter* fmt;
  Result result;
  bool has_fields;

  void entry(const void* value, FmtFn fmt_fn);
  bool is_pretty() const noexcept { return fmt->alternate(); }
};

class VREL_API DebugList {
 public:
  template <class T>
  DebugList& entry(const T& value) {
    inner_.entry(&value, &erased<Debug, T>);
    return *this;
  }
  DebugList& entry_erased(const void* value, FmtFn fmt_fn) {
    inner_.entry(value, fmt_fn);
    return *this;
  }
  template <class Seq>
  DebugList& entries(const Seq& seq) {
    for (const auto& e : seq) entry(e);
    return *this;
  }
  Result finish();

 private:
  friend class Formatter;
  DebugList(Formatter& f, Result r) noexcept : inner_{&f, r, false} {}
  DebugInner inner_;
};

class VREL_API DebugSet {
 public:
  template <class T>
  DebugSet& entry(const T& value) {
    inner_.entry(&value, &erased<Debug, T>);
    return *this;
  }
  DebugSet& entry_erased(const void* value, FmtFn fmt_fn) {
    inner_.entry(value, fmt_fn);
    return *this;
  }
  template <class Seq>
  DebugSet& entries(const Seq& seq) {
    for (const auto& e : seq) entry(e);
    return *this;
  }
  Result finish();

 private:
  friend class Formatter;
  DebugSet(Formatter& f, Result r) noexcept : inner_{&f, r, false} {}
  DebugInner inner_;
};

class VREL_API DebugMap {
 public:
  template <class K, class V>
  DebugMap& entry(const K& key, const V& value) {
    return this->key(key).value(value);
  }
  template <class K>
  DebugMap& key(const K& k) {
    return key_erased(&k, &erased<Debug, K>);
  }
  template <class V>
  DebugMap& value(const V& v) {
    return value_erased(&v, &erased<Debug, V>);
  }
  // A sequence of pairs (anything with two members that a structured binding can take apart).
  template <class Seq>
  DebugMap& entries(const Seq& seq) {
    for (const auto& [k, v] : seq) entry(k, v);
    return *this;
  }
  DebugMap& key_erased(const void* key, FmtFn fmt_fn);
  DebugMap& value_erased(const void* value, FmtFn fmt_fn);
  Result finish();

 private:
  friend class Formatter;
  DebugMap(Formatter& f, Result r) noexcept
      : fmt_(&f), result_(r), has_fields_(false), has_key_(false), state_() {}
  bool is_pretty() const noexcept { return fmt_->alternate(); }

  Formatter* fmt_;
  Result result_;
  bool has_fields_;
  bool has_key_;
  PadAdapterState state_;
};

}  // namespace vrel::fmt
