/* The function numbers of the palmtop's own BIOS calls, as PALMDEX.COM issues them and the
 * stand-in LXBIOS.COM answers them: the graphics calls of int 5Fh (in AH), the text cursor calls
 * of int 10h and the machine calls of int 15h (in AX). The interrupts themselves are named in
 * interrupt.h. */
#ifndef PALMTOP_DOS_PALMTOP_CALLS_H
#define PALMTOP_DOS_PALMTOP_CALLS_H

/* int 5Fh, the function in AH. */
#define GRAPHICS_DISPLAY_MODE 0x00 /* AL the mode */
#define GRAPHICS_FILL_PATTERN 0x01 /* ES:DI 8 bytes */
#define GRAPHICS_RECTANGLE 0x05    /* AL the fill; CX, DX the far corner */
#define GRAPHICS_LINE 0x06         /* CX, DX the far end */
#define GRAPHICS_POINT 0x07        /* CX, DX */
#define GRAPHICS_MOVE_TO 0x08      /* CX, DX */
#define GRAPHICS_COLOUR 0x09       /* AL */
#define GRAPHICS_RULE 0x0A         /* AL */
#define GRAPHICS_LINE_STYLE 0x0B   /* CX */
#define GRAPHICS_GET_IMAGE 0x0D    /* CX, DX upper left; SI, BP lower right; ES:DI the buffer */
#define GRAPHICS_PUT_IMAGE 0x0E    /* CX, DX upper left; ES:DI the buffer */
#define GRAPHICS_TEXT 0x0F         /* CX, DX; ES:DI zero-terminated text */
#define GRAPHICS_GET_FONT 0x10     /* CX the font code; answers the handle in DX:AX */
#define GRAPHICS_SELECT_FONT 0x11  /* ES:DI a handle from GRAPHICS_GET_FONT */

/* int 10h, the function in AX: the text cursor, switched on by the first five in their order. */
#define CURSOR_SHAPE 0xDC00 /* ES:SI the shape record, DS the same segment */
#define CURSOR_SIZE 0xDC02  /* CX = 9 */
#define CURSOR_PREPARE 0xDC04
#define CURSOR_POSITION 0xDC03 /* CX, DX */
#define CURSOR_SHOW 0xDC06
#define CURSOR_HIDE 0xDC07

/* int 15h, in AX. */
#define MACHINE_IDENTITY 0x4DD4    /* answers BX and CX */
#define MACHINE_SYSTEM_CODE 0x6100 /* plus the code in AL */

#endif
