// expect-error: expected `}` but the string ended
#include "vrel/vrel.h"
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"value {:>5">(w, 1); }
