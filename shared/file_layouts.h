/* The layouts of the files that the builders write and the browsers read, and their names: the
   one home of these numbers for the C++ code (shared/index_entry.h, shared/record_text.h) and
   the palmtop's C89 programs. Plain C so that every compiler of the project, the palmtop's
   16-bit one included, can include it.

     Index entry of palmdex.ydb and A.ydb..Z.ydb (26 bytes)
     offset  size  field
     0       18    word: capitals, digits and blanks, left-aligned, blank-padded, no zero byte
     18      4     block offset (unsigned, little-endian): the header of the word's block
     22      4     word offset (unsigned, little-endian): the word's first character

     Block of palmdex.xdb                   Block header (34 bytes, no zero byte)
     offset  size  content                  offset  size  content
     0       34    block header             0       20    title, right-justified ("%20s")
     34      any   the record's text        20      1     application code '0'..'3'
     end-2   2     end mark "&@"            21      13    file name, right-justified ("%13s")

   A word of an appointment's block, built with the date option on, keeps its first 12
   characters and carries in bytes 12..17 the header's bytes 14..19, the end of the title,
   where the appointment export puts the date. */
#ifndef PALMDEX_SHARED_FILE_LAYOUTS_H
#define PALMDEX_SHARED_FILE_LAYOUTS_H

/* The index entry. */
#define PALMDEX_WORD_SIZE 18
#define PALMDEX_BLOCK_OFFSET_AT 18
#define PALMDEX_WORD_OFFSET_AT 22
#define PALMDEX_ENTRY_SIZE 26
/* The letters A..Z: a bucket file for each, and the word index in their order. */
#define PALMDEX_LETTER_COUNT 26
/* A dated word: its own characters, then the date. */
#define PALMDEX_DATED_WORD_SIZE 12
#define PALMDEX_DATE_SIZE 6

/* The block header. */
#define PALMDEX_BLOCK_HEADER_SIZE 34
#define PALMDEX_TITLE_AT 0
#define PALMDEX_TITLE_WIDTH 20
#define PALMDEX_TITLE_DATE_AT 14 /* the appointment's date, the title's last six bytes */
#define PALMDEX_APPLICATION_CODE_AT 20
#define PALMDEX_FILE_NAME_AT 21
#define PALMDEX_FILE_NAME_WIDTH 13
#define PALMDEX_END_MARK "&@"
#define PALMDEX_END_MARK_SIZE 2

/* The files of a working directory. */
#define PALMDEX_SETTINGS_FILE_NAME "palmdex.cfg"
#define PALMDEX_RECORD_TEXT_FILE_NAME "palmdex.xdb"
#define PALMDEX_WORD_INDEX_FILE_NAME "palmdex.ydb"
/* What a build writes before its commit puts the pair in place, and the previous word index
   parked while the new pair moves into place (the word index goes first, then the record text
   file follows it; the parked index is removed last). Every name is a DOS 8.3 name, as the
   palmtop's own builder writes them on a FAT card: a longer one would be cut to eight
   characters there ("palmdex~0.ydb", the parked name of earlier versions, would become the
   temporary word index's name). */
#define PALMDEX_TEMPORARY_RECORD_TEXT_NAME "palmdex~.xdb"
#define PALMDEX_TEMPORARY_WORD_INDEX_NAME "palmdex~.ydb"
#define PALMDEX_PREVIOUS_WORD_INDEX_NAME "palmde~0.ydb"
/* Where earlier versions parked it: a commit of theirs that stopped half way is mended too. */
#define PALMDEX_EARLIER_PREVIOUS_WORD_INDEX_NAME "palmdex~0.ydb"

#endif
