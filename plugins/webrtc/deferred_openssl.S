// The OpenSSL functions libwebrtc calls (openssl_entry_points.txt), defined in the executable so that
// libssl and libcrypto are opened on the first call instead of at every start of the client. There are
// too many to forward one by one in C++ (deferred_libavcodec.cpp), so each is a jump through a slot:
//
//   name:          jmp *slot[i]            the slot first holds first_call_i, then the real function
//   first_call_i:  r11 = i; jmp velmora_openssl_first_call
//
// velmora_openssl_first_call keeps every argument register (and %al, the vector count of a variadic
// call), asks velmora_openssl_resolve(i) (deferred_openssl.cpp) for the real function, which also
// stores it in the slot, and jumps to it as if it had been called directly. x86-64 System V only.

    .macro deferred_entry index, name
    .pushsection .text.velmora_openssl_entries, "ax", @progbits
    .globl \name
    .type \name, @function
\name:
    jmp *velmora_openssl_slots+8*\index(%rip)
    .size \name, . - \name
velmora_openssl_first_call_\index:
    mov $\index, %r11d
    jmp velmora_openssl_first_call
    .popsection

    .pushsection .data.velmora_openssl_slots, "aw", @progbits
    .quad velmora_openssl_first_call_\index
    .popsection

    .pushsection .rodata.velmora_openssl_names, "a", @progbits
    .quad velmora_openssl_name_\index
    .popsection

    .pushsection .rodata.str.velmora_openssl_names, "a", @progbits
velmora_openssl_name_\index:
    .asciz "\name"
    .popsection
    .endm

    .pushsection .data.velmora_openssl_slots, "aw", @progbits
    .p2align 3
    .globl velmora_openssl_slots
velmora_openssl_slots:
    .popsection

    .pushsection .rodata.velmora_openssl_names, "a", @progbits
    .p2align 3
    .globl velmora_openssl_names
velmora_openssl_names:
    .popsection

    .text
    .type velmora_openssl_first_call, @function
velmora_openssl_first_call:
    // On entry %rsp is 8 below a 16-byte boundary, as in any function; after %rbp, the seven saved
    // registers and 136 bytes it is aligned again for the call.
    .cfi_startproc
    push %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    mov %rsp, %rbp
    .cfi_def_cfa_register %rbp
    push %rdi
    push %rsi
    push %rdx
    push %rcx
    push %r8
    push %r9
    push %rax
    sub $136, %rsp
    movdqu %xmm0, 0(%rsp)
    movdqu %xmm1, 16(%rsp)
    movdqu %xmm2, 32(%rsp)
    movdqu %xmm3, 48(%rsp)
    movdqu %xmm4, 64(%rsp)
    movdqu %xmm5, 80(%rsp)
    movdqu %xmm6, 96(%rsp)
    movdqu %xmm7, 112(%rsp)
    mov %r11d, %edi
    call velmora_openssl_resolve@PLT
    mov %rax, %r11
    movdqu 0(%rsp), %xmm0
    movdqu 16(%rsp), %xmm1
    movdqu 32(%rsp), %xmm2
    movdqu 48(%rsp), %xmm3
    movdqu 64(%rsp), %xmm4
    movdqu 80(%rsp), %xmm5
    movdqu 96(%rsp), %xmm6
    movdqu 112(%rsp), %xmm7
    add $136, %rsp
    pop %rax
    pop %r9
    pop %r8
    pop %rcx
    pop %rdx
    pop %rsi
    pop %rdi
    pop %rbp
    .cfi_def_cfa %rsp, 8
    jmp *%r11
    .cfi_endproc
    .size velmora_openssl_first_call, . - velmora_openssl_first_call

    // One deferred_entry line per function, made from openssl_entry_points.txt by CMake.
#include "deferred_openssl_entries.inc"

    .section .note.GNU-stack, "", @progbits
