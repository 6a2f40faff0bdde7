// The loader's queries: the executable-path accessor (the size protocol, ask then fetch, and
// the path it gives, compared with the kernel's link for this process), and the image list
// over the host's own list of loaded images.
#include "vrel/system/sys/unix/compat/dyld.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ExecutablePath, AskThenFetch) {
  std::string link(8192, '\0');
  const ssize_t n = readlink("/proc/self/exe", link.data(), link.size());
  ASSERT_GT(n, 0);
  link.resize(static_cast<size_t>(n));

  vrel::u32 size = 0;
  EXPECT_EQ(_NSGetExecutablePath(nullptr, &size), -1);
  ASSERT_EQ(size, link.size() + 1);  // with the NUL

  std::vector<char> small(size - 1, 'x');
  vrel::u32 small_size = size - 1;
  EXPECT_EQ(_NSGetExecutablePath(small.data(), &small_size), -1);
  EXPECT_EQ(small_size, size);                        // told what it needs
  EXPECT_EQ(std::string(small.begin(), small.end()), std::string(size - 1, 'x'));  // untouched

  std::vector<char> buf(size + 10, 'x');
  vrel::u32 big = size + 10;
  EXPECT_EQ(_NSGetExecutablePath(buf.data(), &big), 0);
  EXPECT_EQ(std::string(buf.data()), link);
}

TEST(Dyld, MainProgramFirstWithItsOwnPath) {
  ASSERT_GE(_dyld_image_count(), 2u);
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  ASSERT_NE(_dyld_get_image_name(0), nullptr);
  EXPECT_STREQ(_dyld_get_image_name(0), exe);
  // The header is the mapped ELF header.
  const unsigned char* h = reinterpret_cast<const unsigned char*>(_dyld_get_image_header(0));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::memcmp(h, ELFMAG, SELFMAG), 0);
}

TEST(Dyld, SlidesAndNamesAsTheLoaderListsThem) {
  struct Entry {
    uintptr_t addr;
    std::string name;
  };
  std::vector<Entry> loader;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) -> int {
        static_cast<std::vector<Entry>*>(data)->push_back({info->dlpi_addr, info->dlpi_name ? info->dlpi_name : ""});
        return 0;
      },
      &loader);
  ASSERT_EQ(_dyld_image_count(), loader.size());
  const void* vdso = reinterpret_cast<const void*>(getauxval(AT_SYSINFO_EHDR));
  for (uint32_t i = 0; i < loader.size(); ++i) {
    SCOPED_TRACE(loader[i].name);
    EXPECT_EQ(static_cast<uintptr_t>(_dyld_get_image_vmaddr_slide(i)), loader[i].addr);
    if (vdso != nullptr && _dyld_get_image_header(i) == vdso) {
      EXPECT_EQ(_dyld_get_image_name(i), nullptr);  // no file behind it
    } else if (i > 0) {
      EXPECT_STREQ(_dyld_get_image_name(i), loader[i].name.c_str());
    }
  }
}

TEST(Dyld, PastTheLastImage) {
  const uint32_t n = _dyld_image_count();
  EXPECT_EQ(_dyld_get_image_name(n), nullptr);
  EXPECT_EQ(_dyld_get_image_header(n), nullptr);
  EXPECT_EQ(_dyld_get_image_vmaddr_slide(n), 0);
}

}  // namespace
