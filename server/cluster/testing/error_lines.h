// The error lines logged while an ErrorLines lives, from any thread.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace tamrik::server::cluster::testing {

class ErrorLines {
 public:
  std::vector<std::string> lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  log::ScopedSink sink_{[this](log::Level level, std::string_view line) {
    const std::lock_guard lock(mutex_);
    if (level == log::Level::error) lines_.emplace_back(line);
  }};
};

}  // namespace tamrik::server::cluster::testing
