/*
 * Turns the three receive errors into text: Display hands the error's own description() to pad,
 * while Debug writes a fixed word, picked by kind() where there are two cases.
 */
#include "vrel/system/sync/mpsc/error.h"

namespace vrel::fmt {

Result Display<sync::mpsc::RecvError>::fmt(const sync::mpsc::RecvError& e, Formatter& f) {
  return f.pad(e.description());
}
Result Debug<sync::mpsc::RecvError>::fmt(const sync::mpsc::RecvError&, Formatter& f) { return f.write_str("RecvError"); }

Result Display<sync::mpsc::TryRecvError>::fmt(const sync::mpsc::TryRecvError& e, Formatter& f) {
  return f.pad(e.description());
}
Result Debug<sync::mpsc::TryRecvError>::fmt(const sync::mpsc::TryRecvError& e, Formatter& f) {
  // Every kind but Empty prints as Disconnected, so a new Kind needs its own branch here.
  return f.write_str(e.kind() == sync::mpsc::TryRecvError::Empty ? Str("Empty") : Str("Disconnected"));
}

Result Display<sync::mpsc::RecvTimeoutError>::fmt(const sync::mpsc::RecvTimeoutError& e, Formatter& f) {
  return f.pad(e.description());
}
Result Debug<sync::mpsc::RecvTimeoutError>::fmt(const sync::mpsc::RecvTimeoutError& e, Formatter& f) {
  // A value converted from RecvError has kind Disconnected and takes the second branch.
  return f.write_str(e.kind() == sync::mpsc::RecvTimeoutError::Timeout ? Str("Timeout") : Str("Disconnected"));
}

}  // namespace vrel::fmt
