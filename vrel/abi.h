/* The C view of what compiled callers and the library share: the fixed-name entry points and
 * the in-memory forms that callers emit as constant data or build on their stack.
 *
 *   static const vrel_str pieces[] = {{(const uint8_t*)"x = ", 4}};
 *   vrel_arguments args = {pieces, 1, NULL, 0, NULL, 0};
 *
 * Every layout here is fixed: field order, sizes and alignment are checked below and, against
 * the C++ types of the library, in its test suite. Interface objects (a panic payload, a main
 * callable, a thread body, a hook) are a data pointer and a table; every table starts with
 * drop, size and alignment, then the operations in slot order.
 *
 * This is also the one declaration of every entry point for the library's C++ code: the
 * modules that call or supply one include it. In C++ the payload, panic, unwinder and start-up
 * types of the entry points are the library's own (declared here, defined in their modules);
 * the C++ part includes only the core layer's payload forms, so every layer may include it. */
#ifndef VREL_ABI_H
#define VREL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "vrel/core/panic/box_me_up.h" /* RawAnyBox is returned by value below */
namespace vrel {
class Location;
class PanicInfo;
namespace fmt {
class Arguments;
}
namespace rt {
struct MainTable;
struct MainFn;
}  // namespace rt
namespace panic_unwind {
struct Exception;
enum class UnwindReasonCode : uint32_t;
struct UnwindException;
struct UnwindContext;
}  // namespace panic_unwind
}  // namespace vrel
/* What a panic hook receives: the library's PanicInfo. */
typedef vrel::PanicInfo vrel_panic_info;
/* The panic runtime's types are the library's own in C++. */
typedef vrel::RawAnyBox vrel_any_box;
typedef vrel::BoxMeUp vrel_box_me_up;
typedef vrel::panic_unwind::UnwindReasonCode vrel_unwind_reason_code;
typedef vrel::panic_unwind::UnwindException vrel_unwind_exception;
typedef vrel::panic_unwind::UnwindContext vrel_unwind_context;
typedef vrel::BoxMeUpTable vrel_box_me_up_vtable;
typedef vrel::panic_unwind::Exception vrel_exception;
typedef vrel::rt::MainTable vrel_main_vtable;
typedef vrel::rt::MainFn vrel_main_fn;
/* The panic handler's message and location (vrel_arguments and vrel_location in C). */
#define VREL_ABI_ARGUMENTS vrel::fmt::Arguments
#define VREL_ABI_LOCATION vrel::Location
extern "C" {
#define VREL_ABI_STATIC_ASSERT(c, m) static_assert(c, m)
#define VREL_ABI_NORETURN [[noreturn]]
#define VREL_ABI_NOEXCEPT noexcept
#else
/* What a panic hook receives (opaque in C; the library's PanicInfo). */
typedef struct vrel_panic_info vrel_panic_info;
/* An owned "any" value: data pointer and its AnyTable (drop, size, align, type identity). */
typedef struct vrel_any_box {
  void* data;
  const void* table;
} vrel_any_box;
/* A panic's payload provider: data pointer and a vrel_box_me_up_vtable. */
typedef struct vrel_box_me_up {
  void* data;
  const struct vrel_box_me_up_vtable* table;
} vrel_box_me_up;
typedef uint32_t vrel_unwind_reason_code; /* _URC_NO_REASON 0 ... _URC_FAILURE 9 */
/* The unwinder's exception header as the panic runtime lays it out. */
typedef struct vrel_unwind_exception {
  uint64_t exception_class;
  void (*exception_cleanup)(vrel_unwind_reason_code reason, struct vrel_unwind_exception* exception);
  uintptr_t private_words[6];
} __attribute__((aligned(16))) vrel_unwind_exception;
typedef struct vrel_unwind_context vrel_unwind_context;
#define VREL_ABI_ARGUMENTS vrel_arguments
#define VREL_ABI_LOCATION vrel_location
#define VREL_ABI_STATIC_ASSERT(c, m) _Static_assert(c, m)
#define VREL_ABI_NORETURN _Noreturn
#define VREL_ABI_NOEXCEPT
#endif
/* Exported from the shared library, whatever visibility its sources are compiled with. */
#define VREL_ABI_API __attribute__((visibility("default")))
/* (Called through the global offset table where the compiler allows it, without the
 * procedure-linkage stub: one jump less on a hot path.) */
#if defined(__GNUC__) && !defined(__clang__)
#define VREL_ABI_NOPLT __attribute__((noplt))
#else
#define VREL_ABI_NOPLT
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

/* An allocation request: size and power-of-two alignment. */
typedef struct vrel_layout {
  size_t size;
  size_t align;
} vrel_layout;

/* A growable buffer (Vec and String): pointer, capacity, length. */
typedef struct vrel_vec {
  void* ptr;
  size_t cap;
  size_t len;
} vrel_vec;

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

#ifndef __cplusplus
/* The table of a vrel_box_me_up: the common head, then take_box and get. */
typedef struct vrel_box_me_up_vtable {
  vrel_vtable_head head;
  vrel_any_box (*take_box)(void* data);
  vrel_dyn (*get)(void* data); /* borrowed: data pointer and AnyTable */
} vrel_box_me_up_vtable;
/* The 80-byte exception object of a panic. */
typedef struct vrel_exception {
  vrel_unwind_exception header;
  vrel_any_box payload;
} vrel_exception;
#define VREL_EXCEPTION_CLASS 0x5652454C504E4300ULL /* "VRELPNC\0" */

/* The program's main as an interface object: call returns the exit code. */
typedef struct vrel_main_vtable {
  vrel_vtable_head head;
  int32_t (*call)(const void* data);
} vrel_main_vtable;
typedef struct vrel_main_fn {
  const void* data;
  const vrel_main_vtable* table;
} vrel_main_fn;
/* A panic hook: called with what the panic reports. */
typedef struct vrel_hook_vtable {
  vrel_vtable_head head;
  void (*call)(void* data, const vrel_panic_info* info);
} vrel_hook_vtable;
/* An exit hook or a thread body (vrel::BoxFnOnce): called once; the call also destroys it. */
typedef struct vrel_thunk_vtable {
  vrel_vtable_head head;
  void (*call_once)(void* data);
} vrel_thunk_vtable;
#endif

/* ---- fixed-name entry points ---------------------------------------------------------- */

/* The panic handler: takes the message and location of a panic the core layer describes,
 * reports it and starts unwinding. Never returns. */
VREL_ABI_NORETURN VREL_ABI_API void vrel_begin_unwind(const vrel_panic_info* info);

/* The global allocation entry points: every heap allocation of the library and of the programs
 * linked against it goes through these five names. A size of 0 never reaches them (callers use
 * a dangling pointer equal to the alignment instead); null is the only failure signal, and the
 * error handler never returns. */
VREL_ABI_API void* __vrel_alloc(size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_API void* __vrel_alloc_zeroed(size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_API void __vrel_dealloc(void* ptr, size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_API void* __vrel_realloc(void* ptr, size_t old_size, size_t align, size_t new_size) VREL_ABI_NOEXCEPT;
VREL_ABI_NORETURN VREL_ABI_API void __vrel_alloc_error_handler(size_t size, size_t align) VREL_ABI_NOEXCEPT;
/* The defaults behind them, exported under their own names: the system allocator (the platform
 * C allocator, with a detour for over-aligned requests) and the out-of-memory handler (calls
 * the allocation-error hook, then aborts). The panicking handler is for programs that run
 * without the system layer; in this library the error handler always resolves to vrel_oom. */
VREL_ABI_API void* __vrel_system_alloc(size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_API void* __vrel_system_alloc_zeroed(size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_API void __vrel_system_dealloc(void* ptr, size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_API void* __vrel_system_realloc(void* ptr, size_t old_size, size_t align, size_t new_size) VREL_ABI_NOEXCEPT;
VREL_ABI_NORETURN VREL_ABI_API void vrel_oom(size_t size, size_t align) VREL_ABI_NOEXCEPT;
VREL_ABI_NORETURN VREL_ABI_API void __vrel_default_alloc_error_handler(size_t size, size_t align);

/* The panic runtime. __vrel_start_panic takes the payload out of `payload` (take_box), raises
 * it and, should that return (no frame took it, or the unwinder failed), releases it and gives
 * back the unwinder's reason code. __vrel_panic_cleanup returns the payload of an exception
 * object a catch point received and frees the object; a foreign exception is released through
 * the unwinder, then the process ends ("Vrel cannot catch foreign exceptions"). The other two
 * are the fatal runtime errors of misused exceptions ("Vrel panics must be rethrown", "Vrel
 * cannot catch foreign exceptions"). */
VREL_ABI_API uint32_t __vrel_start_panic(vrel_box_me_up* payload);
VREL_ABI_API vrel_any_box __vrel_panic_cleanup(void* exception);
VREL_ABI_NORETURN VREL_ABI_API void __vrel_drop_panic(void);
VREL_ABI_NORETURN VREL_ABI_API void __vrel_foreign_exception(void);
/* What the panic runtime needs of the system layer, its only way up: the fatal runtime error
 * ("fatal runtime error: " + the len bytes at message + a line feed on descriptor 2, then
 * abort). */
VREL_ABI_NORETURN VREL_ABI_API void __vrel_fatal_runtime_error(const char* message, size_t len) VREL_ABI_NOEXCEPT;

/* Every panic of the process goes through vrel_panic_with_hook: it counts the panic, runs the
 * panic hook with (payload, message, location), then raises the payload; `message` is NULL for
 * a panic with a payload but no format request. vrel_panic raises the payload with no hook and
 * no counting (the system layer's own payload holders); a failure to start unwinding is a fatal
 * runtime error. Neither returns. */
VREL_ABI_NORETURN VREL_ABI_API void vrel_panic_with_hook(vrel_box_me_up* payload, const VREL_ABI_ARGUMENTS* message,
                                                         const VREL_ABI_LOCATION* location);
VREL_ABI_NORETURN VREL_ABI_API void vrel_panic(vrel_box_me_up* payload);

/* The short-backtrace end marker, where a panic's own machinery begins: calls f(data) from a
 * frame of its own that is never inlined or tail-called away. */
VREL_ABI_API void __vrel_end_short_backtrace(void (*f)(void* data), void* data);

/* The personality routine of the language's frames. */
VREL_ABI_API vrel_unwind_reason_code vrel_eh_personality(int32_t version, int32_t actions, uint64_t exception_class,
                                                         vrel_unwind_exception* exception,
                                                         vrel_unwind_context* context);

/* The catch frame: body(data), then 0; or, when a panic unwinds out of body, on_catch(data,
 * exception object) and 1. */
VREL_ABI_NOPLT VREL_ABI_API int __vrel_try(void (*body)(void* data), void* data,
                                           void (*on_catch)(void* data, void* exception));

/* The program start: prepares the process, runs main inside a panic boundary, cleans up;
 * returns the exit code (101 when main panicked). argc and argv are the command line as the
 * process received it. */
VREL_ABI_API intptr_t vrel_lang_start(vrel_main_fn main, intptr_t argc, const uint8_t* const* argv);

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
VREL_ABI_STATIC_ASSERT(sizeof(vrel_layout) == 16 && sizeof(vrel_vec) == 24 && offsetof(vrel_vec, len) == 16,
                       "heap layouts");
#ifndef __cplusplus
VREL_ABI_STATIC_ASSERT(sizeof(vrel_any_box) == 16 && sizeof(vrel_box_me_up) == 16, "two-word payload forms");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_box_me_up_vtable) == 40, "BoxMeUp table: head, take_box, get");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_unwind_exception) == 64 && offsetof(vrel_unwind_exception, private_words) == 16,
                       "exception header layout");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_exception) == 80 && offsetof(vrel_exception, payload) == 64,
                       "the 80-byte exception object");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_main_vtable) == 32 && sizeof(vrel_main_fn) == 16, "main callable layout");
VREL_ABI_STATIC_ASSERT(sizeof(vrel_hook_vtable) == 32 && sizeof(vrel_thunk_vtable) == 32, "hook and exit-hook tables");
#endif

#ifdef __cplusplus
}
#endif

#undef VREL_ABI_ARGUMENTS
#undef VREL_ABI_LOCATION
#undef VREL_ABI_API
#undef VREL_ABI_NOPLT
#undef VREL_ABI_STATIC_ASSERT
#undef VREL_ABI_NORETURN
#undef VREL_ABI_NOEXCEPT

#endif /* VREL_ABI_H */
