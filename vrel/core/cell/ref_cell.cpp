/*
 * Holds the cold side of the run-time borrow check: the panics the cell's templates call once a
 * flag test has failed, and the fixed texts its error types print.
 */
#include "vrel/core/cell/ref_cell.h"

#include "vrel/core/panicking.h"

namespace vrel::cell::cell_internal {

// Any nonzero flag leads here from `borrow_mut`, before the flag is written, so the existing
// borrows stay counted.
void already_borrowed(const Location& loc) { panicking::panic("already borrowed", loc); }
void already_mutably_borrowed(const Location& loc) { panicking::panic("already mutably borrowed", loc); }
// Only a leak of guards in a loop gets here: the count would wrap to the exclusive state.
void too_many_borrows(const Location& loc) { panicking::panic("too many shared borrows of a RefCell", loc); }

}  // namespace vrel::cell::cell_internal

namespace vrel::fmt {

Result Display<cell::BorrowError>::fmt(const cell::BorrowError&, Formatter& f) {
  return f.pad("already mutably borrowed");
}
Result Debug<cell::BorrowError>::fmt(const cell::BorrowError&, Formatter& f) {
  return f.debug_struct("BorrowError").finish();
}
Result Display<cell::BorrowMutError>::fmt(const cell::BorrowMutError&, Formatter& f) { return f.pad("already borrowed"); }
Result Debug<cell::BorrowMutError>::fmt(const cell::BorrowMutError&, Formatter& f) {
  return f.debug_struct("BorrowMutError").finish();
}
// Stands in for the value when `try_borrow_unguarded` returns an error, so printing a cell during
// an exclusive borrow does not panic.
Result Debug<cell::BorrowedPlaceholder>::fmt(const cell::BorrowedPlaceholder&, Formatter& f) {
  return f.write_str("<borrowed>");
}

}  // namespace vrel::fmt
