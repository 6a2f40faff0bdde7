// expect-error: argument never used
#include "vrel/system/io/print.h"
void f() { vrel::println<"{}">(1, 2); }
