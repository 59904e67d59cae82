#include "shared/record_text.h"

#include <algorithm>
#include <utility>

namespace palmdex {

namespace {

constexpr std::size_t kMaxHeaderNameLength = 12;

// A text as "%s" takes it: up to its first zero byte.
std::string_view c_text(std::string_view text) { return text.substr(0, text.find('\0')); }

// `text` right-justified in `width` characters (as "%<width>s" writes it), cut to `width`.
void append_right_justified(std::string& out, std::string_view text, std::size_t width) {
  text = text.substr(0, width);
  out.append(width - text.size(), ' ');
  out.append(text);
}

}  // namespace

std::string header_file_name(std::string_view found_name) {
  found_name = c_text(found_name);
  if (found_name.size() <= kMaxHeaderNameLength) return std::string(found_name);

  const std::size_t dot = found_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) {
    return std::string(found_name.substr(0, kMaxHeaderNameLength));
  }
  // Keep the extension whole (it names the kind of database) and as much of the stem as fits
  // in front of it; at least one stem character stays, and an overlong extension is cut.
  const std::string_view stem = found_name.substr(0, dot);
  const std::string_view extension = found_name.substr(dot + 1);
  const std::size_t stem_room = std::max<std::size_t>(
      1, kMaxHeaderNameLength - 1 - std::min(extension.size(), kMaxHeaderNameLength - 2));
  std::string name(stem.substr(0, stem_room));
  name += '.';
  name += extension;
  name.resize(std::min(name.size(), kMaxHeaderNameLength));
  return name;
}

std::string format_block_header(std::string_view title, char application_code,
                                std::string_view file_name) {
  std::string header;
  header.reserve(kBlockHeaderSize);
  append_right_justified(header, c_text(title), kTitleWidth);
  // The header holds no zero byte: a zero code would end the header for "%c"-minded readers.
  header.push_back(application_code == '\0' ? ' ' : application_code);
  append_right_justified(header, header_file_name(file_name), kFileNameWidth);
  return header;
}

void RecordTextWriter::write_header(std::string_view title, char application_code,
                                    std::string_view file_name) {
  const std::string header = format_block_header(title, application_code, file_name);
  put(header.data(), header.size());
  last_text_byte_ = '\0';
}

void RecordTextWriter::write_text(std::string_view bytes) {
  if (bytes.empty()) return;
  // Copy runs of plain bytes in one piece; only the '@' of an "&@" pair is replaced.
  std::size_t run_start = 0;
  char previous = last_text_byte_;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kEndMark[1] && previous == kEndMark[0]) {
      put(bytes.data() + run_start, i - run_start);
      put("#", 1);
      run_start = i + 1;
      previous = '#';
      continue;
    }
    previous = bytes[i];
  }
  put(bytes.data() + run_start, bytes.size() - run_start);
  last_text_byte_ = previous;
}

void RecordTextWriter::write_end_mark() {
  put(kEndMark.data(), kEndMark.size());
  last_text_byte_ = '\0';
}

void RecordTextWriter::write_blocks(std::string_view bytes) { put(bytes.data(), bytes.size()); }

void RecordTextWriter::put(const char* bytes, std::size_t count) {
  if (failed_ || count == 0) return;
  if (text_ != nullptr) {
    text_->append(bytes, count);
    size_ += count;
    return;
  }
  if (count > kMaxRecordTextSize - std::min(size_, kMaxRecordTextSize) ||
      std::fwrite(bytes, 1, count, out_) != count) {
    failed_ = true;
    if (on_failure_) on_failure_();
    return;
  }
  size_ += count;
}

}  // namespace palmdex
