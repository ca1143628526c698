/*
 * Drives runStartup with recording steps in place of real ones and checks the order of calls, the
 * crash-report options and what happens when crash reporting fails. RecordedStartup supplies the
 * steps and keeps what they were given. The remaining tests cover the release name and the sound
 * preload, with log lines caught through a scoped sink.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"

namespace tamrik {
namespace {

// Records the steps in the order they run.
struct RecordedStartup {
  std::vector<std::string> calls;
  std::optional<PackageInfo> package = PackageInfo{"0.1.0", "42"};
  bool consent = true;
  bool crashFails = false;
  std::optional<CrashReportOptions> crashOptions;
  CrashReporter* reporterGiven = nullptr;
  // The process id keeps test processes running at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tamrik-startup-" + std::to_string(getpid()));

  // The lambdas hold this, so the object must stay in place for as long as the steps are used.
  StartupSteps steps() {
    return StartupSteps{
        .installLanguageTables = [this] { calls.push_back("language"); },
        .loadSettings = [this] { calls.push_back("settings"); },
        .packageInfo = [this] { calls.push_back("package"); return package; },
        .readConsent = [this] { calls.push_back("readConsent"); return consent; },
        .publishConsent = [this](bool on) { calls.push_back(on ? "publish:on" : "publish:off"); },
        .startCrashReporting =
            [this](CrashReportOptions options) {
              calls.push_back("crash");
              // Copied before the throw and before the folder is filled in, so the tests see the
              // options as runStartup passed them.
              crashOptions = options;
              if (crashFails) throw std::runtime_error("no folder");
              options.reportDirectory = folder;
              return std::make_unique<CrashReporter>(options);
            },
        .runApplication = [this](CrashReporter* reporter) { calls.push_back("app"); reporterGiven = reporter; },
    };
  }
  // In the tests the reporter is declared after this object and so is destroyed before its folder
  // is removed.
  ~RecordedStartup() { std::filesystem::remove_all(folder); }
};

TEST(Startup, RunsItsStepsInOrderAndConfiguresCrashReporting) {
  RecordedStartup startup;
  // Refused consent changes only the published flag: crash reporting is still started.
  startup.consent = false;
  auto reporter = runStartup(startup.steps(), "");
  EXPECT_EQ(startup.calls, (std::vector<std::string>{"language", "settings", "package", "readConsent",
                                                     "publish:off", "crash", "app"}));
  ASSERT_TRUE(startup.crashOptions);
  EXPECT_EQ(startup.crashOptions->release, "tamrik@0.1.0+42");
  EXPECT_EQ(startup.crashOptions->environment, "production");
  EXPECT_EQ(startup.crashOptions->maxBreadcrumbs, 40u);
  EXPECT_EQ(startup.crashOptions->tracesSampleRate, 0.0);
  EXPECT_TRUE(startup.crashOptions->endpoint.empty());
  EXPECT_EQ(startup.reporterGiven, reporter.get());
  EXPECT_NE(reporter, nullptr);
}

TEST(Startup, RunsTheAppWithoutCrashReportingWhenItFails) {
  RecordedStartup startup;
  startup.crashFails = true;
  std::vector<std::string> lines;
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
  auto reporter = runStartup(startup.steps(), "");
  EXPECT_EQ(reporter, nullptr);
  EXPECT_EQ(startup.calls.back(), "app");
  EXPECT_EQ(startup.reporterGiven, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  // Only the start is compared, since a stack trace that varies by build follows the newline.
  EXPECT_EQ(lines[0].rfind("crash reporting unavailable: no folder\n", 0), 0u) << lines[0];
}

TEST(Startup, ReleaseNameFallsBackToUnknown) {
  EXPECT_EQ(releaseName(PackageInfo{"1.2.0", "17"}), "tamrik@1.2.0+17");
  EXPECT_EQ(releaseName(std::nullopt), "tamrik@unknown");
  EXPECT_EQ(releaseName(PackageInfo{"1.2.0", ""}), "tamrik@unknown");
}

TEST(Startup, SoundPreloadRunsOnlyWithSoundOnAndSwallowsItsFailure) {
  int preloads = 0;
  preloadSoundsIfOn(false, [&] { ++preloads; });
  EXPECT_EQ(preloads, 0);

  std::vector<std::string> lines;
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
  // Counting before the throw proves the preload ran and then failed.
  preloadSoundsIfOn(true, [&] { ++preloads; throw std::runtime_error("no device"); });
  EXPECT_EQ(preloads, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"Failed to preload audio: no device"}));
}

}  // namespace
}  // namespace tamrik
