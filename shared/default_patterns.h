/* The database patterns a settings file starts from when there is none: one for each of the
   four built-in applications' databases in the palmtop's data folder. The Windows program and
   the palmtop viewer both read them from here. Plain C so that every compiler of the project,
   the palmtop's 16-bit one included, can include it. */
#ifndef PALMDEX_SHARED_DEFAULT_PATTERNS_H
#define PALMDEX_SHARED_DEFAULT_PATTERNS_H

/* An initializer for an array of four texts, the patterns 1 to 4 in order. */
#define PALMDEX_DEFAULT_PATTERNS \
  { "c:\\_dat\\*.adb", "c:\\_dat\\*.pdb", "c:\\_dat\\*.ndb", "c:\\_dat\\*.gdb" }

#endif
