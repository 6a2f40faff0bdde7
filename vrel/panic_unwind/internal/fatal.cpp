#include "vrel/panic_unwind/internal/fatal.h"

#include "vrel/system/sys/unix/os.h"

#include <cstring>

namespace vrel::panic_unwind_internal {

void fatal_runtime_error(Str message) noexcept {
  static constexpr char PREFIX[] = "fatal runtime error: ";
  constexpr usize prefix_len = sizeof(PREFIX) - 1;
  // One write where it fits, so the line is not torn by another thread's output.
  char line[256];
  if (message.len() <= sizeof(line) - prefix_len - 1) {
    std::memcpy(line, PREFIX, prefix_len);
    std::memcpy(line + prefix_len, message.data(), message.len());
    line[prefix_len + message.len()] = '\n';
    sys::unix::write_all_raw(2, reinterpret_cast<const u8*>(line), prefix_len + message.len() + 1);
  } else {
    sys::unix::write_all_raw(2, reinterpret_cast<const u8*>(PREFIX), prefix_len);
    sys::unix::write_all_raw(2, message.as_ptr(), message.len());
    sys::unix::write_all_raw(2, reinterpret_cast<const u8*>("\n"), 1);
  }
  sys::unix::abort_internal();
}

}  // namespace vrel::panic_unwind_internal
