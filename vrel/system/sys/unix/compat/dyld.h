// The path of the running executable, for hosts that lack the loader's accessor.
//
//   uint32_t size = 0;   _NSGetExecutablePath(nullptr, &size);   // size: bytes needed, with the NUL
//   char buf[size];   _NSGetExecutablePath(buf, &size);          // 0: buf holds the path
//
// With a buffer of `*bufsize` bytes that is large enough, the path and its NUL are copied into
// it and the result is 0. Otherwise the result is -1 and `*bufsize` becomes the size needed,
// NUL included; when the path cannot be read at all, `*bufsize` becomes 0 and `errno` says why.
// The path is the one the platform reports, not resolved further. The call does not block on
// anything but the kernel's answer.
#pragma once

#include "vrel/core/types.h"

extern "C" {

int _NSGetExecutablePath(char* buf, vrel::u32* bufsize) noexcept;

}
