// The dynamic loader's image queries, for hosts that lack them: which images the process has
// loaded, where each one's header sits in memory and by how much it was slid.
//
//   for (uint32_t i = 0; i < _dyld_image_count(); ++i)
//     use(_dyld_get_image_name(i), _dyld_get_image_header(i), _dyld_get_image_vmaddr_slide(i));
//
// Images are numbered from 0 in the loader's order, the main program first. An index past the
// last image gives a null name and header and a slide of 0. The name is the path the image was
// loaded from (the main program's is the process's own executable); it stays valid as long as
// the image stays loaded. An image with no file behind it (code the kernel maps into every
// process) has a null name. The slide is what was added to the image's stated addresses.
// Images may come and go between two calls (another thread loading or unloading one), so a
// caller that walks the list sees each index as it is at the moment of its call. None of the
// calls blocks for long or fails otherwise.
//
// This host's images are ELF: the header is the image's ELF header as mapped, not a Mach-O
// one; callers tell the two apart by the magic number at its start.
#pragma once

#include <cstdint>

struct mach_header;

extern "C" {
uint32_t _dyld_image_count(void) noexcept;
const struct mach_header* _dyld_get_image_header(uint32_t image_index) noexcept;
intptr_t _dyld_get_image_vmaddr_slide(uint32_t image_index) noexcept;
const char* _dyld_get_image_name(uint32_t image_index) noexcept;
}
