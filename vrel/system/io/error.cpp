/*
 * Turns the three forms of `Error` into kinds, texts and printed output, and manages the heap
 * record of the `Custom` form. The form tag decides which payload member may be read, so the
 * accessors and the printers branch on it first. An `Os` error holds just a number; its kind and
 * message are looked up whenever they are asked for. A `Custom` error passes requests for text,
 * source and cause on to the inner error.
 */
#include "vrel/system/io/error.h"

#include "vrel/alloc/alloc.h"
#include "vrel/alloc/boxed.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/sys/unix/os.h"

#include <new>

namespace vrel::io {

namespace {
// Indexed by the numeric value of `ErrorKind`, as is the name table below, so the order must
// follow the enumeration: `TimedOut` is 13 and finds "timed out" here.
constexpr Str DESCRIPTIONS[ERROR_KIND_COUNT] = {
    "entity not found",       "permission denied",     "connection refused",    "connection reset",
    "connection aborted",     "not connected",         "address in use",        "address not available",
    "broken pipe",            "entity already exists", "operation would block", "invalid input parameter",
    "invalid data",           "timed out",             "write zero",            "operation interrupted",
    "other os error",         "unexpected end of file",
};
constexpr Str NAMES[ERROR_KIND_COUNT] = {
    "NotFound",     "PermissionDenied", "ConnectionRefused", "ConnectionReset", "ConnectionAborted",
    "NotConnected", "AddrInUse",        "AddrNotAvailable",  "BrokenPipe",      "AlreadyExists",
    "WouldBlock",   "InvalidInput",     "InvalidData",       "TimedOut",        "WriteZero",
    "Interrupted",  "Other",            "UnexpectedEof",
};
}  // namespace

Str description(ErrorKind kind) noexcept { return DESCRIPTIONS[static_cast<u8>(kind)]; }
Str name(ErrorKind kind) noexcept { return NAMES[static_cast<u8>(kind)]; }

Error Error::last_os_error() noexcept { return from_raw_os_error(sys::unix::os::errno_()); }

Error Error::new_boxed(ErrorKind kind, error::BoxError&& inner) {
  auto* c = static_cast<io_internal::Custom*>(
      static_cast<void*>(boxed_internal::allocate_or_die(alloc::Layout::of<io_internal::Custom>())));
  ::new (static_cast<void*>(c)) io_internal::Custom{std::move(inner), kind};
  // Starts in the `Simple` form, which owns nothing, so changing the tag leaks nothing; from then
  // on `e` owns the record.
  Error e;
  e.tag_ = Tag::Custom;
  e.custom_ = c;
  return e;
}

void Error::drop_custom(io_internal::Custom* c) noexcept {
  // The inner error is destroyed first, since `dealloc` gives back storage alone. The layout must
  // match the one `new_boxed` allocated with.
  c->~Custom();
  alloc::dealloc(c, alloc::Layout::of<io_internal::Custom>());
}

ErrorKind Error::kind() const noexcept {
  switch (tag_) {
    case Tag::Os: return sys::unix::decode_error_kind(code_);
    case Tag::Simple: return kind_;
    case Tag::Custom: return custom_->kind;
  }
  // The three tags return above; a new form needs a case here and in both printers, or control
  // would run into undefined behaviour.
  __builtin_unreachable();
}

// For an `Os` error this is the text of its kind, not the platform message that Display prints.
Str Error::description() const noexcept {
  if (tag_ == Tag::Custom) return custom_->error->description();
  return io::description(kind());
}

Option<const error::Error&> Error::source() const noexcept {
  if (tag_ == Tag::Custom) return custom_->error->source();
  return None;
}

Option<const error::Error&> Error::cause() const noexcept {
  if (tag_ == Tag::Custom) return custom_->error->cause();
  return None;
}

}  // namespace vrel::io

namespace vrel {

fmt::Result fmt::Debug<io::ErrorKind>::fmt(const io::ErrorKind& k, fmt::Formatter& f) {
  return f.write_str(io::name(k));
}

fmt::Result fmt::Display<io::Error>::fmt(const io::Error& e, fmt::Formatter& f) {
  switch (e.tag_) {
    case io::Error::Tag::Os: {
      String detail = sys::unix::os::error_string(e.code_);
      return fmt::write<"{} (os error {})">(f, detail, e.code_);
    }
    case io::Error::Tag::Simple: return f.pad(io::description(e.kind_));
    case io::Error::Tag::Custom: return e.custom_->error->fmt_display(f);
  }
  __builtin_unreachable();
}

fmt::Result fmt::Debug<io::Error>::fmt(const io::Error& e, fmt::Formatter& f) {
  switch (e.tag_) {
    case io::Error::Tag::Os: {
      io::ErrorKind kind = sys::unix::decode_error_kind(e.code_);
      String message = sys::unix::os::error_string(e.code_);
      return f.debug_struct("Os").field("code", e.code_).field("kind", kind).field("message", message).finish();
    }
    case io::Error::Tag::Simple: return f.debug_tuple("Kind").field(e.kind_).finish();
    case io::Error::Tag::Custom:
      return f.debug_struct("Custom").field("kind", e.custom_->kind).field("error", e.custom_->error).finish();
  }
  __builtin_unreachable();
}

}  // namespace vrel
