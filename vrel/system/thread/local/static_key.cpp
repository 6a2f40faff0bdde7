#include "vrel/system/thread/local/static_key.h"

#include "vrel/core/str/str.h"
#include "vrel/system/sys/unix/os.h"

namespace vrel::thread::local {
namespace {

namespace key_os = sys::unix::thread_local_key;

// "fatal runtime error: " + msg + line feed on standard error, then abort. (Kept here until
// the runtime's shared fatal-error path exists.)
[[noreturn]] VREL_COLD void rtabort(Str msg) {
  static constexpr Str PREFIX = "fatal runtime error: ";
  sys::unix::write_all_raw(2, PREFIX.as_ptr(), PREFIX.len());
  sys::unix::write_all_raw(2, msg.as_ptr(), msg.len());
  sys::unix::write_all_raw(2, reinterpret_cast<const u8*>("\n"), 1);
  sys::unix::abort_internal();
}

}  // namespace

StaticKey::Key StaticKey::lazy_init() {
  Key key = key_os::create(dtor_);
  if (key == 0) {
    // 0 is our "not created" mark: take a second key, then give back key 0.
    Key key2 = key_os::create(dtor_);
    key_os::destroy(key);
    key = key2;
  }
  if (key == 0) rtabort("assertion failed: key != 0");
  usize expected = 0;
  if (key_.compare_exchange_strong(expected, key, std::memory_order_seq_cst)) return key;
  // Another thread published its key first: use that one.
  key_os::destroy(key);
  return static_cast<Key>(expected);
}

}  // namespace vrel::thread::local
