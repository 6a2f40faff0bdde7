// expect-error: argument never used
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{}">(w, 1, 2); }
