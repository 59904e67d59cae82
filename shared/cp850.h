// Code page 850, the palmtop's DOS character set, in which record texts and file names are stored.
#pragma once

#include <string>
#include <string_view>

namespace palmdex {

// Each byte converted to its UTF-8 character (bytes below 128 unchanged, control bytes kept).
std::string cp850_to_utf8(std::string_view oem_text);

// Each byte converted to Windows-1252 (the Windows ANSI set), as OemToAnsi does for code page 850;
// characters that Windows-1252 lacks become the nearest plain character.
std::string cp850_to_windows1252(std::string_view oem_text);

// Windows-1252 text (what a Windows edit control holds) in code page 850: characters that code
// page 850 lacks become '?'. The inverse of cp850_to_windows1252 for every letter both sets have.
std::string windows1252_to_cp850(std::string_view ansi_text);

// Whether every byte of `text` belongs to a well-formed UTF-8 sequence.
bool is_well_formed_utf8(std::string_view text);

// UTF-8 text (a host's file name) in code page 850: characters that code page 850 lacks, and
// bytes that are not well-formed UTF-8, become '?'.
std::string utf8_to_cp850(std::string_view utf8_text);

}  // namespace palmdex
