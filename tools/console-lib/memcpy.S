@ void *memcpy(void *dst, const void *src, size_t n) for the console's ARM920T (ARMv4T, ARM
@ state, old ABI). Copies of a frame are most of what a slide step costs, so whole lines go
@ through eight registers at a time: one load multiple and one store multiple per 32 bytes, which
@ the write buffer drains as a single burst. A source that is not word-aligned once the
@ destination is gets its words put together from two aligned loads by shifts.

        .text
        .arm
        .align  2
        .global memcpy
        .type   memcpy, %function
memcpy:
        cmp     r2, #16
        mov     ip, r0                  @ ip walks the destination; r0 is the result
        bhs     .Llarge

@ Fewer than 16 bytes: one at a time.
.Lsmall:
        subs    r2, r2, #1
        ldrhsb  r3, [r1], #1
        strhsb  r3, [ip], #1
        bhi     .Lsmall
        bx      lr

.Llarge:
        stmfd   sp!, {r4-r11, lr}
        @ Up to three bytes bring the destination to a word.
        ands    r3, ip, #3
        beq     .Ldst_aligned
        rsb     r3, r3, #4
        sub     r2, r2, r3
.Lhead:
        ldrb    lr, [r1], #1
        subs    r3, r3, #1
        strb    lr, [ip], #1
        bne     .Lhead
.Ldst_aligned:
        ands    r3, r1, #3
        bne     .Lshifted

@ Both aligned: 32 bytes a round, then 16, 8, 4 and the last bytes.
        subs    r2, r2, #32
        blo     .Laligned_rest
.Laligned_lines:
        ldmia   r1!, {r3-r10}
        subs    r2, r2, #32
        stmia   ip!, {r3-r10}
        bhs     .Laligned_lines
.Laligned_rest:
        tst     r2, #16
        ldmneia r1!, {r3-r6}
        stmneia ip!, {r3-r6}
        tst     r2, #8
        ldmneia r1!, {r3-r4}
        stmneia ip!, {r3-r4}
        tst     r2, #4
        ldrne   r3, [r1], #4
        strne   r3, [ip], #4
        ands    r2, r2, #3
        beq     .Ldone
.Ltail:
        ldrb    r3, [r1], #1
        subs    r2, r2, #1
        strb    r3, [ip], #1
        bne     .Ltail
.Ldone:
        ldmfd   sp!, {r4-r11, lr}
        bx      lr

@ The source sits r3 bytes (1 to 3) past a word: each word written is the upper bytes of one
@ aligned source word and the lower bytes of the next. lr holds the word read ahead, already
@ shifted down; r1 walks aligned source words. At least 9 bytes are left here.
        .macro  shifted_lines right, left
        subs    r2, r2, #32
        blo     2f
1:      ldmia   r1!, {r3-r10}
        mov     r11, r10, lsr #\right   @ read ahead for the next round
        mov     r10, r10, lsl #\left
        orr     r10, r10, r9, lsr #\right
        mov     r9, r9, lsl #\left
        orr     r9, r9, r8, lsr #\right
        mov     r8, r8, lsl #\left
        orr     r8, r8, r7, lsr #\right
        mov     r7, r7, lsl #\left
        orr     r7, r7, r6, lsr #\right
        mov     r6, r6, lsl #\left
        orr     r6, r6, r5, lsr #\right
        mov     r5, r5, lsl #\left
        orr     r5, r5, r4, lsr #\right
        mov     r4, r4, lsl #\left
        orr     r4, r4, r3, lsr #\right
        mov     r3, r3, lsl #\left
        orr     r3, r3, lr
        mov     lr, r11
        subs    r2, r2, #32
        stmia   ip!, {r3-r10}
        bhs     1b
2:      adds    r2, r2, #32
        @ Whole words left: one aligned load each.
3:      subs    r2, r2, #4
        blo     4f
        ldr     r3, [r1], #4
        orr     r4, lr, r3, lsl #\left
        mov     lr, r3, lsr #\right
        str     r4, [ip], #4
        b       3b
4:      add     r2, r2, #4
        @ The source byte next to copy is \right / 8 bytes before the next aligned word.
        sub     r1, r1, #(32 - \right) / 8
        b       .Lbytes_left
        .endm

.Lshifted:
        bic     r1, r1, #3
        ldr     lr, [r1], #4
        cmp     r3, #2
        beq     .Lshifted2
        bhi     .Lshifted3
        mov     lr, lr, lsr #8
        shifted_lines 8, 24
.Lshifted2:
        mov     lr, lr, lsr #16
        shifted_lines 16, 16
.Lshifted3:
        mov     lr, lr, lsr #24
        shifted_lines 24, 8

.Lbytes_left:
        cmp     r2, #0
        bne     .Ltail
        b       .Ldone
        .size   memcpy, . - memcpy

        .section .note.GNU-stack,"",%progbits
