/*
 * Tests the reporter from consent filter to finished file, checking what lands in a temporary
 * folder and what an injected uploader receives. The fixture chooses the folder and switches
 * consent on; a test then builds a CrashReporter from options(), drives it, and inspects the
 * outcome through reports() and read(). Consent is process-wide state, so the fixture sets it
 * again after the test body. The fatal cases crash in a child process, and the parent afterwards
 * reads the file the child left in the folder both share.
 */
#include "app/crash_reports.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app_settings.h"

namespace tamrik {
namespace {

// Each test gets a fresh report folder. A death test's child is a new run of this binary (the
// "threadsafe" style) with another pid, so the folder travels to it in the environment.
class CrashReportsTest : public ::testing::Test {
 protected:
  // Its presence is how SetUp tells a death test's child from the process that started it.
  static constexpr char kFolderVariable[] = "TAMRIK_CRASH_TEST_FOLDER";

  void SetUp() override {
    // The child runs SetUp again. If it made a folder of its own here, the parent would look for
    // the report in the wrong place.
    if (const char* inherited = std::getenv(kFolderVariable)) {
      folder_ = inherited;
    } else {
      std::string pattern = (std::filesystem::temp_directory_path() / "tamrik-crash-XXXXXX").string();
      // mkdtemp overwrites the XXXXXX in place, so pattern holds the real folder name afterwards.
      // On failure the assertion leaves SetUp with owner_ still false, and TearDown then deletes
      // nothing.
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      folder_ = pattern;
      setenv(kFolderVariable, pattern.c_str(), 1);
      owner_ = true;
    }
    setCrashReportConsent(true);
  }
  void TearDown() override {
    // A child must leave the folder for its parent to read. Clearing the variable makes the next
    // test in this process create a new folder instead of inheriting the deleted one.
    if (owner_) {
      std::filesystem::remove_all(folder_);
      unsetenv(kFolderVariable);
    }
    setCrashReportConsent(true);
  }
  CrashReportOptions options() const { return {.endpoint = "", .release = "tamrik@1.0+7", .reportDirectory = folder_}; }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // The order of the paths is unspecified, so callers check the count before they use front(). A
  // missing folder counts as no reports.
  std::vector<std::filesystem::path> reports() const {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(folder_)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) found.push_back(entry.path());
    return found;
  }

  std::filesystem::path folder_;
  bool owner_ = false;
};

TEST(CrashFilters, DropEverythingWithoutConsent) {
  EXPECT_FALSE(filterCrashEvent(CrashEvent{.message = "boom", .user = {}}, false));
  EXPECT_FALSE(keepBreadcrumb({"navigation", "/game"}, false));
}

TEST(CrashFilters, ReplaceTheUserByAnonymousWithConsent) {
  const auto kept = filterCrashEvent(CrashEvent{.message = "boom", .user = CrashUser{"42", "Anna"}}, true);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->message, "boom");
  // The id is replaced and the name emptied; an event that came without a user stays without one.
  EXPECT_EQ(kept->user, (CrashUser{"anonymous", ""}));
  EXPECT_EQ(filterCrashEvent(CrashEvent{.message = "no user", .user = {}}, true)->user, std::nullopt);
}

TEST(CrashFilters, DropPrivateBreadcrumbCategoriesOnly) {
  // Categories match as whole strings, not as prefixes: "http" is dropped but "https" kept,
  // "ui.input" dropped but "ui.click" kept.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ui.input", false}, {"user", false}, {"query", false}, {"http", false},
      {"navigation", true}, {"ui.click", true}, {"log", true}, {"https", true}};
  for (const auto& [category, kept] : cases) {
    EXPECT_EQ(keepBreadcrumb({category, "x"}, true), kept) << category;
  }
}

TEST_F(CrashReportsTest, KeepsTheNewestFortyBreadcrumbs) {
  CrashReporter reporter(options());
  // Steps 0 to 44 are added; with a limit of 40 the first five fall out, which leaves step 5 as
  // the oldest.
  for (int i = 0; i < 45; ++i) reporter.addBreadcrumb({"navigation", "step " + std::to_string(i)});
  const auto crumbs = reporter.breadcrumbs();
  ASSERT_EQ(crumbs.size(), 40u);
  EXPECT_EQ(crumbs.front().message, "step 5");
  EXPECT_EQ(crumbs.back().message, "step 44");
}

TEST_F(CrashReportsTest, WritesAnEventWithItsKeptBreadcrumbs) {
  CrashReporter reporter(options());
  reporter.addBreadcrumb({"http", "GET /secret"});
  reporter.addBreadcrumb({"navigation", "/game"});
  const auto path = reporter.captureEvent({.message = "the match stopped", .user = CrashUser{"7", "Anna"}});
  ASSERT_TRUE(path);
  const std::string text = read(*path);
  EXPECT_NE(text.find("release: tamrik@1.0+7"), std::string::npos);
  EXPECT_NE(text.find("environment: production"), std::string::npos);
  EXPECT_NE(text.find("user: anonymous"), std::string::npos);
  EXPECT_NE(text.find("[navigation] /game"), std::string::npos);
  // The "http" breadcrumb was filtered out when it was added, so its text must not reach the file,
  // and neither must the user's name.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("Anna"), std::string::npos);
}

TEST_F(CrashReportsTest, SwitchingConsentOffStopsTheNextEventAtOnce) {
  CrashReporter reporter(options());
  // Consent goes off after construction, so this fails if the reporter remembers the flag instead
  // of reading it at each call.
  setCrashReportConsent(false);
  reporter.addBreadcrumb({"navigation", "/game"});
  EXPECT_FALSE(reporter.captureEvent({.message = "boom", .user = {}}));
  EXPECT_TRUE(reporter.breadcrumbs().empty());
  EXPECT_TRUE(reports().empty());
}

TEST_F(CrashReportsTest, UploadsOnlyWhenTheBuildSetsAnHttpsEndpoint) {
  int uploads = 0;
  // Counts the calls and accepts each report, since the incremented count is above zero.
  const CrashUploader count = [&](const std::string&, const std::string&) { return ++uploads > 0; };
  CrashReporter offline(options(), count);
  offline.captureEvent({.message = "a", .user = {}});
  EXPECT_EQ(uploads, 0);

  auto withEndpoint = options();
  withEndpoint.endpoint = "https://reports.example/api";
  CrashReporter online(withEndpoint, count);
  online.captureEvent({.message = "b", .user = {}});
  EXPECT_EQ(uploads, 1);

  withEndpoint.endpoint = "http://reports.example/api";
  EXPECT_THROW(CrashReporter(withEndpoint, count), std::runtime_error);
}

TEST_F(CrashReportsTest, ReportsLeftByEarlierRunsAreSentAndOnlyAcceptedOnesRemoved) {
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ / "crash-1-10.txt") << "fatal signal 11\n";
  std::ofstream(folder_ / "crash-2-20.txt") << "uncaught exception: refused\n";
  std::vector<std::string> sent;
  // Refuses the report whose text contains "refused", so one pass over the folder meets both
  // outcomes.
  const CrashUploader accept = [&](const std::string& endpoint, const std::string& report) {
    EXPECT_EQ(endpoint, "https://reports.example/api");
    sent.push_back(report);
    return report.find("refused") == std::string::npos;
  };
  auto withEndpoint = options();

  CrashReporter offline(withEndpoint, accept);  // no endpoint: nothing leaves the machine
  EXPECT_EQ(offline.uploadPendingReports(), 0u);
  withEndpoint.endpoint = "https://reports.example/api";
  setCrashReportConsent(false);
  CrashReporter withoutConsent(withEndpoint, accept);
  EXPECT_EQ(withoutConsent.uploadPendingReports(), 0u);
  EXPECT_TRUE(sent.empty());

  setCrashReportConsent(true);
  CrashReporter reporter(withEndpoint, accept);
  EXPECT_EQ(reporter.uploadPendingReports(), 1u);
  // Both files were offered but one was accepted: the return value counts acceptances, not
  // attempts.
  EXPECT_EQ(sent.size(), 2u);
  const auto left = reports();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front().filename(), "crash-2-20.txt");
}

TEST_F(CrashReportsTest, AFatalSignalLeavesAReportFileAndStillKillsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CrashReporter reporter(options());
        reporter.installFatalHandlers();
        reporter.addBreadcrumb({"navigation", "/game"});
        raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const auto written = reports();
  ASSERT_EQ(written.size(), 1u);
  const std::string text = read(written.front());
  EXPECT_NE(text.find("fatal signal 6"), std::string::npos);
  // The breadcrumb was added after the handlers were installed, so the memory they read has to be
  // kept current by addBreadcrumb.
  EXPECT_NE(text.find("[navigation] /game"), std::string::npos);
}

TEST_F(CrashReportsTest, AnUncaughtExceptionIsReportedWithItsMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        CrashReporter reporter(options());
        reporter.installFatalHandlers();
        std::terminate_handler handler = std::get_terminate();
        try {
          throw std::runtime_error("deal table broke");
        } catch (...) {
          // Called inside the catch block, while the exception is still the current one and its
          // message can be fetched. Letting it escape would not reach std::terminate, because
          // GoogleTest catches exceptions that leave a death test's statement.
          handler();
        }
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const auto written = reports();
  // Ending by SIGABRT after the terminate handler must not add a second report, although that
  // signal has a handler too.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_NE(read(written.front()).find("uncaught exception: deal table broke"), std::string::npos);
}

TEST_F(CrashReportsTest, NoFatalReportWithoutConsent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setCrashReportConsent(false);
        CrashReporter reporter(options());
        reporter.installFatalHandlers();
        raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "");
  // The child switched consent off in its own process; it still had to die by SIGABRT, but without
  // leaving a file.
  EXPECT_TRUE(reports().empty());
}

TEST(CrashReportFolder, FollowsTheXdgStateRule) {
  EXPECT_EQ(crashReportDirectoryFrom("/state", "/home/a"), "/state/tamrik/crashes");
  // The XDG rule ignores a relative path, so it gives the same result as an unset variable.
  EXPECT_EQ(crashReportDirectoryFrom("relative", "/home/a"), "/home/a/.local/state/tamrik/crashes");
  EXPECT_EQ(crashReportDirectoryFrom(nullptr, "/home/a"), "/home/a/.local/state/tamrik/crashes");
}

}  // namespace
}  // namespace tamrik
