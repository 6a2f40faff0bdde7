// Lossy UTF-8 decoding: bytes as text, with every broken sequence standing for one U+FFFD.
//
//   for (vrel::str::Utf8LossyChunk c : vrel::str::Utf8Lossy::from_bytes(bytes).chunks()) ...;
//   vrel::fmt::write<"{}">(sink, vrel::str::Utf8Lossy::from_bytes(bytes));   // U+FFFD for each break
//
// The chunks cover the input in order: each is a valid text followed by the broken bytes
// (0 to 3) of one invalid sequence; only the last may have no broken bytes. Decoding never
// fails and allocates nothing.
#pragma once

#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/internal/iter_support.h"
#include "vrel/core/str/str_type.h"
#include "vrel/core/types.h"

namespace vrel::str {

struct Utf8LossyChunk {
  // Valid text.
  Str valid;
  // The invalid sequence right after it (empty only for the last chunk).
  Slice<u8> broken;
};

// The bytes not yet decoded.
class Utf8LossyChunksIter : public str_internal::Iterable<Utf8LossyChunksIter> {
 public:
  explicit Utf8LossyChunksIter(Slice<u8> source) noexcept : source_(source) {}
  VREL_API Option<Utf8LossyChunk> next() noexcept;

 private:
  Slice<u8> source_;
};

class Utf8Lossy {
 public:
  static Utf8Lossy from_bytes(Slice<u8> bytes) noexcept { return Utf8Lossy(bytes); }
  Utf8LossyChunksIter chunks() const noexcept { return Utf8LossyChunksIter(bytes_); }
  Slice<u8> as_bytes() const noexcept { return bytes_; }

 private:
  explicit Utf8Lossy(Slice<u8> bytes) noexcept : bytes_(bytes) {}
  Slice<u8> bytes_;
};

}  // namespace vrel::str

namespace vrel {
// Utf8LossyChunk { valid: "a", broken: [240, 144, 128] }
template <>
struct fmt::Debug<str::Utf8LossyChunk> {
  VREL_API static fmt::Result fmt(const str::Utf8LossyChunk& c, fmt::Formatter& f);
};
// The text with U+FFFD for each broken sequence. Width, precision and fill apply only when the
// input is valid as a whole (the text is then padded as one piece).
template <>
struct fmt::Display<str::Utf8Lossy> {
  VREL_API static fmt::Result fmt(const str::Utf8Lossy& l, fmt::Formatter& f);
};
// Quoted: the valid text with the characters that `Debug` escapes escaped, and each broken byte
// as \xNN.
template <>
struct fmt::Debug<str::Utf8Lossy> {
  VREL_API static fmt::Result fmt(const str::Utf8Lossy& l, fmt::Formatter& f);
};
}  // namespace vrel
