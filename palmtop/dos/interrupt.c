/* call_interrupt and the far-memory helpers, in assembly: bcc's #asm blocks (as86 syntax). The
 * interrupt numbers are fixed instructions, not patched code, so that nothing depends on the
 * processor's prefetch. */
#include "palmtop/dos/interrupt.h"

#asm
  .text
  export _call_interrupt
_call_interrupt:
  /* AX, BX and BP serve here as scratch, pointer and stack base, so their requested values wait on
     the stack until the last moment, while the other registers are loaded directly. */
  push bp
  mov bp,sp
  push si
  push di
  push es
  push ds
  mov ax,4[bp]          ; the interrupt number
  mov bx,6[bp]          ; the registers
  push bx               ; kept for storing the results
  push ax
  mov ax,14[bx]
  mov es,ax
  mov cx,4[bx]
  mov dx,6[bx]
  mov si,8[bx]
  mov di,10[bx]
  push word 12[bx]      ; bp
  push word 2[bx]       ; bx
  push word [bx]        ; ax
  ; Stack now: ax, bx, bp, number, registers pointer.
  mov bp,sp
  mov ax,6[bp]
  cmp ax,#0x10
  je  do_int10
  cmp ax,#0x15
  je  do_int15
  cmp ax,#0x16
  je  do_int16
  cmp ax,#0x21
  je  do_int21
  pop ax
  pop bx
  pop bp
  int #0x5F
  jmp done
do_int10:
  /* These pops leave only the number and the registers pointer stacked, where done expects them. */
  pop ax
  pop bx
  pop bp
  int #0x10
  jmp done
do_int15:
  pop ax
  pop bx
  pop bp
  int #0x15
  jmp done
do_int16:
  pop ax
  pop bx
  pop bp
  int #0x16
  jmp done
do_int21:
  /* This branch falls through into done, so it must stay last. */
  pop ax
  pop bx
  pop bp
  int #0x21
done:
  /* Flags are pushed first, before the later add can change them. The four saved words fill 0 to
     7[bp] and the number 8[bp], which puts the pointer at 10[bp]. */
  ; Stack: number, registers pointer. The service may have changed DS; ours is SS.
  pushf
  push bp
  push bx
  push ax
  mov ax,ss
  mov ds,ax
  mov bp,sp
  mov bx,10[bp]         ; the registers pointer
  pop word [bx]         ; ax
  pop word 2[bx]        ; bx
  pop word 12[bx]       ; bp
  pop word 16[bx]       ; flags
  mov 4[bx],cx
  mov 6[bx],dx
  mov 8[bx],si
  mov 10[bx],di
  mov ax,es
  mov 14[bx],ax
  add sp,#4             ; number and registers pointer
  pop ds
  pop es
  pop di
  pop si
  pop bp
  ret

  export _own_segment
_own_segment:
  mov ax,cs
  ret

  export _peek_byte
_peek_byte:
  /* The seg es prefix covers just the next instruction. Segment 40h, offset 49h reads linear
     address 449h. */
  push bp
  mov bp,sp
  push es
  mov es,4[bp]
  mov bx,6[bp]
  seg es
  mov al,[bx]
  xor ah,ah
  pop es
  pop bp
  ret
#endasm
