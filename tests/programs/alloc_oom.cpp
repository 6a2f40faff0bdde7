// Allocation failure, seen from outside: run as `alloc_oom <mode>`.
//   vec      a Vec that cannot get its block
//   handle   handle_alloc_error for 1 MiB
//   hook     an installed hook that returns
//   taken    a hook installed, then taken away again
// Each writes "buffered" to standard output first (buffered, never flushed), then fails.
#include "vrel/alloc/vec.h"
#include "vrel/system/alloc/alloc.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace {
void noisy_hook(vrel::alloc::Layout l) {
  char buf[64];
  int n = snprintf(buf, sizeof buf, "hook: %zu/%zu\n", l.size(), l.align());
  (void)!write(2, buf, static_cast<size_t>(n));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fputs("buffered", stdout);
  const char* mode = argv[1];
  if (strcmp(mode, "hook") == 0) vrel::alloc::set_alloc_error_hook(&noisy_hook);
  if (strcmp(mode, "taken") == 0) {
    vrel::alloc::set_alloc_error_hook(&noisy_hook);
    if (vrel::alloc::take_alloc_error_hook() != &noisy_hook) return 3;
    if (vrel::alloc::take_alloc_error_hook() != &vrel::alloc::default_alloc_error_hook) return 4;
  }
  if (strcmp(mode, "handle") == 0)
    vrel::alloc::handle_alloc_error(vrel::alloc::Layout::from_size_align_unchecked(1048576, 8));
  // 2^62 bytes: no allocator serves that.
  auto v = vrel::Vec<vrel::u32>::with_capacity(vrel::usize{1} << 60);
  return static_cast<int>(v.capacity() & 1);
}
