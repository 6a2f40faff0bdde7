// expect-error: unmatched `}` found
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"oops }">(w); }
