/*
 * Sorts a command's words into a map of values and a set of flags, then converts numbers on
 * request. The constructor settles which names are present; ranges are checked only when a number
 * is asked for.
 */
#include "tools/cli/cli_args.h"

#include <cerrno>
#include <cstdlib>

namespace tamrik::cli {

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                 const std::set<std::string>& flags) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument: " + arg);
    const std::string name = arg.substr(2);
    if (values_.count(name) || flags_.count(name)) throw UsageError("--" + name + " given twice");
    if (flags.count(name)) {
      flags_.insert(name);
    } else if (valueOptions.count(name)) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      // The next word is taken as it stands, even with a leading dash: "--round -1" stores "-1"
      // for the range check to refuse.
      values_[name] = args[++i];
    } else {
      throw UsageError("unknown option: " + arg);
    }
  }
}

std::optional<std::string> Options::value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::int64_t parseInteger(const std::string& name, const std::string& text, std::int64_t min, std::int64_t max) {
  // strtoll signals overflow through errno and does not clear it on success.
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(text.c_str(), &end, 10);
  // "12x" stops at the x, so *end is not the terminator; an empty text would pass that test and
  // needs its own.
  if (text.empty() || *end != '\0' || errno == ERANGE || number < min || number > max) {
    throw UsageError("--" + name + " takes an integer from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  }
  return number;
}

std::int64_t Options::integer(const std::string& name, std::int64_t min, std::int64_t max) const {
  // The option must have been given: an empty optional may not be dereferenced.
  return parseInteger(name, *value(name), min, max);
}

std::int64_t Options::required(const std::string& name, std::int64_t min, std::int64_t max) const {
  if (!value(name)) throw UsageError("--" + name + " is required");
  return integer(name, min, max);
}

}  // namespace tamrik::cli
