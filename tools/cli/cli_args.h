// Command-line parsing shared by tamrik-cli's commands: --name value options, strict numbers, and the
// one-line usage error that ends the program with exit status 2.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tamrik::cli {

// A bad command line; what() is the one-line message printed before exiting with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Options {
 public:
  // Reads "--name value" pairs and bare "--flag"s. Unknown names, repeated names, a value-taking option
  // without its value, and stray words fail with UsageError.
  Options(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
          const std::set<std::string>& flags);

  std::optional<std::string> value(const std::string& name) const;
  bool flag(const std::string& name) const { return flags_.count(name) > 0; }

  // The whole text as a signed 64-bit integer in [min, max]; fails with UsageError otherwise.
  std::int64_t integer(const std::string& name, std::int64_t min, std::int64_t max) const;
  std::int64_t required(const std::string& name, std::int64_t min, std::int64_t max) const;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

std::int64_t parseInteger(const std::string& name, const std::string& text, std::int64_t min, std::int64_t max);

}  // namespace tamrik::cli
