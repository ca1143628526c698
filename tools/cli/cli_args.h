// Command-line parsing shared by tamrik-cli's commands: --name value options, strict numbers, and the
// one-line usage error that ends the program with exit status 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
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

  // The option's text read by parseInteger; required() also fails when the option is absent.
  std::int64_t integer(const std::string& name, std::int64_t min, std::int64_t max) const;
  std::int64_t required(const std::string& name, std::int64_t min, std::int64_t max) const;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

// The whole text as a decimal integer in [min, max]: an optional '-' and digits, nothing else (no
// white space, no '+'). Fails with UsageError naming --`name` otherwise.
std::int64_t parseInteger(const std::string& name, const std::string& text, std::int64_t min, std::int64_t max);

// The parts of `text` between its commas, empty parts included ("a,,b" is three parts, "" is one).
std::vector<std::string> splitAtCommas(const std::string& text);

// Comma-separated integers, each as parseInteger reads it ("64,32"); at least one. Fails with
// UsageError naming --`name` otherwise.
std::vector<std::int64_t> parseIntegerList(const std::string& name, const std::string& text, std::int64_t min,
                                           std::int64_t max);

// A short one-line quote of outside text for an error message: at most kExcerptLength characters and
// "..." when the text was cut. Line breaks, tabs, other control characters and bytes that are not
// part of a well-formed UTF-8 sequence are written as escapes (\n, \t, \x01, \xff), counted at their
// length; a cut never splits a character or an escape.
inline constexpr std::size_t kExcerptLength = 40;
std::string excerpt(std::string_view text);

}  // namespace tamrik::cli
