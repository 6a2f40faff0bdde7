#include "vrel/system/sys/unix/compat/dyld.h"

#include "vrel/alloc/vec.h"
#include "vrel/system/ffi/c_str.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <link.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <unistd.h>
#include <utility>

int _NSGetExecutablePath(char* buf, vrel::u32* bufsize) noexcept {
  // The host has no loader record of the path: the kernel's link for this process names the
  // executable. A link's length is only known once it fits, so the buffer grows until it does.
  static constexpr vrel::CStr EXE = vrel::CStr::from_literal("/proc/self/exe");
  vrel::Vec<vrel::u8> link = vrel::Vec<vrel::u8>::with_capacity(256);
  vrel::usize len;
  for (;;) {
    const ssize_t n = ::readlink(EXE.as_ptr(), reinterpret_cast<char*>(link.as_mut_ptr()), link.capacity());
    if (n == -1) {
      const int saved = errno;
      { vrel::Vec<vrel::u8> released = std::move(link); }  // (before errno is set: freeing may touch it)
      *bufsize = 0;
      errno = saved;
      return -1;
    }
    len = static_cast<vrel::usize>(n);
    if (len < link.capacity()) break;
    link = vrel::Vec<vrel::u8>::with_capacity(link.capacity() * 2);
  }
  if (len + 1 > std::numeric_limits<vrel::u32>::max()) {
    *bufsize = 0;
    errno = ENAMETOOLONG;
    return -1;
  }
  const auto needed = static_cast<vrel::u32>(len + 1);
  if (buf == nullptr || *bufsize < needed) {
    *bufsize = needed;
    return -1;
  }
  std::memcpy(buf, link.as_ptr(), len);
  buf[len] = 0;
  return 0;
}

namespace {

// The executable's path, read once: the host's loader lists the main program with an empty
// name, and the name handed out must stay valid.
char EXE_PATH[PATH_MAX + 1];
bool EXE_KNOWN = false;
pthread_once_t EXE_ONCE = PTHREAD_ONCE_INIT;

void read_exe_path() noexcept {
  vrel::u32 size = sizeof EXE_PATH;
  EXE_KNOWN = _NSGetExecutablePath(EXE_PATH, &size) == 0;
}

struct Query {
  uint32_t want;
  uint32_t seen = 0;
  bool found = false;
  dl_phdr_info info{};
};

int visit(dl_phdr_info* info, size_t, void* data) noexcept {
  Query* q = static_cast<Query*>(data);
  if (q->seen++ == q->want) {
    q->info = *info;
    q->found = true;
    return 1;
  }
  return 0;
}

bool image(uint32_t index, dl_phdr_info& out) noexcept {
  Query q{index};
  dl_iterate_phdr(visit, &q);
  if (!q.found) return false;
  out = q.info;
  return true;
}

// Where the ELF header is mapped: the loadable segment that starts at file offset 0.
const void* header_of(const dl_phdr_info& info) noexcept {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_offset == 0)
      return reinterpret_cast<const void*>(info.dlpi_addr + ph.p_vaddr);
  }
  return nullptr;
}

}  // namespace

uint32_t _dyld_image_count(void) noexcept {
  uint32_t n = 0;
  dl_iterate_phdr([](dl_phdr_info*, size_t, void* data) noexcept -> int {
    ++*static_cast<uint32_t*>(data);
    return 0;
  }, &n);
  return n;
}

const struct mach_header* _dyld_get_image_header(uint32_t image_index) noexcept {
  dl_phdr_info info;
  if (!image(image_index, info)) return nullptr;
  return static_cast<const struct mach_header*>(header_of(info));
}

intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index) noexcept {
  dl_phdr_info info;
  if (!image(image_index, info)) return 0;
  return static_cast<intptr_t>(info.dlpi_addr);
}

const char* _dyld_get_image_name(uint32_t image_index) noexcept {
  dl_phdr_info info;
  if (!image(image_index, info)) return nullptr;
  // The kernel's shared object is listed under a bare name that no file answers to.
  const unsigned long vdso = getauxval(AT_SYSINFO_EHDR);
  if (vdso != 0 && header_of(info) == reinterpret_cast<const void*>(vdso)) return nullptr;
  if (image_index == 0 || info.dlpi_name == nullptr || info.dlpi_name[0] == 0) {
    if (image_index != 0) return nullptr;
    pthread_once(&EXE_ONCE, read_exe_path);
    return EXE_KNOWN ? EXE_PATH : nullptr;
  }
  return info.dlpi_name;
}
