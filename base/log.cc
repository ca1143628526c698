/*
 * Sends each log line to one process-wide sink and turns exceptions into error lines. A single
 * mutex covers both replacing the sink and calling it, so a sink is never swapped out while it
 * runs.
 */
#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "base/errors.h"

namespace tamrik::log {
namespace {

void defaultSink(Level level, std::string_view line) {
  static const bool showDebug = std::getenv("TAMRIK_DEBUG") != nullptr;
  if (level < Level::warning && !showDebug) return;
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& currentSink() {
  static Sink sink = defaultSink;
  return sink;
}

}  // namespace

Sink setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  Sink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

void write(Level level, std::string_view line) {
  std::lock_guard lock(sinkMutex());
  // The sink runs under the lock, which is not recursive, so a sink must not log or call setSink
  // itself.
  if (currentSink()) currentSink()(level, line);
}

void runCatching(std::string_view what, const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (...) {
    const std::optional<std::string> text = whatOf(std::current_exception());
    error(text ? std::string(what) + ": " + *text : std::string(what));
  }
}

}  // namespace tamrik::log
