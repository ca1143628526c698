// The real program end to end: the bundle's runner with the app library, under the test's X display
// (Xvfb in ctest), with a fresh home folder. Input goes through xdotool (XTEST), so the window sees
// real key presses and clicks; what the app did is read from its debug log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ui/shell/buttons.h"
#include "ui/shell/menu_state.h"

#ifndef TAMRIK_RUNNER
#error "the build sets TAMRIK_RUNNER"
#endif

namespace tamrik {
namespace {

namespace fs = std::filesystem;

// Polls `done` every 20 ms until it holds; false after `bound` (generous: the ASan build is slow).
bool waitFor(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(20000);
  }
  return true;
}

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

class RunningApp {
 public:
  explicit RunningApp(const fs::path& home) : log_(home / "app.log") {
    const std::vector<std::string> environment = {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "G_MESSAGES_DEBUG=tamrik",
        "SDL_AUDIODRIVER=dummy",
        "NO_AT_BRIDGE=1",
        // GTK and fontconfig keep caches for the life of the process; the exit status is what counts.
        "ASAN_OPTIONS=detect_leaks=0",
        std::string("DISPLAY=") + (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""),
        std::string("XAUTHORITY=") + (std::getenv("XAUTHORITY") ? std::getenv("XAUTHORITY") : ""),
        std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"),
    };
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(out, 2);
      std::vector<char*> env;
      for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
      env.push_back(nullptr);
      char* argv[] = {const_cast<char*>(TAMRIK_RUNNER), nullptr};
      execve(TAMRIK_RUNNER, argv, env.data());
      _exit(127);
    }
  }
  ~RunningApp() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  std::string log() const {
    std::ifstream file(log_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool logged(const std::string& piece) const { return log().find(piece) != std::string::npos; }

  // The exit status once the process has ended (nothing while it runs).
  std::optional<int> exitStatus() {
    if (status_) return status_;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
  }

  void signal(int number) const { kill(pid_, number); }

  // The shown X window of this process titled exactly "tamrik".
  std::string window() const {
    return run("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^tamrik$' 2>/dev/null | head -n 1");
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

class AppUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs an X display (ctest runs it under Xvfb)";
    std::string pattern = (fs::temp_directory_path() / "tamrik-ui-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override { fs::remove_all(home_); }

  void writePreferences(const std::string& json) {
    fs::create_directories(home_ / "data" / "tamrik");
    std::ofstream(home_ / "data" / "tamrik" / "preferences.json") << json;
  }

  // Waits for the window and for the menu to be usable (the splash gone), then gives it the focus.
  std::string openMenu(RunningApp& app) {
    std::string window;
    EXPECT_TRUE(waitFor([&] { return !(window = app.window()).empty() || app.exitStatus(); })) << app.log();
    if (window.empty()) {
      ADD_FAILURE() << "no window: " << app.log();
      return window;
    }
    EXPECT_TRUE(waitFor([&] { return app.logged("splash removed") || app.exitStatus(); })) << app.log();
    while (!window.empty() && window.back() == '\n') window.pop_back();
    run("xdotool windowfocus " + window);
    return window;
  }

  static void key(const std::string& name) { run("xdotool key " + name); }

  fs::path home_;
};

TEST_F(AppUiTest, FreshStartShowsTheMenuOpensSettingsAndQuitsWithStatusZeroAfterAsking) {
  RunningApp app(home_);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());

  const std::string geometry = run("xdotool getwindowgeometry --shell " + window);
  EXPECT_NE(geometry.find("WIDTH=1280"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("HEIGHT=720"), std::string::npos) << geometry;
  EXPECT_TRUE(app.logged("menu: MenuState(none, save: false) [newGame, playOnline, settings]")) << app.log();

  // The column is centred in the 720-pixel view: header, gap, three entries, gap, icon row.
  const ui::MenuLayoutMetrics column = ui::menuLayoutMetrics(ui::MenuLayout::column);
  const int entry = ui::MenuButton::kHeight + column.entryGap;
  const int height = static_cast<int>(1.8 * column.headerSize) + column.headerGap + 3 * entry + column.iconRowGap +
                     ui::RoundIconButton::kHeight;
  const int settingsY = (720 - height) / 2 + static_cast<int>(1.8 * column.headerSize) + column.headerGap + 2 * entry +
                        ui::MenuButton::kFaceHeight / 2;
  run("xdotool mousemove --window " + window + " 640 " + std::to_string(settingsY) + " click 1");
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: push settings"); })) << app.log();

  key("Escape");  // back from the settings screen
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: pop settings"); })) << app.log();

  key("Escape");  // back on the root menu asks to quit
  EXPECT_TRUE(waitFor([&] { return app.logged("dialog shown"); })) << app.log();
  EXPECT_FALSE(app.exitStatus());

  key("Return");  // confirm
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
}

TEST_F(AppUiTest, WithConfirmQuitOffBackOnTheMenuEndsTheProgramAtOnce) {
  writePreferences(R"({"set_confirm_quit": false})");
  RunningApp app(home_);
  ASSERT_FALSE(openMenu(app).empty());
  key("Escape");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
  EXPECT_FALSE(app.logged("dialog shown"));
}

// Quitting while the splash is still up tears the splash down with the rest (its timers included).
TEST_F(AppUiTest, QuittingDuringTheSplashEndsCleanly) {
  writePreferences(R"({"set_confirm_quit": false})");
  RunningApp app(home_);
  std::string window;
  ASSERT_TRUE(waitFor([&] { return !(window = app.window()).empty() || app.exitStatus(); })) << app.log();
  while (!window.empty() && window.back() == '\n') window.pop_back();
  ASSERT_FALSE(window.empty()) << app.log();
  run("xdotool windowfocus " + window);
  key("Escape");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
  EXPECT_FALSE(app.logged("splash removed")) << "the quit came too late to test the splash's teardown";
}

// On X11 the window keeps a plain title unless the window manager is GNOME Shell. A bare X server
// (Xvfb as ctest starts it) runs no manager at all, which counts as another one: no header bar.
TEST_F(AppUiTest, OnXWithoutGnomeShellTheWindowHasAPlainTitleAndNoHeaderBar) {
  const std::string manager = run("xprop -root _NET_SUPPORTING_WM_CHECK 2>&1");
  if (manager.find("window id") != std::string::npos) GTEST_SKIP() << "a window manager runs on this display";
  RunningApp app(home_);
  const std::string window = openMenu(app);  // the shown window titled exactly "tamrik"
  ASSERT_FALSE(window.empty());
  // A header bar would switch the manager's decorations off through the Motif hints and add its own
  // height to the window's.
  const std::string hints = run("xprop -id " + window + " _MOTIF_WM_HINTS 2>&1");
  ASSERT_EQ(hints.rfind("_MOTIF_WM_HINTS", 0), 0u) << "xprop did not answer: " << hints;
  EXPECT_EQ(hints.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) ="), std::string::npos) << hints;
  const std::string geometry = run("xdotool getwindowgeometry --shell " + window);
  EXPECT_NE(geometry.find("HEIGHT=720"), std::string::npos) << geometry;
}

// The audio library must not swallow SIGTERM: a session ending or `kill` has to end the program.
TEST_F(AppUiTest, ATerminationSignalEndsTheProgram) {
  RunningApp app(home_);
  ASSERT_FALSE(openMenu(app).empty());
  app.signal(SIGTERM);
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); }, std::chrono::seconds(20))) << app.log();
  EXPECT_EQ(app.exitStatus(), 128 + SIGTERM);
}

}  // namespace
}  // namespace tamrik
