/* The palmtop's keys as its keyboard gives them (pdx_read_key: key code x 256 + character): the one
 * list of the codes that the viewer core, the DOS programs (palmtop/dos/) and the emulated
 * machine's hosts (palmtop/host/) compare and give.
 *
 * The key code is the PC keyboard's scan code of the key; the character is 0 for function and
 * cursor keys. Plain C macros, so that the 16-bit DOS compiler and the C++ hosts include the
 * same file. */
#ifndef PALMTOP_CORE_KEYS_H
#define PALMTOP_CORE_KEYS_H

/* Key codes (the high byte). */
#define KEY_CODE_ESC 0x01
#define KEY_CODE_BACKSPACE 0x0E
#define KEY_CODE_TAB 0x0F
#define KEY_CODE_ENTER 0x1C
#define KEY_CODE_SPACE 0x39
#define KEY_CODE_F(n) (0x3A + (n)) /* F1 to F10: 3Bh to 44h */
#define KEY_CODE_HOME 0x47
#define KEY_CODE_UP 0x48
#define KEY_CODE_PGUP 0x49
#define KEY_CODE_LEFT 0x4B
#define KEY_CODE_RIGHT 0x4D
#define KEY_CODE_END 0x4F
#define KEY_CODE_DOWN 0x50
#define KEY_CODE_PGDN 0x51
#define KEY_CODE_DEL 0x53

/* Characters (the low byte). */
#define CHAR_FUNCTION_KEY 0x00 /* what a function or cursor key gives */
#define CHAR_BACKSPACE 0x08
#define CHAR_TAB 0x09
#define CHAR_ENTER 0x0D
#define CHAR_ESC 0x1B
#define CHAR_BLANK 0x20

#endif
