// The benchmark corpus: phone books, general databases, NoteTaker files and appointment books
// of realistic text, written with the database writer of tools/ into a folder of 8.3 names.
//
// A database file's lookup table counts records with 16 bits and a file offset with 24, so the
// corpus is split into many files: 30,000 entries per phone book, general database or NoteTaker
// file, 5,000 per appointment book (the appointment export looks notes up by reading on from the
// file's first note, so its cost grows with the square of a file's size; palmtop appointment
// books stay small).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace palmdex::bench {

struct CorpusSummary {
  std::uint64_t records = 0;  // entries written, of all four kinds
  std::uint64_t files = 0;
  std::uint64_t database_bytes = 0;  // total size of the database files
};

// Writes the corpus of about `records` entries into `dat_dir` (created when missing; files of
// an earlier corpus there are replaced). Deterministic: the same arguments give the same files.
CorpusSummary generate_corpus(const std::filesystem::path& dat_dir, std::uint64_t records,
                              std::uint64_t seed);

// A line that names the generator's version and arguments; a corpus folder holding the same
// stamp is reused as it stands.
std::string corpus_stamp(std::uint64_t records, std::uint64_t seed);

}  // namespace palmdex::bench
