// expect-error: a width or precision argument must be an unsigned integer
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{:1$}">(w, 1, -3); }
