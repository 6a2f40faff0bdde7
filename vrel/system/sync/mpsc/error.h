// Why a channel operation failed.
//
//   vrel::Result<int, vrel::sync::mpsc::TryRecvError> r = rx.try_recv();
//   if (r.is_err() && r.unwrap_err_unchecked() == vrel::sync::mpsc::TryRecvError::Empty) later();
//
// Receiving:
//   RecvError                       "receiving on a closed channel" (every sender is gone and
//                                   nothing is left)
//   TryRecvError Empty              "receiving on an empty channel" (nothing there right now)
//   TryRecvError Disconnected       "receiving on a closed channel"
//   RecvTimeoutError Timeout        "timed out waiting on channel"
//   RecvTimeoutError Disconnected   "channel is empty and sending half is closed"
// Sending, each holding the value that could not be sent, so the sender gets it back:
//   SendError<T>                    "sending on a closed channel" (the receiver is gone)
//   TrySendError<T> Full            "sending on a full channel" (a bounded channel with no room,
//                                   or a rendezvous channel with no receiver waiting)
//   TrySendError<T> Disconnected    "sending on a closed channel"
// The texts are the `Display` forms and what `description()` returns; `Debug` shows the type
// name (RecvError), the variant (Empty, Disconnected, Timeout), SendError { .. }, Full(..) or
// Disconnected(..) (the held value is not shown). A `RecvError` converts into the
// Disconnected value of `TryRecvError` and of `RecvTimeoutError`, a `SendError` into the
// Disconnected value of `TrySendError`. All of them are error values (`error::BoxError` takes
// them).
#pragma once

#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"

#include <utility>

namespace vrel::sync::mpsc {

struct RecvError {
  static constexpr Str description() noexcept { return "receiving on a closed channel"; }
  constexpr bool operator==(const RecvError&) const noexcept = default;
};

class TryRecvError {
 public:
  enum Kind : u8 { Empty, Disconnected };
  constexpr TryRecvError(Kind k) noexcept : kind_(k) {}
  constexpr TryRecvError(RecvError) noexcept : kind_(Disconnected) {}

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr Str description() const noexcept {
    return kind_ == Empty ? Str("receiving on an empty channel") : Str("receiving on a closed channel");
  }
  constexpr bool operator==(const TryRecvError&) const noexcept = default;

 private:
  Kind kind_;
};

class RecvTimeoutError {
 public:
  enum Kind : u8 { Timeout, Disconnected };
  constexpr RecvTimeoutError(Kind k) noexcept : kind_(k) {}
  constexpr RecvTimeoutError(RecvError) noexcept : kind_(Disconnected) {}

  constexpr Kind kind() const noexcept { return kind_; }
  constexpr Str description() const noexcept {
    return kind_ == Timeout ? Str("timed out waiting on channel") : Str("channel is empty and sending half is closed");
  }
  constexpr bool operator==(const RecvTimeoutError&) const noexcept = default;

 private:
  Kind kind_;
};

template <class T>
class SendError {
 public:
  explicit SendError(T value) : value_(std::move(value)) {}

  // The value that was not sent.
  T into_inner() && { return std::move(value_); }
  const T& get_ref() const noexcept { return value_; }
  static constexpr Str description() noexcept { return "sending on a closed channel"; }

 private:
  T value_;
};

template <class T>
class TrySendError {
 public:
  enum Kind : u8 { Full, Disconnected };
  TrySendError(Kind k, T value) : kind_(k), value_(std::move(value)) {}
  TrySendError(SendError<T>&& e) : kind_(Disconnected), value_(std::move(e).into_inner()) {}

  Kind kind() const noexcept { return kind_; }
  bool is_full() const noexcept { return kind_ == Full; }
  bool is_disconnected() const noexcept { return kind_ == Disconnected; }
  T into_inner() && { return std::move(value_); }
  const T& get_ref() const noexcept { return value_; }
  Str description() const noexcept {
    return kind_ == Full ? Str("sending on a full channel") : Str("sending on a closed channel");
  }

 private:
  Kind kind_;
  T value_;
};

}  // namespace vrel::sync::mpsc

namespace vrel::fmt {

template <>
struct Display<sync::mpsc::RecvError> {
  VREL_API static Result fmt(const sync::mpsc::RecvError& e, Formatter& f);
};
template <>
struct Debug<sync::mpsc::RecvError> {
  VREL_API static Result fmt(const sync::mpsc::RecvError& e, Formatter& f);
};
template <>
struct Display<sync::mpsc::TryRecvError> {
  VREL_API static Result fmt(const sync::mpsc::TryRecvError& e, Formatter& f);
};
template <>
struct Debug<sync::mpsc::TryRecvError> {
  VREL_API static Result fmt(const sync::mpsc::TryRecvError& e, Formatter& f);
};
template <>
struct Display<sync::mpsc::RecvTimeoutError> {
  VREL_API static Result fmt(const sync::mpsc::RecvTimeoutError& e, Formatter& f);
};
template <>
struct Debug<sync::mpsc::RecvTimeoutError> {
  VREL_API static Result fmt(const sync::mpsc::RecvTimeoutError& e, Formatter& f);
};

template <class T>
struct Display<sync::mpsc::SendError<T>> {
  static Result fmt(const sync::mpsc::SendError<T>& e, Formatter& f) { return f.pad(e.description()); }
};
template <class T>
struct Debug<sync::mpsc::SendError<T>> {
  static Result fmt(const sync::mpsc::SendError<T>&, Formatter& f) { return f.write_str("SendError { .. }"); }
};
template <class T>
struct Display<sync::mpsc::TrySendError<T>> {
  static Result fmt(const sync::mpsc::TrySendError<T>& e, Formatter& f) { return f.pad(e.description()); }
};
template <class T>
struct Debug<sync::mpsc::TrySendError<T>> {
  static Result fmt(const sync::mpsc::TrySendError<T>& e, Formatter& f) {
    return f.write_str(e.is_full() ? Str("Full(..)") : Str("Disconnected(..)"));
  }
};

}  // namespace vrel::fmt
