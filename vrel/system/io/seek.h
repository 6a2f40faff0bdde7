// `io::Seek`: a stream with a position, and `SeekFrom`, where a seek goes.
//
//   VREL_TRY(file.seek(vrel::io::SeekFrom::start(0)));
//   vrel::u64 here = VREL_TRY(file.stream_position());
//
// `seek` moves the position and returns the new one, counted from the start. Seeking before
// the start is an error; seeking past the end is allowed where the stream allows it.
//
// Virtual slot order (after the two destructor slots): `seek`, `stream_position`.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"

namespace vrel::io {

// Start (an unsigned offset from the start), End or Current (a signed offset from the end or
// from the current position). Representation: the kind, then the offset's 64 bits.
class SeekFrom {
 public:
  enum class Kind : u8 { Start, End, Current };

  static constexpr SeekFrom start(u64 n) noexcept { return SeekFrom(Kind::Start, n); }
  static constexpr SeekFrom end(i64 n) noexcept { return SeekFrom(Kind::End, static_cast<u64>(n)); }
  static constexpr SeekFrom current(i64 n) noexcept { return SeekFrom(Kind::Current, static_cast<u64>(n)); }

  constexpr Kind kind() const noexcept { return kind_; }
  // The offset of `Start`.
  constexpr u64 start_offset() const noexcept { return bits_; }
  // The offset of `End` and `Current`.
  constexpr i64 offset() const noexcept { return static_cast<i64>(bits_); }

  constexpr bool operator==(const SeekFrom&) const noexcept = default;

 private:
  constexpr SeekFrom(Kind k, u64 bits) noexcept : kind_(k), bits_(bits) {}
  Kind kind_;
  u64 bits_;
};

class VREL_API Seek {
 public:
  // noexcept(false) as `Write`'s, so that one type can be several kinds of stream.
  virtual ~Seek() noexcept(false);

  // Moves to `pos`; returns the new position from the start.
  virtual Result<u64> seek(SeekFrom pos) = 0;
  // The current position. Default: `seek(SeekFrom::current(0))`.
  virtual Result<u64> stream_position();

 protected:
  Seek() = default;
  Seek(const Seek&) = default;
  Seek(Seek&&) = default;
  Seek& operator=(const Seek&) = default;
  Seek& operator=(Seek&&) = default;
};

}  // namespace vrel::io

namespace vrel {
// Start(5), End(-2), Current(0)
template <>
struct fmt::Debug<io::SeekFrom> {
  VREL_API static fmt::Result fmt(const io::SeekFrom& s, fmt::Formatter& f);
};
}  // namespace vrel
