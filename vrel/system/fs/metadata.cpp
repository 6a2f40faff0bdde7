/*
 * Formats file types, permissions and whole status records for debugging. The first two pass a
 * bare mode through a type-erased field to show the nested platform struct; the record's formatter
 * collects its values through the public accessors and relies on the other two for its type and
 * permissions.
 */
#include "vrel/system/fs/metadata.h"

#include "vrel/core/fmt/builders.h"
#include "vrel/core/fmt/formatter.h"
#include "vrel/core/fmt/num.h"
#include "vrel/core/fmt/primitives.h"

namespace vrel {

fmt::Result fmt::Debug<fs::FileType>::fmt(const fs::FileType& t, fmt::Formatter& f) {
  // Kept in a local because the erased field takes an address, which must stay valid until
  // `finish` returns.
  const u32 mode = t.as_inner().mode;
  fmt::DebugTuple d = f.debug_tuple("FileType");
  return d
      .field_erased(&mode,
                    [](const void* p, fmt::Formatter& g) -> fmt::Result {
                      return g.debug_struct("FileType").field("mode", *static_cast<const u32*>(p)).finish();
                    })
      .finish();
}

fmt::Result fmt::Debug<fs::Permissions>::fmt(const fs::Permissions& p, fmt::Formatter& f) {
  const u32 mode = p.mode();
  return f.debug_tuple("Permissions")
      .field_erased(&mode,
                    [](const void* v, fmt::Formatter& g) -> fmt::Result {
                      // The lambda captures nothing and gets the mode only through `v`, so the
                      // cast must match the type of the local above.
                      return g.debug_struct("FilePermissions").field("mode", *static_cast<const u32*>(v)).finish();
                    })
      .finish();
}

fmt::Result fmt::Debug<fs::Metadata>::fmt(const fs::Metadata& m, fmt::Formatter& f) {
  const fs::FileType t = m.file_type();
  const bool is_dir = m.is_dir(), is_file = m.is_file();
  const fs::Permissions perm = m.permissions();
  // These stay as Results and are not unwrapped, so a missing birth time appears as an error in
  // its own field while the rest still prints.
  const io::Result<time::SystemTime> modified = m.modified(), accessed = m.accessed(), created = m.created();
  return f.debug_struct("Metadata")
      .field("file_type", t)
      .field("is_dir", is_dir)
      .field("is_file", is_file)
      .field("permissions", perm)
      .field("modified", modified)
      .field("accessed", accessed)
      .field("created", created)
      .finish();
}

}  // namespace vrel
