@ void *memset(void *s, int c, size_t n) for the console's ARM920T (ARMv4T, ARM state, old
@ ABI). The byte is spread over eight registers and stored 32 bytes at a time by one store
@ multiple, which the write buffer takes as a single burst.

        .text
        .arm
        .align  2
        .global memset
        .type   memset, %function
memset:
        and     r1, r1, #255
        cmp     r2, #16
        mov     ip, r0                  @ ip walks the destination; r0 is the result
        bhs     .Llarge
.Lsmall:
        subs    r2, r2, #1
        strhsb  r1, [ip], #1
        bhi     .Lsmall
        bx      lr

.Llarge:
        @ Up to three bytes bring the destination to a word.
        ands    r3, ip, #3
        beq     .Laligned
        rsb     r3, r3, #4
        sub     r2, r2, r3
.Lhead:
        subs    r3, r3, #1
        strb    r1, [ip], #1
        bne     .Lhead
.Laligned:
        orr     r1, r1, r1, lsl #8
        orr     r1, r1, r1, lsl #16
        stmfd   sp!, {r4-r8, lr}
        mov     r3, r1
        mov     r4, r1
        mov     r5, r1
        mov     r6, r1
        mov     r7, r1
        mov     r8, r1
        mov     lr, r1
        subs    r2, r2, #32
        blo     .Lrest
.Llines:
        stmia   ip!, {r1, r3-r8, lr}
        subs    r2, r2, #32
        bhs     .Llines
.Lrest:
        @ r2 is what is left less 32: its low five bits are what is left.
        tst     r2, #16
        stmneia ip!, {r1, r3-r5}
        tst     r2, #8
        stmneia ip!, {r1, r3}
        tst     r2, #4
        strne   r1, [ip], #4
        tst     r2, #2
        strneb  r1, [ip], #1
        strneb  r1, [ip], #1
        tst     r2, #1
        strneb  r1, [ip], #1
        ldmfd   sp!, {r4-r8, lr}
        bx      lr
        .size   memset, . - memset

        .section .note.GNU-stack,"",%progbits
