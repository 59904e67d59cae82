/* The four kinds of database file the builders index, told apart by the first character of the
   found name's extension: each kind's application code in the block header, its exporter, the
   names the browsers show for it, and whether its words may carry the appointment's date. The
   one table for the C++ builder, the record text file's readers, the console search and the
   palmtop's programs. Plain C so that every compiler of the project, the palmtop's 16-bit one
   included, can include it. */
#ifndef PALMDEX_SHARED_DATABASE_KINDS_H
#define PALMDEX_SHARED_DATABASE_KINDS_H

struct palmdex_database_kind {
  char extension_letter;    /* upper case; 0 for every other extension and for none */
  char application_code;    /* '0'..'3', written into every block header of the file */
  int appointments;         /* exported by the appointment export, else by the database export */
  const char *windows_name; /* the Windows browser's and the console search's name of the code */
  const char *palmtop_name; /* the palmtop viewer's name of the code (padded as it shows it) */
  int dated;                /* with the date option on, its words carry the appointment's date */
};

/* An initializer for the four kinds, the catch-all (extension letter 0) last. */
/* clang-format off */
#define PALMDEX_DATABASE_KINDS                            \
  {                                                       \
    {'A', '0', 1, "Appointment", "Appointment", 1},       \
    {'P', '1', 0, "Phone book", "Phone book", 0},         \
    {'N', '2', 0, "Notetaker", "Notetaker ", 0},          \
    {0, '3', 0, "Database", "Database", 0}                \
  }
/* clang-format on */
#define PALMDEX_DATABASE_KIND_COUNT 4

/* The first characters of an extension (either case) whose files are never scanned: the
   builders' own files, palmdex.xdb and palmdex.ydb and the buckets. */
#define PALMDEX_SKIPPED_EXTENSION_LETTERS "XY"

/* The names shown for a byte that is no application code. */
#define PALMDEX_UNKNOWN_WINDOWS_NAME ""
#define PALMDEX_UNKNOWN_PALMTOP_NAME " "

#endif
