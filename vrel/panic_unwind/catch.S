// The catch point behind every explicit catch of a panic (x86-64, System V).
//
//   int __vrel_try(void (*body)(void* data), void* data, void (*on_catch)(void* data, void* exception));
//
// Calls body(data) and returns 0. If a panic unwinds out of body, the frame's landing pad
// calls on_catch(data, exception object) and returns 1. The call to body is the only call-site
// range in the frame's exception table, its landing pad is a catch, and the frame's personality
// is vrel_eh_personality, so the normal path costs the call and a few moves; nothing runs for
// the catch until a panic arrives. A panic out of on_catch is not caught here (its call lies
// outside every range) and goes on to the frames above.
//
// The call instruction is the last one of its range: the return address the unwinder reports
// lies exactly at the range's end and is matched only because the personality steps it back
// by one.

        .text
        .globl  __vrel_try
        .type   __vrel_try, @function
        .p2align 4
__vrel_try:
        .cfi_startproc
        .cfi_personality 0x9b, .Lvrel_personality_ref   // indirect | pc-relative | sdata4
        .cfi_lsda 0x1b, .Lvrel_try_lsda                 // pc-relative | sdata4
        subq    $24, %rsp               // 16-byte aligned stack at the calls below
        .cfi_def_cfa_offset 32
        movq    %rsi, (%rsp)            // data, for on_catch
        movq    %rdx, 8(%rsp)           // on_catch
        movq    %rdi, %rax
        movq    %rsi, %rdi
.Lvrel_try_call_begin:
        call    *%rax
.Lvrel_try_call_end:
        xorl    %eax, %eax
        addq    $24, %rsp
        .cfi_remember_state
        .cfi_def_cfa_offset 8
        ret
        .cfi_restore_state
.Lvrel_try_landing_pad:
        // The personality put the exception object in rax (and 0 in rdx).
        movq    (%rsp), %rdi
        movq    %rax, %rsi
        call    *8(%rsp)
        movl    $1, %eax
        addq    $24, %rsp
        .cfi_def_cfa_offset 8
        ret
        .cfi_endproc
        .size   __vrel_try, . - __vrel_try

// The frame's exception table, read by vrel_eh_personality.
        .section .gcc_except_table, "a", @progbits
        .p2align 2
.Lvrel_try_lsda:
        .byte   0xff                    // landing-pad base: omitted, the function start
        .byte   0xff                    // no type table
        .byte   0x01                    // call-site records in ULEB128
        .uleb128 .Lvrel_try_call_sites_end - .Lvrel_try_call_sites
.Lvrel_try_call_sites:
        .uleb128 .Lvrel_try_call_begin - __vrel_try
        .uleb128 .Lvrel_try_call_end - .Lvrel_try_call_begin
        .uleb128 .Lvrel_try_landing_pad - __vrel_try
        .uleb128 1                      // nonzero action: a catch
.Lvrel_try_call_sites_end:

// The personality's address, loaded through this word (the encoding above is indirect).
        .section .data.rel.ro, "aw", @progbits
        .p2align 3
.Lvrel_personality_ref:
        .quad   vrel_eh_personality

        .section .note.GNU-stack, "", @progbits
