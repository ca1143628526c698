// The app's start-up sequence, as ordered steps the UI fills in: language tables, settings, release
// name, crash-report consent, crash reporting, then the application itself. Kept free of GTK, so the
// order and the failure handling are tested headless.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/crash_reports.h"

namespace tamrik {

// The application's version and build number as the build recorded them.
struct PackageInfo {
  std::string version;
  std::string buildNumber;
};

// The package information compiled into this build; absent when the build could not tell.
std::optional<PackageInfo> buildPackageInfo();

// "tamrik@<version>+<build>", or "tamrik@unknown" without package information.
std::string releaseName(const std::optional<PackageInfo>& package);

struct StartupSteps {
  std::function<void()> installLanguageTables;
  std::function<void()> loadSettings;
  std::function<std::optional<PackageInfo>()> packageInfo;
  std::function<bool()> readConsent;            // the stored crash-report consent
  std::function<void(bool)> publishConsent;     // copies it into the process-wide flag
  // Creates crash reporting from the options; may throw. The result lives until the app ends.
  std::function<std::unique_ptr<CrashReporter>(CrashReportOptions)> startCrashReporting;
  // Runs the application (artwork, sounds, root); given the reporter, null when there is none.
  std::function<void(CrashReporter*)> runApplication;
};

// Runs the steps in order:
//   1. language tables; 2. settings; 3. release name; 4. consent into the flag;
//   5. crash reporting with `endpoint`, the release name, environment "production", 40 breadcrumbs,
//      no tracing; if that fails for any reason, logs "crash reporting unavailable: " + the error and
//      goes on without it;
//   6. the application.
// Returns the crash reporter (or null), which the caller keeps for the life of the app.
std::unique_ptr<CrashReporter> runStartup(const StartupSteps& steps, const std::string& endpoint);

// The application's first two steps, before its root is built: `preloadSounds` runs only when sound
// is on, and a failure of it is logged as "Failed to preload audio: " + the error and swallowed.
void preloadSoundsIfOn(bool soundOn, const std::function<void()>& preloadSounds);

}  // namespace tamrik
