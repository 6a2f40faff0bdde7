// expect-error: format argument does not implement Display
#include "vrel/vrel.h"
struct NoDisplay {};
void f(vrel::fmt::Write& w) { (void)vrel::fmt::write<"{}">(w, NoDisplay{}); }
