/*
 * Text and debug forms of the report that `into_parts` gives after a panic; neither prints the
 * buffered bytes.
 */
#include "vrel/system/io/buffered/buf_writer.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"

namespace vrel::io {

Str WriterPanicked::description() const noexcept {
  return "BufWriter inner writer panicked, what data remains unwritten is not known";
}

}  // namespace vrel::io

namespace vrel {

fmt::Result fmt::Display<io::WriterPanicked>::fmt(const io::WriterPanicked& e, fmt::Formatter& f) {
  return f.pad(e.description());
}

fmt::Result fmt::Debug<io::WriterPanicked>::fmt(const io::WriterPanicked& e, fmt::Formatter& f) {
  // `into_parts` moves the buffer here instead of copying it, so the capacity shown is the
  // writer's own.
  io::io_internal::BufferFill fill{e.buffer().len(), e.buffer().capacity()};
  return f.debug_struct("WriterPanicked").field("buffer", fill).finish();
}

}  // namespace vrel
