/* The C view of what compiled callers and the library share: the fixed-name entry points and
 * the in-memory forms that callers emit as constant data or build on their stack.
 *
 *   static const vrel_str pieces[] = {{(const uint8_t*)"x = ", 4}};
 *   vrel_arguments args = {pieces, 1, NULL, 0, NULL, 0};
 *
 * Every layout here is fixed: field order, sizes and alignment are checked below and, against
 * the C++ types of the library, in its test suite. Interface objects (a panic payload, a main
 * callable, a thread body, a hook) are a data pointer and a table; every table starts with
 * drop, size and alignment, then the operations in slot order. */
#ifndef VREL_ABI_H
#define VREL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
namespace vrel {
class PanicInfo;
}
/* What a panic hook receives: the library's PanicInfo. */
typedef vrel::PanicInfo vrel_panic_info;
extern "C" {
#define VREL_ABI_STATIC_ASSERT(c, m) static_assert(c, m)
#define VREL_ABI_NORETURN [[noreturn]]
#else
/* What a panic hook receives (opaque in C; the library's PanicInfo). */
typedef struct vrel_panic_info vrel_panic_info;
#define VREL_ABI_STATIC_ASSERT(c, m) _Static_assert(c, m)
#define VREL_ABI_NORETURN _Noreturn
#endif

/* A UTF-8 string view. */
typedef struct vrel_str {
  const uint8_t* ptr;
  size_t len;
} vrel_str;

/* A source position. */
typedef struct vrel_location {
  vrel_str file;
  uint32_t line;
  uint32_t col;
} vrel_location;

/* The result of a formatting function or sink: 0 success, 1 error. */
typedef uint8_t vrel_fmt_result;

/* An opaque formatter, passed by reference to formatting functions. */
typedef struct vrel_formatter vrel_formatter;

/* An argument entry. A width or precision entry points at a size_t and carries the function
 * that vrel_fmt_usize_marker names; that function is never called. */
typedef struct vrel_argument_v1 {
  const void* value;
  vrel_fmt_result (*fmt_fn)(const void* value, vrel_formatter* f);
} vrel_argument_v1;

enum { VREL_COUNT_IS = 0, VREL_COUNT_PARAM = 1, VREL_COUNT_IMPLIED = 2 };

/* A width or precision: a tag (above) and a value word. */
typedef struct vrel_count_spec {
  size_t tag;
  size_t value;
} vrel_count_spec;

/* Flag bits of a spec. */
enum {
  VREL_FLAG_SIGN_PLUS = 1u << 0,
  VREL_FLAG_SIGN_MINUS = 1u << 1,
  VREL_FLAG_ALTERNATE = 1u << 2,
  VREL_FLAG_SIGN_AWARE_ZERO_PAD = 1u << 3,
  VREL_FLAG_DEBUG_LOWER_HEX = 1u << 4,
  VREL_FLAG_DEBUG_UPPER_HEX = 1u << 5
};

/* Alignment byte of a spec. */
enum { VREL_ALIGN_LEFT = 0, VREL_ALIGN_RIGHT = 1, VREL_ALIGN_CENTER = 2, VREL_ALIGN_UNKNOWN = 3 };

/* The options of one formatted argument. */
typedef struct vrel_argument_spec {
  size_t arg_index;
  vrel_count_spec precision;
  vrel_count_spec width;
  uint32_t fill; /* a Unicode scalar */
  uint32_t flags;
  uint8_t align;
} vrel_argument_spec;

/* A format request: literal pieces, optional specs (NULL when absent), argument entries. */
typedef struct vrel_arguments {
  const vrel_str* pieces;
  size_t pieces_len;
  const vrel_argument_spec* specs;
  size_t specs_len;
  const vrel_argument_v1* args;
  size_t args_len;
} vrel_arguments;

/* The common head of every interface table. */
typedef struct vrel_vtable_head {
  void (*drop)(void* data);
  size_t size;
  size_t align;
} vrel_vtable_head;

/* An interface object: data pointer and table. */
typedef struct vrel_dyn {
  void* data;
  const void* table;
} vrel_dyn;

/* ---- fixed-name entry points ---------------------------------------------------------- */

/* The panic handler: reports the panic and starts unwinding. Never returns. */
VREL_ABI_NORETURN void vrel_begin_unwind(const vrel_panic_info* info);

/* ---- layout checks ------------------------------------------------------------------------ */

VREL_ABI_STATIC_ASSERT(sizeof(vrel_str) == 16, "vrel_str is two words");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_location) == 24 && offsetof(vrel_location, line) == 16 &&
                           offsetof(vrel_location, col) == 20,
                       "vrel_location layout");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_argument_v1) == 16, "an argument entry is two words");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_count_spec) == 16, "a count is two words");
VREL_ABI_STATIC_ASSERT(offsetof(vrel_argument_spec, arg_index) == 0 && offsetof(vrel_argument_spec, precision) == 8 &&
                           offsetof(vrel_argument_spec, width) == 24 && offsetof(vrel_argument_spec, fill) == 40 &&
                           offsetof(vrel_argument_spec, flags) == 44 && offsetof(vrel_argument_spec, align) == 48 &&
                           sizeof(vrel_argument_spec) == 56,
                       "vrel_argument_spec layout");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_arguments) == 48 && offsetof(vrel_arguments, specs) == 16 &&
                           offsetof(vrel_arguments, args) == 32,
                       "vrel_arguments layout");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_vtable_head) == 24, "table head: drop, size, align");

#ifdef __cplusplus
}
#endif

#undef VREL_ABI_STATIC_ASSERT
#undef VREL_ABI_NORETURN

#endif /* VREL_ABI_H */
