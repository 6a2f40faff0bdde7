// The executable-path accessor: the size protocol (ask, then fetch), and the path it gives,
// compared with the kernel's link for this process.
#include "vrel/system/sys/unix/compat/dyld.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

}  // namespace
