/*
 * Prints a builder's two options through its const getters, so the builder can still be spawned
 * afterwards.
 */
#include "vrel/system/thread/builder.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

vrel::fmt::Result vrel::fmt::Debug<vrel::thread::Builder>::fmt(const thread::Builder& b, fmt::Formatter& f) {
  return f.debug_struct("Builder").field("name", b.get_name()).field("stack_size", b.get_stack_size()).finish();
}
