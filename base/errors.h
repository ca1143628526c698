// The typed errors of Tamrik. Readers of outside input fail with a fixed message; callers catch by type.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace tamrik {

// Outside input (a JSON object, a stored record, a command-line value) broke a rule of its format.
// `what()` is the fixed message; `source()` is the offending text, for the log line.
class FormatError : public std::runtime_error {
 public:
  explicit FormatError(const std::string& message, std::string source = {})
      : std::runtime_error(message), source_(std::move(source)) {}
  const std::string& source() const noexcept { return source_; }

 private:
  std::string source_;
};

// A frame of the online protocol could not be read; `what()` is "ProtocolException: " + message.
class ProtocolException : public std::runtime_error {
 public:
  explicit ProtocolException(const std::string& message)
      : std::runtime_error("ProtocolException: " + message), message_(message) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A neural model file failed one of its format checks.
class ModelFormatException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A match was put down while one of its requests was pending. Not an error to report: the owner that
// stops a match fails the pending request with it and recognises it when the match unwinds.
class StopSignal : public std::runtime_error {
 public:
  StopSignal() : std::runtime_error("the game was put down before this was answered") {}
};

// A programming error: an operation called in a state where it is not allowed.
class StateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// An awaited step did not finish within its time limit.
class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An argument broke its contract; `argument()` names it, `what()` says how.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(std::string argument, const std::string& message)
      : std::invalid_argument(message), argument_(std::move(argument)) {}
  const std::string& argument() const noexcept { return argument_; }

 private:
  std::string argument_;
};

// The text of a caught failure: what() of a std::exception; nothing for anything else that was thrown
// (or for no failure at all).
std::optional<std::string> whatOf(std::exception_ptr error);

}  // namespace tamrik
