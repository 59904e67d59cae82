// palmidx-reindex DIR MIN_WORD_LENGTH DATE_OPTION MEMORY_BYTES: runs the palmtop builder's word
// extraction and sort alone over DIR/palmdex.xdb (written by any builder) into DIR/reindex.ydb,
// within MEMORY_BYTES of block memory, and prints their log. The differential test compares the
// result with the desktop builder's palmdex.ydb of the same record text, so that the extraction
// and the sort are checked apart from the exports. Exit status: 0, 1 after a build error, 3 when
// block memory was not given back.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "palmtop/core/files.h"
#include "palmtop/indexer/build_errors.h"
#include "palmtop/indexer/build_workspace.h"
#include "palmtop/indexer/extract_words.h"
#include "palmtop/indexer/native/native_host.h"
#include "palmtop/indexer/sort_buckets.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "Usage: palmidx-reindex DIR MIN_WORD_LENGTH DATE_OPTION MEMORY_BYTES\n";
    return 2;
  }
  palmdex::NativeIndexerHost::Options options;
  options.working_dir = argv[1];
  options.memory_bytes = std::strtoull(argv[4], nullptr, 10);
  options.log = [](std::string_view text) { std::cout << text; };
  palmdex::NativeIndexerHost host(options);
  const pdx_indexer_services& services = host.services();
  palmtop_file* record_text = services.open_file(services.context, "palmdex.xdb", PDX_OPEN_READ);
  unsigned long size = 0;
  if (record_text == nullptr || !pdx_file_length(record_text, &size)) {
    std::cerr << "palmidx-reindex: cannot read palmdex.xdb\n";
    return 2;
  }
  pdx_build_workspace workspace;
  pdx_written_buckets written;
  int status = pdx_extract_words(&services, &workspace, record_text, size,
                                 std::strtol(argv[2], nullptr, 10), std::atoi(argv[3]), &written);
  pdx_file_close(record_text);
  if (status == PDX_NO_ERROR)
    status = pdx_sort_buckets(&services, &workspace, &written, "reindex.ydb");
  std::cout << "\n";
  if (host.held_memory() != 0) return 3;
  return status == PDX_NO_ERROR ? 0 : 1;
}
