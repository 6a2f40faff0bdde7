// Which C allocator function serves each request: this program stands in for malloc, calloc,
// realloc, posix_memalign and free (forwarding to the C library's own entry points), then
// makes requests through the global entry points and prints, per request, the functions that
// were called. Under an address or thread sanitizer (which owns those names) it prints "skip".
#include "vrel/alloc/entry_points.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VREL_NO_INTERPOSE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VREL_NO_INTERPOSE 1
#endif
#endif

#ifndef VREL_NO_INTERPOSE
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
bool TRACE = false;
char LOG[512];
size_t NLOG = 0;
void note(const char* what) {
  if (!TRACE) return;
  size_t n = strlen(what);
  if (NLOG + n + 2 < sizeof LOG) {
    if (NLOG) LOG[NLOG++] = ' ';
    memcpy(LOG + NLOG, what, n);
    NLOG += n;
    LOG[NLOG] = 0;
  }
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  note("malloc");
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  note("calloc");
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  note("realloc");
  return __libc_realloc(p, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  note("posix_memalign");
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) {
  note("free");
  __libc_free(p);
}
}

namespace {
// Runs one request with tracing on and prints "<label>: <calls> <result>".
template <class F>
void trace(const char* label, F&& f) {
  NLOG = 0;
  LOG[0] = 0;
  TRACE = true;
  std::string result = f();
  TRACE = false;
  printf("%s: %s%s%s\n", label, LOG, NLOG == 0 || result.empty() ? "" : " ", result.c_str());
}
std::string aligned(void* p, vrel::usize a) {
  if (p == nullptr) return "null";
  return reinterpret_cast<uintptr_t>(p) % a == 0 ? "aligned" : "MISALIGNED";
}
}  // namespace

int main() {
  trace("alloc 8/16", [] {
    void* p = __vrel_alloc(8, 16);
    std::string r = aligned(p, 16);
    __vrel_dealloc(p, 8, 16);
    return r;
  });
  trace("alloc 4/2", [] {
    void* p = __vrel_alloc(4, 2);
    __vrel_dealloc(p, 4, 2);
    return std::string();
  });
  trace("alloc 4/4", [] {
    void* p = __vrel_alloc(4, 4);
    __vrel_dealloc(p, 4, 4);
    return std::string();
  });
  trace("alloc 64/32", [] {
    void* p = __vrel_alloc(64, 32);
    std::string r = aligned(p, 32);
    __vrel_dealloc(p, 64, 32);
    return r;
  });
  trace("zeroed 100/8", [] {
    void* p = __vrel_alloc_zeroed(100, 8);
    __vrel_dealloc(p, 100, 8);
    return std::string();
  });
  trace("zeroed 100/64", [] {
    void* p = __vrel_alloc_zeroed(100, 64);
    __vrel_dealloc(p, 100, 64);
    return std::string();
  });
  trace("alloc 8/2^32", [] { return aligned(__vrel_alloc(8, vrel::usize{1} << 32), 1); });
  trace("zeroed 8/2^32", [] { return aligned(__vrel_alloc_zeroed(8, vrel::usize{1} << 32), 1); });
  trace("alloc 8/2^31", [] {
    void* p = __vrel_alloc(8, vrel::usize{1} << 31);
    std::string r = aligned(p, vrel::usize{1} << 31);
    __vrel_dealloc(p, 8, vrel::usize{1} << 31);
    return r;
  });
  trace("realloc 16/8 to 32", [] {
    void* p = __vrel_alloc(16, 8);
    p = __vrel_realloc(p, 16, 8, 32);
    __vrel_dealloc(p, 32, 8);
    return std::string();
  });
  trace("realloc 64/32 to 16", [] {
    void* p = __vrel_alloc(64, 32);
    p = __vrel_realloc(p, 64, 32, 16);
    std::string r = aligned(p, 32);
    __vrel_dealloc(p, 16, 32);
    return r;
  });
  return 0;
}
#else
int main() {
  puts("skip");
  return 0;
}
#endif
