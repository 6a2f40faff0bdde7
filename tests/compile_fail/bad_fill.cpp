// expect-error: `{` and `}` cannot be fill characters
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{:{<5}">(w, 1); }
