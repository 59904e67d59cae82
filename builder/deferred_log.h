// A progress log kept for later: what a stage running on a thread of its own appends is kept
// here, in order, and passed on to the build's real log by the thread that drives the build.
// So the log a user sees (the scan dialog's control, standard output) is only ever touched by
// one thread, and it reads exactly as if the stages had run one after the other.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "builder/build_error.h"

namespace palmdex {

class DeferredLog : public ProgressLog {
 public:
  // Safe to call from any one thread while another passes the texts on.
  void append(std::string_view oem_text) override;
  void diagnostic(std::string_view text) override;

  // Hands every text kept since the last call to `log`, in the order they came (each append
  // as one append, each diagnostic as one diagnostic), and forgets them. Call from one thread.
  void pass_on(ProgressLog& log);

 private:
  std::mutex mutex_;
  std::string texts_;                 // every text kept, one behind the other
  std::vector<std::uint64_t> items_;  // per text: its end in texts_ * 2, + 1 for a diagnostic
};

}  // namespace palmdex
