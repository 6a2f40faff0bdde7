// expect-error: unknown format type
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{:q}">(w, 1); }
