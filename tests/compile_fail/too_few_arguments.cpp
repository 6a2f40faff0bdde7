// expect-error: references an argument that was not given
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{} {}">(w, 1); }
