// Prints its own command line as the library reads it, one argument's debug form per line.
//   env_args runtime|plain os|text [arguments...]
// `runtime` starts through the runtime (which records the command line), `plain` does not (the
// library then reads the process's own records). `os` walks `env::args_os`; `text` walks
// `env::args`, printing each argument as it is reached, and panics at one that is not UTF-8.
#include "vrel/alloc/fmt.h"
#include "vrel/core/fmt/num.h"
#include "vrel/system/env/env.h"
#include "vrel/system/rt/rt.h"

#include <unistd.h>

#include <cstring>

using namespace vrel;

namespace {

void say(const String& s) { (void)!write(1, s.data(), s.len()); }

int body(bool text) {
  if (text) {
    for (String a : env::args()) say(format<"{:?}\n">(a));
  } else {
    env::ArgsOs all = env::args_os();
    say(format<"len {}\n">(all.len()));
    for (OsString a : all) say(format<"{:?}\n">(a));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool text = std::strcmp(argv[2], "text") == 0;
  if (std::strcmp(argv[1], "runtime") == 0) return rt::start(argc, argv, [text] { return body(text); });
  return body(text);
}
