// Helpers of the tamrik-cli tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"

namespace tamrik::cli {

// Each line of a command's --json output, parsed.
inline std::vector<Json> jsonLines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

}  // namespace tamrik::cli
