// The logging facade. Code logs one line per event with a fixed prefix ("the match stopped: " + error);
// the program decides where lines go (the app: GLib's structured log; the server: stderr; tests: a
// capturing sink). Thread-safe: the neural worker and the preferences writer log too.
#pragma once

#include <functional>
#include <string_view>

namespace tamrik::log {

enum class Level { debug, info, warning, error };

using Sink = std::function<void(Level, std::string_view)>;

// Replaces the sink for the whole process and returns the previous one. An empty sink drops every line.
// The default sink writes warnings and errors to stderr, and debug lines too when TAMRIK_DEBUG is set.
Sink setSink(Sink sink);

void write(Level level, std::string_view line);
inline void debug(std::string_view line) { write(Level::debug, line); }
inline void info(std::string_view line) { write(Level::info, line); }
inline void warning(std::string_view line) { write(Level::warning, line); }
inline void error(std::string_view line) { write(Level::error, line); }

// Runs `body` and logs what it throws as one error line, "<what>: " + the failure's text (`what` alone
// for a failure without text), instead of letting it out: the boundary of a loop callback or a thread's
// job, which nothing above could catch.
void runCatching(std::string_view what, const std::function<void()>& body) noexcept;

// Installs a sink for the lifetime of the object and restores the previous one afterwards (tests).
class ScopedSink {
 public:
  explicit ScopedSink(Sink sink) : previous_(setSink(std::move(sink))) {}
  ~ScopedSink() { setSink(std::move(previous_)); }
  ScopedSink(const ScopedSink&) = delete;
  ScopedSink& operator=(const ScopedSink&) = delete;

 private:
  Sink previous_;
};

}  // namespace tamrik::log
