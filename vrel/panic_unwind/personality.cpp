/*
 * Answers the unwinder for one frame at a time: it gathers the frame's instruction address,
 * function start and table, lets `find_eh_action` reduce them to one verdict, and turns that
 * verdict into a reason code for the current phase. The search phase leaves the frame untouched,
 * while the other phase may redirect it to a landing pad. Nothing is remembered between calls, so
 * the table is read afresh in each phase.
 */
#include "vrel/panic_unwind/personality.h"

#include "vrel/panic_unwind/eh_table.h"

namespace vrel::panic_unwind {
namespace {

usize text_base(void* context) { return uw::get_text_rel_base(static_cast<UnwindContext*>(context)); }
usize data_base(void* context) { return uw::get_data_rel_base(static_cast<UnwindContext*>(context)); }

}  // namespace
}  // namespace vrel::panic_unwind

using namespace vrel;
using namespace vrel::panic_unwind;
using enum vrel::panic_unwind::UnwindReasonCode;

UnwindReasonCode vrel_eh_personality(i32 version, UnwindAction actions, u64, UnwindException* exception,
                                     UnwindContext* context) {
  if (version != 1) return _URC_FATAL_PHASE1_ERROR;

  const auto* lsda = static_cast<const u8*>(uw::get_language_specific_data(context));
  int ip_before_insn = 0;
  // A five-byte call at 0x100 returns to 0x105, and one less, 0x104, still lies inside the call. A
  // nonzero flag means the address is already that of the instruction itself and must stay as it
  // is.
  usize ip = uw::get_ip_info(context, &ip_before_insn);
  // A return address points one past its call, possibly into the next call-site range.
  if (ip_before_insn == 0) ip -= 1;
  const EHContext ctx{ip, uw::get_region_start(context), &text_base, &data_base, context};

  const Result<EHAction, TableError> found = find_eh_action(lsda, ctx);
  if (found.is_err()) return _URC_FATAL_PHASE1_ERROR;
  const EHAction action = found.unwrap_unchecked();

  if (actions & UA_SEARCH_PHASE) {
    switch (action.kind) {
      case EHAction::Kind::None:
      // A clean-up does not end the search, which looks for a catch; its landing pad runs only in
      // the second phase.
      case EHAction::Kind::Cleanup:
        return _URC_CONTINUE_UNWIND;
      case EHAction::Kind::Catch:
        return _URC_HANDLER_FOUND;
      case EHAction::Kind::Terminate:
        return _URC_FATAL_PHASE1_ERROR;
    }
  } else {
    switch (action.kind) {
      case EHAction::Kind::None:
        return _URC_CONTINUE_UNWIND;
      case EHAction::Kind::Terminate:
        return _URC_FATAL_PHASE2_ERROR;
      case EHAction::Kind::Cleanup:
      case EHAction::Kind::Catch:
        // The landing pad finds the exception pointer in the first register. Registers and address
        // must be set before `_URC_INSTALL_CONTEXT` makes the unwinder resume there.
        uw::set_gr(context, EH_DATA_REGISTER_0, reinterpret_cast<usize>(exception));
        uw::set_gr(context, EH_DATA_REGISTER_1, 0);
        uw::set_ip(context, action.landing_pad);
        return _URC_INSTALL_CONTEXT;
    }
  }
  return _URC_FATAL_PHASE1_ERROR;  // (unreachable: every kind is handled above)
}
