// Internal assertions of the float conversions whose condition text is fixed, so that it can
// not simply be the C++ expression (`1 << 61` is not a valid 64-bit constant in C++).
#pragma once

#include "vrel/core/panicking.h"

// Panics with "assertion failed: " + `text` when `cond` is false.
#define VREL_FLOAT_ASSERT(cond, text) \
  (VREL_LIKELY(cond) ? (void)0 : ::vrel::panicking::panic("assertion failed: " text, ::vrel::Location{}))
