/*
 * Turns the words of a command line into checked values. The Options constructor only sorts words
 * into values and flags; a value becomes a number later, when a command asks through integer() or
 * required(), which hand its text to parseInteger. Each failure is a UsageError, and unknown words
 * or bad numbers are quoted through excerpt, so the message stays one short line.
 */
#include "tools/cli/cli_args.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace tamrik::cli {
namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at the front of `text`, or 0.
std::size_t utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 0;
  // Leads 0xc0 and 0xc1 could only begin overlong forms and those above 0xf4 lie past U+10FFFF.
  // For the bytes d0 b6 the lead gives 2, and 0xb6 & 0xc0 is 0x80, so the result is 2.
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  if (lead >= 0xe0 && lead <= 0xef) length = 3;
  if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// A byte that is not shown as it is: a control character or a stray byte of a broken sequence.
std::string escaped(unsigned char byte) {
  if (byte == '\n') return "\\n";
  if (byte == '\r') return "\\r";
  if (byte == '\t') return "\\t";
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02x", byte);
  return escape;
}

}  // namespace

Options::Options(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                 const std::set<std::string>& flags) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument: " + excerpt(arg));
    const std::string name = arg.substr(2);
    // A name found here was accepted before, so it is a known one and needs no excerpt.
    if (values_.count(name) || flags_.count(name)) throw UsageError("--" + name + " given twice");
    if (flags.count(name)) {
      flags_.insert(name);
    } else if (valueOptions.count(name)) {
      if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      // The next word is taken as it is, so -1 or even --json can be a value; moving i keeps it
      // from being read as an option.
      values_[name] = args[++i];
    } else {
      throw UsageError("unknown option: " + excerpt(arg));
    }
  }
}

std::optional<std::string> Options::value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::int64_t parseInteger(const std::string& name, const std::string& text, std::int64_t min, std::int64_t max) {
  // from_chars takes exactly an optional '-' and digits: no leading white space and no '+', which
  // strtoll would let through.
  std::int64_t number = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Empty text and overflow come back as an error, while "4x" parses as 4 but stops at the x,
  // short of end.
  if (error != std::errc{} || stop != end || number < min || number > max) {
    throw UsageError("--" + name + " takes an integer from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + excerpt(text) + "'");
  }
  return number;
}

std::vector<std::string> splitAtCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // For "64,,32" the commas at 2 and 3 give "64" and "", and start ends at 4, where the last part
  // begins.
  for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    parts.push_back(text.substr(start, comma - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<std::int64_t> parseIntegerList(const std::string& name, const std::string& text, std::int64_t min,
                                           std::int64_t max) {
  std::vector<std::int64_t> numbers;
  for (const std::string& part : splitAtCommas(text)) numbers.push_back(parseInteger(name, part, min, max));
  return numbers;
}

std::string excerpt(std::string_view text) {
  std::string quoted;
  std::size_t shown = 0;  // characters shown so far, an escape counting as its length
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::string piece;
    // width counts what the reader sees, used counts input bytes; a two-byte letter has 1 and 2.
    std::size_t width = 1;
    std::size_t used = 1;
    if (byte >= 0x20 && byte < 0x7f) {
      piece = static_cast<char>(byte);
    } else if (const std::size_t length = utf8Length(text.substr(at)); length > 0) {
      piece = text.substr(at, length);
      used = length;
    } else {
      piece = escaped(byte);
      width = piece.size();
    }
    // Checked before adding, so a piece goes in whole or not at all: with 39 shown, a line break's
    // two-character escape would make 41, and the text is cut.
    if (shown + width > kExcerptLength) return quoted + "...";
    quoted += piece;
    shown += width;
    at += used;
  }
  return quoted;
}

std::int64_t Options::integer(const std::string& name, std::int64_t min, std::int64_t max) const {
  // The option must have been given, as an empty optional has nothing to dereference; required()
  // checks that first.
  return parseInteger(name, *value(name), min, max);
}

std::int64_t Options::required(const std::string& name, std::int64_t min, std::int64_t max) const {
  if (!value(name)) throw UsageError("--" + name + " is required");
  return integer(name, min, max);
}

}  // namespace tamrik::cli
