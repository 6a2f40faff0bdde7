// expect-error: invalid format string: unexpected character in format
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{:#+x}">(w, 255); }
