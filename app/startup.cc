/*
 * Runs the start-up steps the caller supplies in a fixed order and guards the optional ones.
 * Failures of crash reporting and of sound preloading are caught and logged here, while an
 * exception from another step reaches the caller.
 */
#include "app/startup.h"

#include <execinfo.h>

#include <cstdlib>
#include <exception>

#include "app/build_info.h"
#include "base/errors.h"
#include "base/log.h"

namespace tamrik {
namespace {

// The call stack where the failure was caught, one frame a line.
std::string stackTrace() {
  void* frames[32];
  const int count = backtrace(frames, 32);
  // The result is one allocated block, strings included, so a single free releases it; on failure
  // it is null and the text stays empty.
  char** symbols = backtrace_symbols(frames, count);
  std::string text;
  for (int i = 0; symbols && i < count; ++i) text += std::string(symbols[i]) + "\n";
  std::free(symbols);
  return text;
}

}  // namespace

std::optional<PackageInfo> buildPackageInfo() {
  const std::string version = kBuildVersion;
  const std::string build = kBuildNumber;
  if (version.empty() || build.empty()) return std::nullopt;
  return PackageInfo{version, build};
}

std::string releaseName(const std::optional<PackageInfo>& package) {
  // A package with one half empty also counts as unknown, whatever step supplied it.
  if (!package || package->version.empty() || package->buildNumber.empty()) return "tamrik@unknown";
  return "tamrik@" + package->version + "+" + package->buildNumber;
}

std::unique_ptr<CrashReporter> runStartup(const StartupSteps& steps, const std::string& endpoint) {
  steps.installLanguageTables();
  steps.loadSettings();
  const std::string release = releaseName(steps.packageInfo());
  // Consent is published before crash reporting starts, so the flag is already set when the
  // reporter is created.
  steps.publishConsent(steps.readConsent());

  std::unique_ptr<CrashReporter> reporter;
  try {
    reporter = steps.startCrashReporting(CrashReportOptions{
        .endpoint = endpoint,
        .release = release,
        .environment = "production",
        .maxBreadcrumbs = 40,
        .tracesSampleRate = 0.0,
        .sendDefaultUserData = false,
        .trackSessions = false,
        .reportDirectory = {},
    });
  } catch (...) {
    log::debug("crash reporting unavailable: " + whatOf(std::current_exception()).value_or("unknown error") + "\n" + stackTrace());
    reporter.reset();
  }
  // The application only borrows the reporter, which stays owned here until this step returns.
  steps.runApplication(reporter.get());
  return reporter;
}

void preloadSoundsIfOn(bool soundOn, const std::function<void()>& preloadSounds) {
  if (!soundOn) return;
  try {
    preloadSounds();
  } catch (...) {
    log::debug("Failed to preload audio: " + whatOf(std::current_exception()).value_or("unknown error"));
  }
}

}  // namespace tamrik
