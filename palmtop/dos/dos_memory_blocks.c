/* The memory blocks of PALMIDX.COM (palmtop/indexer/memory_blocks.h): a block is a DOS memory
 * block, and the pointer that stands for it is its segment, so its bytes lie at segment:0 up to
 * segment:FFEFh. Every call is a string instruction over a far segment, in assembly (bcc's #asm,
 * as86 syntax): bytes are copied a word at a time, compared with repe cmpsb. Each call keeps
 * DS, ES, SI and DI as the compiled code expects them, and leaves the direction flag clear.
 *
 * Arguments lie on the stack behind the return address, 2 bytes each: 4[bp] the first. */
#include "palmtop/indexer/memory_blocks.h"

#asm
  .text

; pdx_block_read(block, offset, out, length): block:offset -> DS:out.
  export _pdx_block_read
_pdx_block_read:
  push bp
  mov bp,sp
  push si
  push di
  push ds
  push es
  mov ax,ds
  mov es,ax
  mov di,8[bp]
  mov si,6[bp]
  mov cx,10[bp]
  mov ds,4[bp]
  jmp copy_forward

; pdx_block_write(block, offset, data, length): DS:data -> block:offset.
  export _pdx_block_write
_pdx_block_write:
  push bp
  mov bp,sp
  push si
  push di
  push ds
  push es
  mov es,4[bp]
  mov di,6[bp]
  mov si,8[bp]
  mov cx,10[bp]
  jmp copy_forward

; pdx_block_move(to, to_offset, from, from_offset, length): from:from_offset -> to:to_offset.
; Two blocks never share bytes; within one block a move to a higher offset that overlaps its
; source is copied from the end down, every other move from the start up.
  export _pdx_block_move
_pdx_block_move:
  push bp
  mov bp,sp
  push si
  push di
  push ds
  push es
  mov es,4[bp]
  mov di,6[bp]
  mov si,10[bp]
  mov cx,12[bp]
  mov ax,8[bp]
  mov ds,ax
  mov dx,es
  cmp ax,dx
  jne copy_forward        ; two blocks
  cmp di,si
  jbe copy_forward        ; down, or onto itself
  mov ax,si
  add ax,cx
  cmp di,ax
  jae copy_forward        ; up, but behind the end of the source
  jcxz copied
  add si,cx
  dec si                  ; the last byte of the source
  add di,cx
  dec di
  std
  shr cx,1
  jnc move_down_words
  movsb                   ; the odd last byte first
move_down_words:
  dec si                  ; the low byte of the last whole word
  dec di
  rep
  movsw
  cld
  jmp copied

; DS:SI -> ES:DI, CX bytes, from the start up.
copy_forward:
  cld
  shr cx,1
  rep
  movsw
  adc cx,cx               ; the odd byte, when there is one
  rep
  movsb
copied:
  pop es
  pop ds
  pop di
  pop si
  pop bp
  ret

; pdx_block_compare(a, a_offset, b, b_offset, length): as memcmp, -1, 0 or 1.
  export _pdx_block_compare
_pdx_block_compare:
  push bp
  mov bp,sp
  push si
  push di
  push ds
  push es
  mov es,8[bp]
  mov di,10[bp]
  mov si,6[bp]
  mov cx,12[bp]
  mov ds,4[bp]
  xor ax,ax
  jcxz compared
  cld
  repe
  cmpsb
  je compared             ; every byte equal
  mov ax,#1
  ja compared             ; the first different byte of a is the greater, unsigned
  mov ax,#-1
compared:
  pop es
  pop ds
  pop di
  pop si
  pop bp
  ret
#endasm
