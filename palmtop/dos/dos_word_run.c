/* The rest of a word for PALMIDX.COM (palmtop/indexer/word_run.h), in assembly (bcc's #asm,
 * as86 syntax): lodsb and xlat through the word-byte table, stosb while there is room. Keeps
 * SI, DI and ES as the compiled code expects them, and leaves the direction flag clear.
 *
 * Arguments lie on the stack behind the return address, 2 bytes each: 4[bp] the first. */
#include "palmtop/indexer/word_run.h"

#asm
  .text
; pdx_word_run(bytes, count, word_byte, out, room): the count of word bytes in AX.
  export _pdx_word_run
_pdx_word_run:
  push bp
  mov bp,sp
  push si
  push di
  push es
  push ds
  pop es
  mov si,4[bp]
  mov cx,6[bp]
  mov bx,8[bp]
  mov di,10[bp]
  mov dx,12[bp]
  cld
  jcxz word_run_end
word_run_next:
  lodsb
  xlat
  test al,al
  jz word_run_stop
  test dx,dx
  jz word_run_counted
  stosb
  dec dx
word_run_counted:
  loop word_run_next
  jmp word_run_end
word_run_stop:
  dec si
word_run_end:
  mov ax,si
  sub ax,4[bp]
  pop es
  pop di
  pop si
  pop bp
  ret
#endasm
