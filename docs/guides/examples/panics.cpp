// The panics guide's examples: what panics, catching a panic, the panic hook, and turning a code
// address into its function, file and line.
#include "vrel/vrel.h"

using namespace vrel;

// begin-example: raise
// A broken promise of the caller is a panic, not an error value.
u32 checked_percent(u32 part, u32 whole) {
  VREL_ASSERT(whole != 0);
  if (part > whole) VREL_PANIC("part {} is larger than the whole {}", part, whole);
  return part * 100 / whole;
}
// end-example: raise

// begin-example: catch
// The text a caught panic carries: a `String` for a formatted message, a `Str` for a fixed one.
String message_of(const AnyBox& payload) {
  if (const String* s = payload.downcast_ref<String>()) return s->clone();
  if (const Str* s = payload.downcast_ref<Str>()) return String::from(*s);
  return String::from("(not text)");
}
// end-example: catch

[[gnu::noinline]] void* here() { return __builtin_return_address(0); }

int run() {
  // begin-example: hook
  // The hook reports each panic as it starts; here it writes one line to standard output.
  panic::set_hook([](const PanicInfo& info) {
    Option<const Location&> at = info.location();
    println<"panic hook: {} (in {})">(*info.message(),
                                      at ? Path(at->file()).file_name().unwrap().to_string_lossy().as_ref() : Str("?"));
  });
  // end-example: hook

  // begin-example: catch
  Result<u32, AnyBox> ok = panic::catch_unwind([] { return checked_percent(1, 4); });
  println<"caught nothing: {:?}">(ok.ok());
  Vec<int> v = {1, 2, 3};
  for (auto attempt : {+[] { (void)checked_percent(5, 4); }, +[] { (void)checked_percent(1, 0); },
                       +[] { (void)Option<int>().unwrap(); }}) {
    Result<Unit, AnyBox> r = panic::catch_unwind(attempt);
    println<"caught: {}">(message_of(r.unwrap_err()));
  }
  Result<int, AnyBox> oob = panic::catch_unwind([&] { return v[7]; });
  println<"caught: {}">(message_of(oob.unwrap_err()));
  (void)panic::take_hook();   // back to the default report on standard error
  // end-example: catch

  // begin-example: symbols
  // A code address back to source: the function, file and line the debug information names.
  void* addr = here();   // an address inside `run`
  backtrace::resolve(addr, [](const backtrace::Symbol& s) {
    Option<backtrace::SymbolName> name = s.name();
    Option<Slice<u8>> file = s.filename_raw();
    println<"{} in {} at a line: {}">(name ? format<"{}">(*name) : String::from("?"),
                                       file ? Path(OsStr::from_bytes(*file)).file_name().unwrap().to_string_lossy().as_ref() : Str("?"),
                                       s.lineno().is_some());
  });
  // end-example: symbols
  return 0;
}

int main(int argc, char** argv) { return vrel::rt::start(argc, argv, run); }
