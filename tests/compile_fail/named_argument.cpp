// expect-error: named arguments are not supported
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{name}">(w, 1); }
