// The platform's thread-exit hook for thread-local destructors, for hosts that lack it.
//
//   _tlv_atexit(run_destructors, nullptr);   // run_destructors(nullptr) when this thread ends
//
// Registers `func(arg)` to run when the calling thread exits, while its native thread-local
// variables are still in place; for the main thread that is at process exit, before the
// process-wide exit handlers. A function registered while the exit is already running its
// functions still runs in the same exit. Registration does not block; it allocates a record
// and ends the process if the host has no memory left for it.
#pragma once

extern "C" void _tlv_atexit(void (*func)(void* arg), void* arg) noexcept;
