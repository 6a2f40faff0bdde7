/*
 * Brackets a program's main with process set-up and clean-up, and turns its outcome into an exit
 * code.
 */
#include "vrel/system/rt/rt.h"

#include "vrel/alloc/string.h"
#include "vrel/system/panic/try_call.h"
#include "vrel/system/sys/unix/args.h"
#include "vrel/system/sys/unix/os_start.h"
#include "vrel/system/sys/unix/stack_overflow.h"
#include "vrel/system/sys/unix/thread.h"
#include "vrel/system/sys_common/cleanup.h"
#include "vrel/system/sys_common/thread_info.h"
#include "vrel/system/thread/thread.h"

namespace vrel::rt {

isize lang_start_internal(MainFn main, isize argc, const u8* const* argv) {
  sys::unix::os_start::init();
  sys::unix::args::init(argc, argv);
  Option<sys::unix::thread::guard::Guard> guard = sys::unix::thread::guard::init();
  sys::unix::stack_overflow::init();
  // Needs the `guard` found above, so it follows `guard::init`; it also precedes main, which may
  // ask for the current thread.
  sys_common::thread_info::set_main(guard);

  // A panic comes back here as an error owning its payload, instead of unwinding into the caller.
  Result<i32, AnyBox> result = panicking::try_call([main] { return main.table->call(main.data); });
  // Runs on both outcomes, so output buffered before a panic is flushed too.
  sys_common::cleanup();
  // The payload is released only after the clean-up: its destructor is the program's code.
  if (result.is_err()) {
    { AnyBox payload = std::move(result).unwrap_err_unchecked(); }
    return PANIC_EXIT_CODE;
  }
  return static_cast<isize>(result.unwrap_unchecked());
}

}  // namespace vrel::rt

vrel::isize vrel_lang_start(vrel::rt::MainFn main, vrel::isize argc, const vrel::u8* const* argv) {
  return vrel::rt::lang_start_internal(main, argc, argv);
}
