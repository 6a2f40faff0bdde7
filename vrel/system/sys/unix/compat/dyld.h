// The dynamic loader's queries, for hosts that lack them: the path of the running executable,
// and which images the process has loaded, where each one's header sits in memory and by how
// much it was slid.
//
//   uint32_t size = 0;   _NSGetExecutablePath(nullptr, &size);   // size: bytes needed, with the NUL
//   char buf[size];   _NSGetExecutablePath(buf, &size);          // 0: buf holds the path
//   for (uint32_t i = 0; i < _dyld_image_count(); ++i)
//     use(_dyld_get_image_name(i), _dyld_get_image_header(i), _dyld_get_image_vmaddr_slide(i));
//
// `_NSGetExecutablePath`: with a buffer of `*bufsize` bytes that is large enough, the path and
// its NUL are copied into it and the result is 0. Otherwise the result is -1 and `*bufsize`
// becomes the size needed, NUL included; when the path cannot be read at all, `*bufsize`
// becomes 0 and `errno` says why. The path is the one the platform reports, not resolved
// further. The call does not block on anything but the kernel's answer.
//
// Images are numbered from 0 in the loader's order, the main program first. An index past the
// last image gives a null name and header and a slide of 0. The name is the path the image was
// loaded from (the main program's is the executable's path above); it stays valid as long as
// the image stays loaded. An image with no file behind it (code the kernel maps into every
// process) has a null name. The slide is what was added to the image's stated addresses.
// Images may come and go between two calls (another thread loading or unloading one), so a
// caller that walks the list sees each index as it is at the moment of its call. None of the
// image queries blocks for long or fails otherwise.
//
// This host's images are ELF: the header is the image's ELF header as mapped, not a Mach-O
// one; callers tell the two apart by the magic number at its start.
#pragma once

#include "vrel/core/types.h"

#include <cstdint>

struct mach_header;

extern "C" {

int _NSGetExecutablePath(char* buf, vrel::u32* bufsize) noexcept;

uint32_t _dyld_image_count(void) noexcept;
const struct mach_header* _dyld_get_image_header(uint32_t image_index) noexcept;
intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index) noexcept;
const char* _dyld_get_image_name(uint32_t image_index) noexcept;

}
