/* A C program that reaches the library through the C view alone: the program start with a main
 * callable built as C data, and the allocation entry points from inside that main. Exits 0 when
 * main's code came back through the start and every allocation behaved. */
#include "vrel/abi.h"

#include <string.h>

static int32_t run(const void* data) {
  uint8_t* p = (uint8_t*)__vrel_alloc(24, 8);
  if (p == NULL) return 1;
  memset(p, 0xab, 24);
  p = (uint8_t*)__vrel_realloc(p, 24, 8, 4096);
  if (p == NULL || p[0] != 0xab || p[23] != 0xab) return 2;
  __vrel_dealloc(p, 4096, 8);
  /* Over-aligned and zeroed: the detour the system allocator takes. */
  uint8_t* z = (uint8_t*)__vrel_alloc_zeroed(100, 256);
  if (z == NULL || ((uintptr_t)z & 255) != 0 || z[0] != 0 || z[99] != 0) return 3;
  __vrel_dealloc(z, 100, 256);
  return *(const int32_t*)data;
}

static void keep(void* data) { (void)data; }

int main(int argc, char** argv) {
  static const int32_t code = 42;
  static const vrel_main_vtable table = {{keep, sizeof(int32_t), _Alignof(int32_t)}, run};
  const vrel_main_fn m = {&code, &table};
  return vrel_lang_start(m, argc, (const uint8_t* const*)argv) == 42 ? 0 : 1;
}
