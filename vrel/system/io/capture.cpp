#include "vrel/system/io/capture.h"

#include "vrel/core/panicking.h"
#include "vrel/system/io/byte_buffers.h"
#include "vrel/system/thread/local/fast.h"

namespace vrel::io::io_internal {

std::atomic<bool> OUTPUT_CAPTURE_USED{false};

namespace {

struct CaptureDecl {
  using Type = Option<LocalStream>;
  static Type init() { return None; }
};

// The calling thread's capture (`OUTPUT_CAPTURE`). Its value has a destructor (it may hold the
// last handle of a buffer), so it is destroyed at thread exit and unreachable from then on.
VREL_TLS_MODEL constinit thread_local thread::local::fast::Key<Option<LocalStream>> OUTPUT_CAPTURE{};

Option<LocalStream>* slot() { return OUTPUT_CAPTURE.get<CaptureDecl>(); }

}  // namespace

Option<LocalStream> set_output_capture_slow(Option<LocalStream>&& sink) {
  OUTPUT_CAPTURE_USED.store(true, std::memory_order_relaxed);
  Option<LocalStream>* s = slot();
  if (VREL_UNLIKELY(s == nullptr))
    panicking::panic("cannot access a Thread Local Storage value during or after destruction", Location{});
  Option<LocalStream> prev = s->take();
  *s = std::move(sink);
  return prev;
}

bool slot_touched() noexcept {
  return OUTPUT_CAPTURE.dtor_state() != thread::local::fast::DtorState::Unregistered;
}

bool print_to_buffer(const fmt::Arguments& args) {
  Option<LocalStream>* s = slot();
  if (s == nullptr || s->is_none()) return false;
  // Back into the slot on the way out, whatever the slot holds by then released.
  struct PutBack {
    Option<LocalStream> w;
    ~PutBack() {
      if (Option<LocalStream>* s = slot()) *s = std::move(w);
    }
  } held{s->take()};
  sync::MutexGuard<Vec<u8>> g = sync::ignore_poison((*held.w)->lock());
  VecWriter out(*g);
  (void)out.write_fmt(args);
  return true;
}

}  // namespace vrel::io::io_internal
