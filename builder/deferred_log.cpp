/*
 * Keeps all texts in one string and, for each, one number holding its end offset and kind; a text
 * starts where the one before it ended. The mutex covers both members together.
 */
#include "builder/deferred_log.h"

#include <utility>

namespace palmdex {

void DeferredLog::append(std::string_view oem_text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  texts_.append(oem_text);
  items_.push_back(std::uint64_t{texts_.size()} * 2);
}

void DeferredLog::diagnostic(std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  texts_.append(text);
  // After an append of "abc" (item 6), the diagnostic "de" ends at 5 and is kept as 5 * 2 + 1 =
  // 11.
  items_.push_back(std::uint64_t{texts_.size()} * 2 + 1);
}

void DeferredLog::pass_on(ProgressLog& log) {
  std::string texts;
  std::vector<std::uint64_t> items;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Leaves texts_ empty, so the ends of later texts count from zero again, as start does below.
    texts.swap(texts_);
    items.swap(items_);
  }
  // Outside the lock: the real log may take its time (a dialog repaints) or throw.
  std::size_t start = 0;
  for (const std::uint64_t item : items) {
    const auto end = static_cast<std::size_t>(item / 2);
    const std::string_view text(texts.data() + start, end - start);
    if (item % 2 == 0) {
      append_log(log, text);
    } else {
      log.diagnostic(text);
    }
    start = end;
  }
}

}  // namespace palmdex
