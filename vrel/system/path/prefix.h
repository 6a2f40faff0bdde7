// Path prefixes: the drive and share forms that begin paths on platforms that have them
// (`Verbatim`, `VerbatimUNC`, `VerbatimDisk`, `DeviceNS`, `UNC`, `Disk`). This platform has none:
// parsing a path never finds a prefix, so a `Component` of the prefix kind only exists when a
// program builds one. The types are here for code that is written for every platform.
//
//   vrel::path::Prefix p = vrel::path::Prefix::disk('C');   p.is_verbatim();   // false
//   vrel::path::PrefixComponent c(vrel::OsStr("C:"), p);   c.kind() == p;
//
// A `Prefix` and a `PrefixComponent` are views: their texts must not outlive the bytes they
// view. Debug forms are named after the members: Disk(67), UNC("server", "share"), and
// PrefixComponent { raw: "C:", parsed: Disk(67) }.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/ffi/os_str.h"

#include <compare>

namespace vrel::path {

class Prefix {
 public:
  // In declaration order, which is also the ordering of prefixes of different kinds.
  enum class Kind : u8 { Verbatim, VerbatimUNC, VerbatimDisk, DeviceNS, UNC, Disk };

  static constexpr Prefix verbatim(OsStr s) noexcept { return Prefix(Kind::Verbatim, s, OsStr(), 0); }
  static constexpr Prefix verbatim_unc(OsStr server, OsStr share) noexcept {
    return Prefix(Kind::VerbatimUNC, server, share, 0);
  }
  static constexpr Prefix verbatim_disk(u8 drive) noexcept { return Prefix(Kind::VerbatimDisk, OsStr(), OsStr(), drive); }
  static constexpr Prefix device_ns(OsStr s) noexcept { return Prefix(Kind::DeviceNS, s, OsStr(), 0); }
  static constexpr Prefix unc(OsStr server, OsStr share) noexcept { return Prefix(Kind::UNC, server, share, 0); }
  static constexpr Prefix disk(u8 drive) noexcept { return Prefix(Kind::Disk, OsStr(), OsStr(), drive); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The first text (Verbatim, DeviceNS; the server of the UNC forms), the second (the share of
  // the UNC forms), the drive letter (the Disk forms); empty or 0 where a form has none.
  constexpr OsStr first() const noexcept { return first_; }
  constexpr OsStr second() const noexcept { return second_; }
  constexpr u8 drive() const noexcept { return drive_; }
  constexpr bool is_verbatim() const noexcept {
    return kind_ == Kind::Verbatim || kind_ == Kind::VerbatimUNC || kind_ == Kind::VerbatimDisk;
  }

  bool operator==(const Prefix& o) const noexcept {
    return kind_ == o.kind_ && first_ == o.first_ && second_ == o.second_ && drive_ == o.drive_;
  }
  std::strong_ordering operator<=>(const Prefix& o) const noexcept {
    if (kind_ != o.kind_) return kind_ <=> o.kind_;
    if (auto c = first_ <=> o.first_; c != 0) return c;
    if (auto c = second_ <=> o.second_; c != 0) return c;
    return drive_ <=> o.drive_;
  }

 private:
  constexpr Prefix(Kind k, OsStr a, OsStr b, u8 d) noexcept : kind_(k), drive_(d), first_(a), second_(b) {}
  Kind kind_;
  u8 drive_;
  OsStr first_;
  OsStr second_;
};

// A prefix as it appears in a path: the raw text and what it was parsed as. Equality and
// ordering look at the parsed prefix only.
class PrefixComponent {
 public:
  constexpr PrefixComponent(OsStr raw, Prefix parsed) noexcept : raw_(raw), parsed_(parsed) {}

  constexpr Prefix kind() const noexcept { return parsed_; }
  constexpr OsStr as_os_str() const noexcept { return raw_; }

  bool operator==(const PrefixComponent& o) const noexcept { return parsed_ == o.parsed_; }
  std::strong_ordering operator<=>(const PrefixComponent& o) const noexcept { return parsed_ <=> o.parsed_; }

 private:
  OsStr raw_;
  Prefix parsed_;
};

}  // namespace vrel::path

namespace vrel {
template <>
struct fmt::Debug<path::Prefix> {
  VREL_API static fmt::Result fmt(const path::Prefix& p, fmt::Formatter& f);
};
template <>
struct fmt::Debug<path::PrefixComponent> {
  VREL_API static fmt::Result fmt(const path::PrefixComponent& p, fmt::Formatter& f);
};
}  // namespace vrel
