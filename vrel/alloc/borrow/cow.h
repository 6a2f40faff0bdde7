// `Cow<B>`: clone-on-write, either a borrowed view `B` or an owned value of `B`'s owned form
// (`Cow<Str>` holds a `Str` or a `String`; `Cow<Slice<T>>` a `Slice<T>` or a `Vec<T>`).
//
//   vrel::Cow<vrel::Str> c = vrel::Cow<vrel::Str>::borrowed("abc");
//   c += "def";   // now owned: "abcdef", allocated at exactly 6 bytes
//
// Reading (`*c`, `as_ref()`) always gives the view. `to_mut()` first makes an owned copy when
// borrowed. A borrowed `Cow` must not outlive what it borrows. Appending text to a `Cow<Str>`
// (`+=`): an empty left side becomes the right side (a borrowed right side stays borrowed);
// an empty right side changes nothing; otherwise a borrowed left side is first copied into an
// owned string of exactly both lengths, then the right side is appended.
//
// Representation: a tag byte (0 borrowed, 1 owned) and the view or the owned value.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/alloc/vec.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <new>
#include <utility>

namespace vrel {

// The owned form of a borrowed view, and the conversions between them.
template <class B>
struct ToOwned;
template <>
struct ToOwned<Str> {
  using Owned = String;
  static String to_owned(Str s) { return String::from(s); }
  static Str view(const String& s) noexcept { return s.as_str(); }
};
template <class T>
struct ToOwned<Slice<T>> {
  using Owned = Vec<T>;
  static Vec<T> to_owned(Slice<T> s) { return Vec<T>::from_slice(s); }
  static Slice<T> view(const Vec<T>& v) noexcept { return v.as_slice(); }
};

template <class B>
class Cow {
 public:
  using Owned = typename ToOwned<B>::Owned;
  using trivially_relocatable = void;

  static Cow borrowed(B b) noexcept { return Cow(b); }
  static Cow owned(Owned o) noexcept { return Cow(std::move(o)); }
  Cow(B b) noexcept : owned_flag_(false), b_(b) {}
  Cow(Owned&& o) noexcept : owned_flag_(true), o_(std::move(o)) {}

  // A borrowed `Cow` copies the view; an owned one clones the value.
  Cow(const Cow& c) : owned_flag_(c.owned_flag_) {
    if (owned_flag_) {
      ::new (&o_) Owned(ToOwned<B>::to_owned(c.as_ref()));
    } else {
      b_ = c.b_;
    }
  }
  Cow(Cow&& c) noexcept : owned_flag_(c.owned_flag_) {
    if (owned_flag_) {
      ::new (&o_) Owned(std::move(c.o_));
    } else {
      b_ = c.b_;
    }
  }
  Cow& operator=(const Cow& c) {
    if (this != &c) *this = Cow(c);
    return *this;
  }
  Cow& operator=(Cow&& c) noexcept {
    if (this != &c) {
      reset();
      owned_flag_ = c.owned_flag_;
      if (owned_flag_) {
        ::new (&o_) Owned(std::move(c.o_));
      } else {
        b_ = c.b_;
      }
    }
    return *this;
  }
  ~Cow() { reset(); }

  bool is_borrowed() const noexcept { return !owned_flag_; }
  bool is_owned() const noexcept { return owned_flag_; }
  B as_ref() const noexcept { return owned_flag_ ? ToOwned<B>::view(o_) : b_; }
  B operator*() const noexcept { return as_ref(); }
  operator B() const noexcept { return as_ref(); }

  // The owned value, made by copying the view first when borrowed.
  Owned& to_mut() {
    if (!owned_flag_) {
      Owned o = ToOwned<B>::to_owned(b_);
      ::new (&o_) Owned(std::move(o));
      owned_flag_ = true;
    }
    return o_;
  }
  Owned into_owned() && {
    if (owned_flag_) return std::move(o_);
    return ToOwned<B>::to_owned(b_);
  }

  // Appending text (`Cow<Str>` only).
  Cow& operator+=(Str rhs)
    requires std::is_same_v<B, Str>
  {
    if (as_ref().is_empty()) {
      *this = Cow(rhs);
    } else if (!rhs.is_empty()) {
      append_owned(rhs);
    }
    return *this;
  }
  Cow& operator+=(const Cow& rhs)
    requires std::is_same_v<B, Str>
  {
    if (as_ref().is_empty()) {
      *this = rhs;
    } else if (!rhs.as_ref().is_empty()) {
      append_owned(rhs.as_ref());
    }
    return *this;
  }

  template <class U>
  bool operator==(const U& other) const {
    return as_ref() == other;
  }
  bool operator==(const Cow& other) const { return as_ref() == other.as_ref(); }

 private:
  void reset() noexcept {
    if (owned_flag_) o_.~Owned();
    owned_flag_ = false;
  }
  void append_owned(Str rhs) {
    if (!owned_flag_) {
      String s = String::with_capacity(b_.len() + rhs.len());
      s.push_str(b_);
      ::new (&o_) Owned(std::move(s));
      owned_flag_ = true;
    }
    o_.push_str(rhs);
  }

  bool owned_flag_;
  union {
    B b_;
    Owned o_;
  };
};

// A `Cow` formats as its view.
template <class B>
  requires fmt::Implements<fmt::Display, B>
struct fmt::Display<Cow<B>> {
  static auto fmt(const Cow<B>& c, auto& f) { return fmt::Display<B>::fmt(c.as_ref(), f); }
};
template <class B>
  requires fmt::Implements<fmt::Debug, B>
struct fmt::Debug<Cow<B>> {
  static auto fmt(const Cow<B>& c, auto& f) { return fmt::Debug<B>::fmt(c.as_ref(), f); }
};

// Owned text from clone-on-write text: moved when owned, copied at exact size when borrowed.
inline String into_string(Cow<Str>&& c) { return std::move(c).into_owned(); }

}  // namespace vrel
