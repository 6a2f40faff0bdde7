// The library's public surface in one include.
//
//   #include "vrel/vrel.h"
//   vrel::fmt::write<"{} + {} = {}\n">(sink, 1, 2, 3);
#pragma once

#include "vrel/core/any.h"
#include "vrel/core/fmt/arguments.h"
#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/fixed_buf.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/front.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"
#include "vrel/core/fmt/traits.h"
#include "vrel/core/fmt/write.h"
#include "vrel/core/num/formatted.h"
#include "vrel/core/option.h"
#include "vrel/core/panic/location.h"
#include "vrel/core/panic/panic_info.h"
#include "vrel/core/panicking.h"
#include "vrel/core/result.h"
#include "vrel/core/slice/slice.h"
#include "vrel/core/str/str.h"
#include "vrel/core/types.h"
