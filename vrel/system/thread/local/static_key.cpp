#include "vrel/system/thread/local/static_key.h"

#include "vrel/system/sys_common/util.h"

namespace vrel::thread::local {
namespace {

namespace key_os = sys::unix::thread_local_key;

}  // namespace

StaticKey::Key StaticKey::lazy_init() {
  Key key = key_os::create(dtor_);
  if (key == 0) {
    // 0 is our "not created" mark: take a second key, then give back key 0.
    Key key2 = key_os::create(dtor_);
    key_os::destroy(key);
    key = key2;
  }
  if (key == 0) sys_common::util::abort<"assertion failed: key != 0">();
  usize expected = 0;
  if (key_.compare_exchange_strong(expected, key, std::memory_order_seq_cst)) return key;
  // Another thread published its key first: use that one.
  key_os::destroy(key);
  return static_cast<Key>(expected);
}

}  // namespace vrel::thread::local
