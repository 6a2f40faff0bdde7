// Panics in a program linked against libvrel.so, one scenario per argument:
//   cross     a panic raised in the library, through library and program frames, caught
//   uncaught  no catch point: raising returns its reason code, no clean-up has run
//   swallow   a C++ catch (...) ends a panic
//   foreign   a C++ exception reaches a catch point
//   exports   the fixed-name entry points are visible to the dynamic linker
#include "vrel/alloc/any_box.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/panic_unwind/panic_runtime.h"
#include "vrel/panic_unwind/unwinder.h"
#include "vrel/system/panic/try_call.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace vrel;
using namespace vrel::panic_unwind;
using vrel::panicking::try_call;

namespace {

void say(const char* s) { (void)!write(2, s, std::strlen(s)); }

struct Payload {
  std::string text;
  bool live = true;
  explicit Payload(std::string t) : text(std::move(t)) {}
  Payload(Payload&& o) noexcept : text(std::move(o.text)) { o.live = false; }
  ~Payload() {
    if (live) say("payload released\n");
  }
};

// A panic's payload holder; `take_box` runs inside the library's __vrel_start_panic.
struct Holder {
  Payload* value;
  RawAnyBox take_box() { return AnyBox::make(std::move(*value)).into_raw(); }
  AnyRef get() { return AnyRef::of(*value); }
};

u32 raise(const char* text) {
  Payload p{text};
  Holder h{&p};
  BoxMeUp b = BoxMeUp::of(h);
  return __vrel_start_panic(&b);
}

std::string g_log;
struct Guard {
  const char* name;
  ~Guard() { g_log += name, g_log += ' '; }
};

struct Bomb {};

}  // namespace

template <>
struct vrel::fmt::Display<Bomb> {
  static fmt::Result fmt(const Bomb&, fmt::Formatter&) {
    Guard g{"display"};
    std::printf("raise returned %u\n", raise("raised below the formatting engine"));
    return Ok();
  }
};

namespace {

struct StdoutSink final : fmt::Write {
  fmt::Result write_str(Str s) override {
    std::fwrite(s.data(), 1, s.len(), stdout);
    return Ok();
  }
};

int cross() {
  StdoutSink out;
  Result<Unit, AnyBox> r = try_call([&] {
    Guard g{"program"};
    (void)fmt::write<"before {} after\n">(out, Bomb{});
  });
  if (r.is_ok()) return 1;
  const Payload* p = r.unwrap_err_unchecked().downcast_ref<Payload>();
  std::printf("\ncaught '%s'; unwound: %s\n", p ? p->text.c_str() : "?", g_log.c_str());
  return 0;
}

void uncaught_below() {
  Guard g{"frame"};
  u32 code = raise("nobody catches this");
  StdoutSink out;
  (void)fmt::write<"code {} {:?}; unwound: '{}'\n">(out, code, static_cast<UnwindReasonCode>(code),
                                                      Str::from_raw_parts(g_log.data(), g_log.size()));
}

int uncaught() {
  uncaught_below();
  return 0;
}

int swallow() {
  try {
    raise("swallowed");
  } catch (...) {
    say("caught by C++\n");
  }
  return 0;
}

struct Thrown {
  ~Thrown() { say("foreign released\n"); }
};

int foreign() {
  (void)try_call([] {
    Guard g{"frame"};
    throw Thrown{};
  });
  return 0;
}

int exports() {
  const char* names[] = {"__vrel_start_panic", "__vrel_panic_cleanup", "__vrel_drop_panic",
                         "__vrel_foreign_exception", "vrel_eh_personality", "__vrel_try"};
  int missing = 0;
  for (const char* n : names) {
    if (dlsym(RTLD_DEFAULT, n) == nullptr) {
      std::printf("missing %s\n", n);
      ++missing;
    }
  }
  return missing;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string mode = argv[1];
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (mode == "cross") return cross();
  if (mode == "uncaught") return uncaught();
  if (mode == "swallow") return swallow();
  if (mode == "foreign") return foreign();
  if (mode == "exports") return exports();
  return 2;
}
