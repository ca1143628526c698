// Test support for code that opens addresses through the platform: a URL launcher that keeps every
// address handed to it instead of starting a browser.
#pragma once

#include <string>
#include <vector>

#include "app/platform_plugins.h"

namespace tamrik::testing {

class RecordingUrls final : public UrlLauncher {
 public:
  // What open() answers: the browser took the address, or none did.
  enum class Answer { opened, refused };

  explicit RecordingUrls(Answer answer = Answer::opened) : answer_(answer) {}

  std::vector<std::string> opened;  // every address asked for, in order

  bool open(const std::string& url) override {
    opened.push_back(url);
    return answer_ == Answer::opened;
  }

 private:
  Answer answer_;
};

}  // namespace tamrik::testing
