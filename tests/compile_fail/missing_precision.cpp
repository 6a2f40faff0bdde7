// expect-error: expected a precision after `\.`
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{:8.}">(w, 1.5); }
