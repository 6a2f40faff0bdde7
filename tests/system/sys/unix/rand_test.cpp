// The random source: getentropy in pieces of at most 256 bytes, its failure, and the device
// read when the system has no getentropy (in child processes, where the lookup is pointed at
// nothing).
#include "tests/support/panic.h"
#include "vrel/system/sys/unix/rand.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <string>
#include <cstddef>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vrel;
namespace rand = sys::unix::rand;
using Fn = int (*)(void*, usize);

std::vector<usize> requests;
int recording_getentropy(void* buf, usize n) {
  requests.push_back(n);
  return ::getentropy(buf, n);
}
int failing_getentropy(void*, usize) {
  errno = EIO;
  return -1;
}

// Points the lookup at `f` for one scope.
struct Preset {
  Fn before = sys::unix::unix_internal::getentropy_symbol().get();
  explicit Preset(Fn f) { sys::unix::unix_internal::getentropy_symbol().preset(f); }
  ~Preset() { sys::unix::unix_internal::getentropy_symbol().preset(before); }
};

bool all_zero(const std::vector<u8>& v) {
  for (u8 b : v)
    if (b != 0) return false;
  return true;
}

usize open_descriptors() {
  usize n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

TEST(Rand, GetentropyInPiecesOfAtMost256Bytes) {
  struct Case {
    usize len;
    std::vector<usize> pieces;
  } cases[] = {{0, {}}, {1, {1}}, {16, {16}}, {256, {256}}, {257, {256, 1}}, {1000, {256, 256, 256, 232}}};
  Preset p(&recording_getentropy);
  for (const Case& c : cases) {
    requests.clear();
    std::vector<u8> buf(c.len);
    rand::fill_bytes(buf.data(), buf.size());
    EXPECT_EQ(requests, c.pieces) << c.len;
    if (c.len >= 16) {
      EXPECT_FALSE(all_zero(buf)) << c.len;
    }
  }
  requests.clear();
  rand::Keys k = rand::hashmap_random_keys();
  EXPECT_EQ(requests, std::vector<usize>{16});
  EXPECT_NE(k.k0, k.k1);
}

TEST(Rand, FailingGetentropyPanicsWithTheErrorNumber) {
  Preset p(&failing_getentropy);
  u8 buf[4];
  VREL_EXPECT_PANIC_CAUGHT(rand::fill_bytes(buf, sizeof buf), "unexpected getentropy error: " + std::to_string(EIO));
}

TEST(Rand, SuccessiveFillsDiffer) {
  std::vector<u8> a(64), b(64);
  rand::fill_bytes(a.data(), a.size());
  rand::fill_bytes(b.data(), b.size());
  EXPECT_NE(a, b);
  rand::Keys x = rand::hashmap_random_keys(), y = rand::hashmap_random_keys();
  EXPECT_FALSE(x.k0 == y.k0 && x.k1 == y.k1);
}

// In a child with no getentropy: the bytes come from "/dev/urandom", which is opened, read and
// closed again (seen by an inotify watch on the device).
std::string device_read_problems() {
  sys::unix::unix_internal::getentropy_symbol().preset(nullptr);
  const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (in < 0 || inotify_add_watch(in, "/dev/urandom", IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE) < 0)
    return "no inotify watch";
  const usize fds = open_descriptors();
  std::vector<u8> buf(600);
  rand::fill_bytes(buf.data(), buf.size());
  std::string problems;
  if (all_zero(buf)) problems += "all zero; ";
  if (open_descriptors() != fds) problems += "descriptor left open; ";
  u32 seen = 0;
  alignas(inotify_event) char events[4096];
  const ssize_t n = read(in, events, sizeof events);
  for (ssize_t off = 0; off < n;) {
    const auto* e = reinterpret_cast<const inotify_event*>(events + off);
    seen |= e->mask;
    off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  if (!(seen & IN_OPEN)) problems += "not opened; ";
  if (!(seen & IN_ACCESS)) problems += "not read; ";
  if (!(seen & IN_CLOSE_NOWRITE)) problems += "not closed; ";
  return problems;
}

// Nothing can be opened in the child (opening fails with EACCES): the device is the only
// thing that needs to be.
void nothing_opens() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(3);
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) ::_exit(4);
}

TEST(RandDeathTest, WithoutGetentropyTheDeviceIsRead) {
  EXPECT_EXIT(
      {
        const std::string p = device_read_problems();
        (void)write(2, p.data(), p.size());
        _exit(p.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(RandDeathTest, WithoutGetentropyADeviceThatCannotBeOpenedPanics) {
  EXPECT_DEATH(
      {
        sys::unix::unix_internal::getentropy_symbol().preset(nullptr);
        nothing_opens();
        (void)rand::hashmap_random_keys();
      },
      "panicked at 'failed to open /dev/urandom: Os \\{ code: " + std::to_string(EACCES) + ", ");
  // With getentropy the same child opens nothing.
  EXPECT_EXIT(
      {
        nothing_opens();
        const rand::Keys k = rand::hashmap_random_keys();
        _exit(k.k0 != k.k1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
