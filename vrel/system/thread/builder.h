// `Builder`: the options of a thread to spawn, its name and its stack size.
//
//   auto h = vrel::thread::Builder::new_().name(vrel::String::from("worker")).stack_size(64 * 1024)
//                .spawn([] { return 1; });   // io::Result<JoinHandle<int>>
//
// Both options are absent at first: an unnamed thread with the default stack size
// (`VREL_MIN_STACK`, else 2 MiB). The name is the thread's `Thread::name` and shows in its
// panic reports; the host is given it too (this host keeps at most 15 bytes of it). A stack
// size below the host's minimum gets that minimum. `spawn` and `spawn_scoped` consume the
// builder and return the host's error when no thread can be started (the closure is then
// released unrun); otherwise they work as `thread::spawn` ("spawn.h") and `Scope::spawn`
// ("scoped.h"). A name holding a NUL byte panics with "thread name may not contain interior
// null bytes: " + the conversion error. `Debug`: Builder { name: Some("worker"), stack_size: None }.
#pragma once

#include "vrel/alloc/string.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/macros.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/result.h"
#include "vrel/core/types.h"
#include "vrel/system/io/error.h"
#include "vrel/system/thread/internal/spawn.h"
#include "vrel/system/thread/scoped.h"
#include "vrel/system/thread/spawn.h"

#include <type_traits>
#include <utility>

namespace vrel::thread {

class VREL_API Builder {
 public:
  Builder() noexcept = default;
  static Builder new_() noexcept { return Builder(); }

  Builder name(String name) && {
    name_ = std::move(name);
    return std::move(*this);
  }
  Builder& name(String name) & {
    name_ = std::move(name);
    return *this;
  }
  Builder stack_size(usize size) && {
    stack_size_ = size;
    return std::move(*this);
  }
  Builder& stack_size(usize size) & {
    stack_size_ = size;
    return *this;
  }

  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&>
  io::Result<JoinHandle<thread_internal::Output<std::decay_t<F>>>> spawn(F&& f, Location loc = {}) && {
    using T = thread_internal::Output<std::decay_t<F>>;
    io::Result<thread_internal::JoinInner<T>> r =
        thread_internal::spawn_unchecked(std::move(name_), stack_size_, std::forward<F>(f), None, loc);
    if (VREL_UNLIKELY(r.is_err())) return Err(std::move(r).unwrap_err_unchecked());
    return Ok(JoinHandle<T>(std::move(r).unwrap_unchecked()));
  }

  template <class F>
    requires std::is_invocable_v<std::decay_t<F>&>
  io::Result<ScopedJoinHandle<thread_internal::Output<std::decay_t<F>>>> spawn_scoped(const Scope& scope, F&& f,
                                                                                        Location loc = {}) && {
    using T = thread_internal::Output<std::decay_t<F>>;
    io::Result<thread_internal::JoinInner<T>> r =
        thread_internal::spawn_unchecked(std::move(name_), stack_size_, std::forward<F>(f), Some(scope.data()), loc);
    if (VREL_UNLIKELY(r.is_err())) return Err(std::move(r).unwrap_err_unchecked());
    return Ok(ScopedJoinHandle<T>(std::move(r).unwrap_unchecked()));
  }

  const Option<String>& get_name() const noexcept { return name_; }
  Option<usize> get_stack_size() const noexcept { return stack_size_; }

 private:
  Option<String> name_;
  Option<usize> stack_size_;
};

}  // namespace vrel::thread

template <>
struct vrel::fmt::Debug<vrel::thread::Builder> {
  VREL_API static fmt::Result fmt(const thread::Builder& b, fmt::Formatter& f);
};
