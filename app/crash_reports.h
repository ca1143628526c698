// Crash reporting: breadcrumbs, events filtered by the player's consent, and report files written when
// the program dies of an uncaught exception or a fatal signal.
//
// Consent is the process-wide flag of app_settings.h, read at every event and breadcrumb, so switching
// crash reports off takes effect at once. While it is off nothing is kept or written. While it is on,
// an event's user is replaced by "anonymous" and breadcrumbs of the categories "ui.input", "user",
// "query" and "http" are dropped.
//
// Reports are files under `$XDG_STATE_HOME/tamrik/crashes/` (or `~/.local/state/tamrik/crashes/`). An
// upload to the crash-report service happens only when the build sets an endpoint, which must be an
// https:// address; the default build sets none.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamrik {

struct Breadcrumb {
  std::string category;
  std::string message;
  friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
};

struct CrashUser {
  std::string id;
  std::string name;
  friend bool operator==(const CrashUser&, const CrashUser&) = default;
};

struct CrashEvent {
  std::string message;
  std::optional<CrashUser> user;
  friend bool operator==(const CrashEvent&, const CrashEvent&) = default;
};

// The filters, as pure functions of the consent. An absent result means "drop".
std::optional<CrashEvent> filterCrashEvent(CrashEvent event, bool consent);
bool keepBreadcrumb(const Breadcrumb& breadcrumb, bool consent);

struct CrashReportOptions {
  std::string endpoint;               // empty: reports stay on disk
  std::string release;                // "tamrik@<version>+<build>"
  std::string environment = "production";
  std::size_t maxBreadcrumbs = 40;
  double tracesSampleRate = 0.0;      // no performance tracing
  bool sendDefaultUserData = false;   // never attach the user's name, address or host name
  bool trackSessions = false;         // no session pings
  std::filesystem::path reportDirectory;
};

// Sends one finished report to the service; false when it could not.
using CrashUploader = std::function<bool(const std::string& endpoint, const std::string& report)>;

// The folder for report files by the XDG rule (either argument may be null).
std::filesystem::path crashReportDirectoryFrom(const char* xdgStateHome, const char* home);
std::filesystem::path crashReportDirectory();

// One per process, created at start-up. Breadcrumbs and events come from the UI thread; the fatal
// handlers may run on any thread and only read memory prepared in advance.
class CrashReporter {
 public:
  // Checks the options and prepares the report folder. Throws std::runtime_error when the endpoint is
  // set but is not an https:// address, or the folder cannot be created.
  CrashReporter(CrashReportOptions options, CrashUploader uploader = {});
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // Keeps the breadcrumb (when the filter lets it through), the oldest dropped past the limit.
  void addBreadcrumb(Breadcrumb breadcrumb);
  std::vector<Breadcrumb> breadcrumbs() const;

  // Filters the event, writes it with the breadcrumbs as a report file and uploads it when an endpoint
  // is set. Returns the file written, or nothing when the event was dropped or could not be written.
  std::optional<std::filesystem::path> captureEvent(CrashEvent event);

  // Sends the report files already in the folder (those the fatal handlers left in earlier runs) and
  // removes each one the service accepted. Nothing without consent, an endpoint or an uploader.
  // Returns how many were sent. May run on a thread of its own: it touches only the folder.
  std::size_t uploadPendingReports() const;

  // Installs the handlers for uncaught exceptions (std::terminate) and the fatal signals SIGSEGV,
  // SIGBUS, SIGFPE, SIGILL and SIGABRT; they write a report and then let the process die as before.
  // At most one reporter has them installed; the destructor restores the previous handlers.
  void installFatalHandlers();

  const CrashReportOptions& options() const { return options_; }

 private:
  std::string reportText(const CrashEvent& event) const;

  CrashReportOptions options_;
  CrashUploader uploader_;
  std::vector<Breadcrumb> breadcrumbs_;  // oldest first, at most maxBreadcrumbs
  bool handlersInstalled_ = false;
};

}  // namespace tamrik
