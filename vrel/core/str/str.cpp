#include "vrel/core/str/str.h"

#include "vrel/core/fmt/formatter.h"

namespace vrel {

fmt::Result fmt::Display<Str>::fmt(const Str& s, fmt::Formatter& f) { return f.pad(s); }

}  // namespace vrel
