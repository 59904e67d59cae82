/*
 * Runs the core's line breaker over a byte view and copies its line table into owned strings.
 */
#include "palmtop/viewer/record_text_lines.h"

#include "palmtop/core/text_lines.h"

namespace palmdex {

std::vector<std::string> record_text_lines(std::string_view bytes, std::int64_t word_distance,
                                           int last_line) {
  ::text_lines lines{};
  ::pdx_record_text_lines(bytes.data(), static_cast<unsigned>(bytes.size()),
                          static_cast<long>(word_distance), last_line, &lines);
  std::vector<std::string> result;
  // Copies by stored length, so a zero byte inside a line does not cut it short.
  for (int t = 0; t < lines.count; ++t) result.emplace_back(lines.line[t], lines.length[t]);
  return result;
}

}  // namespace palmdex
