// The process's command line and environment as the platform's C runtime keeps them, for hosts
// that lack these accessors.
//
//   int argc = *_NSGetArgc();   char** argv = *_NSGetArgv();   // argv[argc] is null
//   char** envp = *_NSGetEnviron();                            // null-terminated, may be null
//
// The pointers are the live records: they stay valid for the life of the process, and the
// environment array changes whenever a variable is set (read it only under the environment
// lock). `record_args` keeps the command line the runtime was started with; before that (or in
// a program the runtime did not start) the accessors read it from the process's own records
// once, in a copy that lives until the process ends. None of them fails or blocks; a process
// whose records cannot be read has an empty command line.
#pragma once

#include "vrel/core/types.h"

extern "C" {

int* _NSGetArgc() noexcept;
char*** _NSGetArgv() noexcept;
char*** _NSGetEnviron() noexcept;

}

namespace vrel::sys::unix::compat {

// Called once by the runtime's start, before the program's threads exist.
void record_args(int argc, char** argv) noexcept;

}  // namespace vrel::sys::unix::compat
