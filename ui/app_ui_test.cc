// The real program end to end: the bundle's runner with the app library, under the test's X display
// (Xvfb in ctest), with a fresh home folder. Input goes through xdotool (XTEST), so the window sees
// real key presses and clicks; what the app did is read from its debug log.
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/build_info.h"
#include "app/local_match_session.h"
#include "app/saved_match.h"
#include "base/json.h"
#include "core/deal_rng.h"
#include "core/match_runner.h"
#include "core/trick_rules.h"
#include "i18n/catalog.h"
#include "server/testing/server_process.h"
#include "online/client/testing/tcp_relay.h"
#include "online/protocol/codec.h"
#include "online/protocol/testing/legal_answer.h"
#include "ui/game/game_screen.h"
#include "ui/scene/scene.h"
#include "ui/shell/buttons.h"
#include "ui/shell/menu_state.h"
#include "ui/table/table_layout.h"
#include "server/net/testing/ws_client.h"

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

// What a test may change about how the program is started.
struct Launch {
  std::vector<std::string> arguments = {};    // after the program name
  std::vector<std::string> environment = {};  // "NAME=value" sets or replaces a variable, "NAME" alone removes it
};

class RunningApp {
 public:
  explicit RunningApp(const fs::path& home, const Launch& launch = {})
      : log_(home / "app.log"), errors_(home / "app.err") {
    std::vector<std::string> environment = {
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
    for (const std::string& change : launch.environment) {
      const std::string name = change.substr(0, change.find('='));
      std::erase_if(environment, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
      if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    for (const std::string& entry : environment) {
      if (entry.rfind("DISPLAY=", 0) == 0) display_ = entry.substr(8);
    }
    std::vector<std::string> arguments = {TAMRIK_RUNNER};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> env;
      for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
      env.push_back(nullptr);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execve(TAMRIK_RUNNER, argv.data(), env.data());
      _exit(127);
    }
  }
  ~RunningApp() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // What the program wrote: standard output (GLib's debug lines among it), then standard error.
  std::string log() const { return output() + errors(); }
  std::string output() const { return contents(log_); }
  std::string errors() const { return contents(errors_); }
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
    return x("xdotool search --onlyvisible --pid " + std::to_string(pid_) + " --name '^tamrik$' 2>/dev/null | head -n 1");
  }

  // Runs an X client command on the program's display.
  std::string x(const std::string& command) const { return run("DISPLAY='" + display_ + "' " + command); }

 private:
  static std::string contents(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  fs::path log_;
  fs::path errors_;
  std::string display_;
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
    app.x("xdotool windowfocus " + window);
    return window;
  }

  // The menu, as openMenu gives it, once the window has the X focus.
  std::string openMenuForKeys(RunningApp& app) {
    const std::string window = openMenu(app);
    if (!window.empty()) app.x("xdotool windowfocus --sync " + window);
    return window;
  }
  // Presses `name` until `done` holds, three times at most: the first key after the window took the X
  // focus is sometimes lost before GTK takes the window as focused.
  static bool pressUntil(const std::string& name, const std::function<bool()>& done) {
    for (int tries = 0; tries < 3; ++tries) {
      key(name);
      if (waitFor(done, std::chrono::seconds(4))) return true;
    }
    return false;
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

// How often `piece` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// Every write of the settings fails (a folder stands where the store's lock file goes, which stops
// root as well as anyone). The player is told once, in the chosen language, by a note that stops
// nothing: a new game still starts, and its own failed save brings no second note.
TEST_F(AppUiTest, SettingsThatCannotBeSavedAreToldOnceByAQuietNoteInThePlayersLanguage) {
  // The match below runs unattended up to the player's first decision: no lesson, no taps to clear.
  writePreferences(R"({"set_language": "russian", "set_tutorial_mode": false, "set_tap_to_clear": false,
                       "set_animation_speed": "instant"})");
  fs::create_directory(home_ / "data" / "tamrik" / "preferences.json.lock");
  // A UTF-8 locale lets GLib write the Russian text to the log as it is; it picks no language.
  RunningApp app(home_, {.environment = {"LANG=C.UTF-8"}});
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  // The first write is the one the settings make as they load.
  EXPECT_TRUE(waitFor([&] { return app.logged("note shown: Не удалось сохранить настройки и игру."); })) << app.log();
  const std::size_t failuresBefore = occurrences(app.log(), "preferences.json.lock");

  // "New game" is the first entry of the centred column.
  const ui::MenuLayoutMetrics column = ui::menuLayoutMetrics(ui::MenuLayout::column);
  const int entry = ui::MenuButton::kHeight + column.entryGap;
  const int height = static_cast<int>(1.8 * column.headerSize) + column.headerGap + 3 * entry + column.iconRowGap +
                     ui::RoundIconButton::kHeight;
  const int newGameY =
      (720 - height) / 2 + static_cast<int>(1.8 * column.headerSize) + column.headerGap + ui::MenuButton::kFaceHeight / 2;
  run("xdotool mousemove --window " + window + " 640 " + std::to_string(newGameY) + " click 1");
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: push game"); })) << app.log();
  // The match saves itself when the player is first asked; that write fails too. Its news reaches the
  // UI thread within moments, long before the key press after it that opens the menu over the match.
  EXPECT_TRUE(waitFor([&] { return occurrences(app.log(), "preferences.json.lock") > failuresBefore; })) << app.log();
  key("Escape");
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: push menu"); })) << app.log();
  EXPECT_EQ(occurrences(app.log(), "note shown"), 1u) << app.log();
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

// --- Desktop conventions: icon, smallest size, --help and --version, silence without a sound device ---

// An X server of the test's own with a window manager (openbox) on it, for what a managed window goes
// through: the manager, not the program, has the last word on its size. Both end with the object.
class ManagedDisplay {
 public:
  ManagedDisplay() {
    int ready[2];
    if (pipe(ready) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      close(ready[0]);
      silence();
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // The server writes its display number, a line, once it takes clients.
    std::string number;
    pollfd line{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&line, 1, 20000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty() || c != '\n') return;
    name_ = ":" + number;
    manager_ = fork();
    if (manager_ == 0) {
      setenv("DISPLAY", name_.c_str(), 1);
      silence();
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    managed_ = waitFor(
        [&] {
          return run("DISPLAY=" + name_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>&1").find("window id") !=
                 std::string::npos;
        },
        std::chrono::seconds(20));
  }
  ~ManagedDisplay() {
    for (const pid_t pid : {manager_, server_}) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  const std::string& name() const { return name_; }  // ":N"
  bool managed() const { return managed_; }          // the window manager is up

 private:
  // In a child about to start a server: its chatter stays out of the test's output.
  static void silence() {
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
  }

  pid_t server_ = -1;
  pid_t manager_ = -1;
  std::string name_;
  bool managed_ = false;
};

std::vector<std::string> linesWith(const std::string& text, const std::string& piece) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(piece) != std::string::npos) found.push_back(line);
  }
  return found;
}

TEST_F(AppUiTest, TheWindowCarriesTheApplicationIcon) {
  RunningApp app(home_);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  // The icon's pixels, as the window manager and the task list read them: only the first size is read.
  const std::string icon = app.x("xprop -id " + window + " -len 8 _NET_WM_ICON 2>&1");
  EXPECT_NE(icon.find("Icon ("), std::string::npos) << icon;
}

TEST_F(AppUiTest, UnderAWindowManagerTheWindowShrinksNoFurtherThanTheTableHolds) {
  ManagedDisplay display;
  ASSERT_TRUE(display.managed()) << "no window manager on a display of the test's own (openbox: scripts/setup)";
  RunningApp app(home_, {.environment = {"DISPLAY=" + display.name()}});
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  const std::string width = std::to_string(table::kMinimumTableWidth);
  const std::string height = std::to_string(table::kMinimumTableHeight);
  const std::string hints = app.x("xprop -id " + window + " WM_NORMAL_HINTS");
  EXPECT_NE(hints.find("program specified minimum size: " + width + " by " + height), std::string::npos) << hints;

  // Asked for less, the window stops at the minimum; asked for more, it takes what it is given.
  const auto resizedTo = [&](const std::string& askedWidth, const std::string& askedHeight,
                             const std::string& expectedWidth, const std::string& expectedHeight) {
    app.x("xdotool windowsize " + window + " " + askedWidth + " " + askedHeight);
    std::string geometry;
    const bool reached = waitFor(
        [&] {
          geometry = app.x("xdotool getwindowgeometry --shell " + window);
          return geometry.find("WIDTH=" + expectedWidth + "\n") != std::string::npos &&
                 geometry.find("HEIGHT=" + expectedHeight + "\n") != std::string::npos;
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(reached) << "asked for " << askedWidth << " x " << askedHeight << ": " << geometry;
  };
  resizedTo("400", "300", width, height);
  resizedTo(width, "300", width, height);
  resizedTo("1000", "700", "1000", "700");
  EXPECT_EQ(app.exitStatus(), std::nullopt) << app.log();
}

TEST_F(AppUiTest, HelpAndVersionArePrintedAndTheProgramEndsWithoutAWindow) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> printed;
  } cases[] = {
      {{"--version"}, {std::string("tamrik ") + kBuildVersion + "\n"}},
      {{"--help"}, {"Usage:\n  tamrik [OPTION", "--version", "Show the program version and exit"}},
      {{"-h"}, {"Usage:\n  tamrik [OPTION", "--version"}},
      {{"--help-all"}, {"Usage:\n  tamrik [OPTION", "--gapplication-service"}},
  };
  for (const auto& c : cases) {
    RunningApp app(home_, {.arguments = c.arguments});
    ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); }, std::chrono::seconds(30))) << c.arguments[0];
    EXPECT_EQ(app.exitStatus(), 0) << c.arguments[0] << ": " << app.log();
    if (c.arguments[0] == "--version") {
      EXPECT_EQ(app.output(), c.printed[0]);
    }
    for (const std::string& piece : c.printed) EXPECT_NE(app.output().find(piece), std::string::npos) << app.log();
    EXPECT_EQ(app.errors(), "") << c.arguments[0];
    EXPECT_FALSE(app.logged("menu:")) << c.arguments[0] << " started the app: " << app.log();
  }
}

// Everything else is the app's: options the runner does not know, plain arguments and, after "--",
// even its own option names start the game as before.
TEST_F(AppUiTest, AnyOtherCommandLineStillStartsTheGame) {
  writePreferences(R"({"set_confirm_quit": false})");
  RunningApp app(home_, {.arguments = {"--no-such-option", "saved.json", "--", "--version", "--help"}});
  ASSERT_FALSE(openMenu(app).empty());
  EXPECT_TRUE(app.logged("menu: MenuState(none")) << app.log();
  EXPECT_EQ(app.output().find("tamrik " + std::string(kBuildVersion) + "\n"), std::string::npos) << app.log();
  key("Escape");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
}

// With no audio driver chosen (SDL tries them all), on a machine without a sound card.
TEST_F(AppUiTest, WithoutASoundDeviceTheProgramStartsSilentlyWithOneDebugLine) {
  if (fs::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound device";
  writePreferences(R"({"set_confirm_quit": false})");
  RunningApp app(home_, {.environment = {"SDL_AUDIODRIVER"}});
  ASSERT_FALSE(openMenu(app).empty());
  EXPECT_TRUE(waitFor([&] { return app.logged("audio unavailable: "); }, std::chrono::seconds(30))) << app.log();
  key("Escape");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
  EXPECT_TRUE(linesWith(app.errors(), "ALSA").empty()) << app.errors();
  // One line says so, in the debug log; nothing else mentions the audio.
  const std::vector<std::string> audio = linesWith(app.log(), "audio");
  ASSERT_EQ(audio.size(), 1u) << app.log();
  EXPECT_NE(audio[0].find("tamrik-DEBUG"), std::string::npos) << audio[0];
}
// --- A language chosen in the settings applies at once ---

// The y of the middle of menu entry `index` (from 0) in the column of `count` entries at 1280 x 720.
int menuEntryY(int count, int index) {
  const ui::MenuLayoutMetrics column = ui::menuLayoutMetrics(ui::MenuLayout::column);
  const int entry = ui::MenuButton::kHeight + column.entryGap;
  const int header = static_cast<int>(1.8 * column.headerSize) + column.headerGap;
  const int height = header + count * entry + column.iconRowGap + ui::RoundIconButton::kHeight;
  return (720 - height) / 2 + header + index * entry + ui::MenuButton::kFaceHeight / 2;
}

class LanguageChangeTest : public AppUiTest {
 protected:
  static constexpr std::int64_t kSeed = 4;  // seat 0 is dealt the Jack of clubs in round 0
  // A UTF-8 locale, so that GLib writes the Russian texts of the debug log as they are.
  inline static const Launch kUtf8{.environment = {"LANG=C.UTF-8"}};

  // A saved match at the start of its first round, to resume: the table then says that the player
  // holds the Jack of clubs and asks about the widow. English, no lesson, no confirmation to quit.
  void writeSavedMatchInEnglish() {
    const SavedMatch saved{AiDifficulty::normal, MatchState{kSeed, 0, {0, 0, 0}, kDefaultRules}, {}};
    writePreferences(nlohmann::json{{"set_confirm_quit", false},
                                    {"set_tutorial_mode", false},
                                    {"set_language", "english"},
                                    {"saved_game", encodeSavedMatch(saved)}}
                         .dump());
  }

  // From the root menu: Resume, the menu over the match, its Settings, and Russian chosen there.
  void switchToRussianOverTheMatch(RunningApp& app, const std::string& window) {
    ASSERT_TRUE(app.logged("menu: MenuState(none, save: true) [resume, newGame, playOnline, settings] in en"))
        << app.log();
    run("xdotool mousemove --window " + window + " 640 " + std::to_string(menuEntryY(4, 0)) + " click 1");
    ASSERT_TRUE(waitFor([&] { return app.logged("navigation: push game"); })) << app.log();
    usleep(1500000);  // the deal and the owner's line are shown; the widow question waits
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return app.logged("menu: MenuState(singlePlayer"); })) << app.log();
    usleep(500000);
    run("xdotool mousemove --window " + window + " 640 " + std::to_string(menuEntryY(4, 3)) + " click 1");
    chooseRussianInSettings(app, window, 657);
  }

  // On the English settings page at 1280 x 720: the language choice (at height `y`: lower when the
  // page notes that rule changes end the match), English, moves one option on (Russian) under a turn
  // of the mouse wheel.
  void chooseRussianInSettings(RunningApp& app, const std::string& window, int y) {
    ASSERT_TRUE(waitFor([&] { return app.logged("navigation: push settings"); })) << app.log();
    usleep(500000);  // the page has slid in
    run("xdotool mousemove --window " + window + " 843 " + std::to_string(y) + " click 5");
    ASSERT_TRUE(waitFor([&] { return app.logged("language: ru"); })) << app.log();
  }
};

TEST_F(LanguageChangeTest, TheMenuIsInTheChosenLanguageOnTheWayBackFromTheSettings) {
  writePreferences(R"({"set_confirm_quit": false, "set_language": "english"})");
  RunningApp app(home_);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(app.logged("menu: MenuState(none, save: false) [newGame, playOnline, settings] in en")) << app.log();
  run("xdotool mousemove --window " + window + " 640 " + std::to_string(menuEntryY(3, 2)) + " click 1");
  chooseRussianInSettings(app, window, 633);
  key("Escape");
  EXPECT_TRUE(waitFor([&] { return app.logged("menu: MenuState(none, save: false) [newGame, playOnline, settings] in ru"); }))
      << app.log();
  key("Escape");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
}

TEST_F(LanguageChangeTest, DuringAMatchTheTableItsLogAndItsMenuSwitchAndTheMatchGoesOn) {
  writeSavedMatchInEnglish();
  RunningApp app(home_, kUtf8);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  switchToRussianOverTheMatch(app, window);
  const std::string overMatch = linesWith(app.log(), "menu: MenuState(singlePlayer").front();
  EXPECT_NE(overMatch.find(" in en"), std::string::npos) << overMatch;

  // The table writes its texts again: the same opponents in their Russian form, the owner's line.
  const SeatNames russian = seatNamesForSeed(kSeed, i18n::Language::russian);
  const std::string table = "table in ru: " + russian[0] + ", " + russian[1] + ", " + russian[2] +
                            "; banner: Крестовый валет у вас";
  EXPECT_TRUE(waitFor([&] { return app.logged(table); }, std::chrono::seconds(10))) << table << "\n" << app.log();

  key("Escape");  // back to the menu over the match, now in Russian
  ASSERT_TRUE(waitFor([&] { return app.logged("navigation: pop settings"); })) << app.log();
  const std::string rebuilt = linesWith(app.log(), "menu: MenuState(singlePlayer").back();
  EXPECT_NE(rebuilt.find(" in ru"), std::string::npos) << rebuilt;
  key("Escape");  // and back to the match, which goes on: no new table, no notice
  ASSERT_TRUE(waitFor([&] { return app.logged("navigation: pop menu"); })) << app.log();
  usleep(500000);
  EXPECT_EQ(linesWith(app.log(), "navigation: push game").size(), 1u) << app.log();
  EXPECT_FALSE(app.logged("dialog shown")) << app.log();
  EXPECT_EQ(app.exitStatus(), std::nullopt) << app.log();
}

// The root menu rebuilt in Russian did not open the match, yet it must see the match end: a rule
// changed in the settings over the match ends it and goes back to the root, which offers no Resume.
TEST_F(LanguageChangeTest, TheRebuiltRootMenuSeesTheMatchAboveItEnd) {
  writeSavedMatchInEnglish();
  RunningApp app(home_, kUtf8);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  switchToRussianOverTheMatch(app, window);
  usleep(500000);
  run("xdotool mousemove --window " + window + " 867 318 click 1");  // "must beat" in the Russian layout
  ASSERT_TRUE(waitFor([&] { return app.logged("dialog shown"); })) << app.log();
  key("Return");  // the match ends
  ASSERT_TRUE(waitFor([&] { return app.logged("navigation: pop /"); })) << app.log();
  EXPECT_TRUE(waitFor([&] { return app.logged("menu: MenuState(none, save: false) [newGame, playOnline, settings] in ru"); }))
      << app.log();
}

// --- The table answers every click ---

// A resumable match in which the human is to follow a led card in the first trick while holding a card
// of another suit: round 0 of the first seed that gives one, the widow refused by its computer owner,
// and each seat before seat 0 playing the first of its legal cards.
struct FollowingPosition {
  SavedMatch saved;
  CardList hand;  // seat 0's
  Card refused;   // a card of it that may not be played
  Suit led;
};

FollowingPosition followingPosition() {
  for (std::int64_t seed = 1;; ++seed) {
    DealRng rng(seed);
    const Deal dealt = deal(shuffle(rng));
    const auto holder = [&](Card card) -> std::optional<int> {
      for (int seat = 0; seat < 3; ++seat) {
        if (CardSet::of(dealt.hands[seat]).contains(card)) return seat;
      }
      return std::nullopt;
    };
    // The widow's owner holds the first Jack, clubs to diamonds, that is not in the widow; the first
    // trick is led by the holder of the highest plain diamond.
    std::optional<int> owner;
    for (Suit suit : {Suit::clubs, Suit::spades, Suit::hearts, Suit::diamonds}) {
      if ((owner = holder(Card{suit, Rank::jack}))) break;
    }
    std::optional<int> leader;
    for (Card diamond : {kAceOfDiamonds, kTenOfDiamonds, kKingOfDiamonds, kSixOfDiamonds}) {
      if ((leader = holder(diamond))) break;
    }
    if (owner == 0 || !leader || leader == 0) continue;
    FollowingPosition position;
    position.saved.difficulty = AiDifficulty::easy;
    position.saved.state = MatchState{seed, 0, {0, 0, 0}, kDefaultRules};
    position.saved.decisions.push_back(WidowDecision{false});
    Trick trick{*leader, {}};
    for (int seat = *leader; seat != 0; seat = (seat + 1) % 3) {
      const Card card = legalCards(dealt.hands[seat], trick, kDefaultRules)[0];
      trick.addPlay(seat, card);
      position.saved.decisions.push_back(PlayDecision{card});
    }
    for (Card card : dealt.hands[0]) {
      if (playRefusal(card, dealt.hands[0], trick, kDefaultRules) == PlayRefusal::followSuit) {
        position.hand = dealt.hands[0];
        position.refused = card;
        position.led = *trick.ledSuit();
        return position;
      }
    }
  }
}

// Where a card of the human's hand shows in the 1280 x 720 window: inside its visible strip, below
// where a lifted card would be.
std::pair<int, int> handCardPoint(const CardList& hand, Card card) {
  table::TableLayout layout;
  layout.width = 1280;
  layout.height = 720;
  const table::TableGrid grid = table::tableGrid(layout);
  CardList shown = hand;
  std::sort(shown.begin(), shown.end(),
            [](Card a, Card b) { return handOrderLess(a, b, HandOrder::ascending); });
  std::vector<int> groups;
  for (Card each : shown) groups.push_back(each.suitGroup());
  const std::size_t index = std::find(shown.begin(), shown.end(), card) - shown.begin();
  return {static_cast<int>(table::handCardXs(grid, groups)[index] + 20), 720 - 50};
}

// Dark pixels of the felt's band between the score board and the centre row, where the banner lies.
int bannerPixels(const scene::Image& screen) {
  int dark = 0;
  for (int y = 150; y < 215; ++y) {
    for (int x = 340; x < 940; ++x) {
      const scene::Colour pixel = screen.pixel(x, y);
      if (std::max({pixel.red, pixel.green, pixel.blue}) < 0.2) ++dark;
    }
  }
  return dark;
}

TEST_F(AppUiTest, AClickOnACardThatMayNotBePlayedIsRefusedOnTheBannerInEitherLanguage) {
  const FollowingPosition position = followingPosition();
  constexpr std::array<i18n::Text, kSuitCount> kFollow{i18n::Text::playRefusedFollowDiamonds,
                                                       i18n::Text::playRefusedFollowHearts,
                                                       i18n::Text::playRefusedFollowSpades,
                                                       i18n::Text::playRefusedFollowTrumps};
  const auto [cardX, cardY] = handCardPoint(position.hand, position.refused);
  for (const auto& [stored, language] :
       {std::pair{"english", i18n::Language::english}, std::pair{"russian", i18n::Language::russian}}) {
    const Json preferences{{"set_confirm_quit", false},
                           {"set_tutorial_mode", false},
                           {"set_language", stored},
                           {"saved_game", encodeSavedMatch(position.saved)}};
    writePreferences(preferences.dump());
    // GLib writes the debug log in the locale's character set: one that holds Cyrillic.
    RunningApp app(home_, {.environment = {"LC_ALL=C.UTF-8"}});
    const std::string window = openMenu(app);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(app.logged("menu: MenuState(none, save: true) [resume, ")) << app.log();

    // Resume, the first of four entries in the column.
    const ui::MenuLayoutMetrics column = ui::menuLayoutMetrics(ui::MenuLayout::column);
    const int entry = ui::MenuButton::kHeight + column.entryGap;
    const int header = static_cast<int>(1.8 * column.headerSize) + column.headerGap;
    const int height = header + 4 * entry + column.iconRowGap + ui::RoundIconButton::kHeight;
    const int resumeY = (720 - height) / 2 + header + ui::MenuButton::kFaceHeight / 2;
    app.x("xdotool mousemove --window " + window + " 640 " + std::to_string(resumeY) + " click 1");
    ASSERT_TRUE(waitFor([&] { return app.logged("navigation: push game"); })) << app.log();

    // Clicks before the replay reaches the human's turn are told that it is not that turn yet; then
    // the card's reason is the led suit.
    const std::string refusal =
        "play refused: " + cardName(position.refused) + ": " + std::string(i18n::text(language, kFollow[static_cast<int>(position.led)]));
    const std::string click =
        "xdotool mousemove --window " + window + " " + std::to_string(cardX) + " " + std::to_string(cardY) + " click 1";
    ASSERT_TRUE(waitFor([&] {
      app.x(click);
      return waitFor([&] { return app.logged(refusal); }, std::chrono::seconds(2));
    })) << stored << ": " << app.log();

    const fs::path shot = home_ / "screen.png";
    const auto screenshot = [&] {
      app.x("import -window root PNG32:" + shot.string());
      return scene::Image::fromPng(shot.string());
    };
    const scene::Image shown = screenshot();
    ASSERT_TRUE(shown) << "no screenshot";
    // The notice leaves the banner after its time.
    scene::Image later;
    EXPECT_TRUE(waitFor([&] { return (later = screenshot()) && bannerPixels(later) + 2000 < bannerPixels(shown); },
                        std::chrono::seconds(20)))
        << stored << ": the banner's dark box, shown " << bannerPixels(shown) << ", later " << bannerPixels(later);
    EXPECT_EQ(app.exitStatus(), std::nullopt) << app.log();
  }
}
// --- A local match as the player leaves and takes back moves: resumed from a stored record ---

// A match against Easy whose first trick the player leads, the widow refused by the computer that
// holds it: resumed, it asks the player for a card at once.
SavedMatch matchThePlayerLeads() {
  for (std::int64_t seed = 1;; ++seed) {
    DealRng rng(seed);
    const Deal dealt = deal(shuffle(rng));
    if (widowOwner(dealt) != 0 && firstLeader(dealt.hands) == 0) {
      return SavedMatch{AiDifficulty::easy, MatchState{seed, 0, SeatMarks{}, kDefaultRules}, {WidowDecision{false}}};
    }
  }
}

// How many of the record's plays are the player's (seat 0), following the tricks of its round.
int playerCards(const SavedMatch& saved) {
  DealRng rng(saved.state.seed);
  for (int round = 0; round < saved.state.round; ++round) shuffle(rng);
  const Deal dealt = deal(shuffle(rng));
  int leader = firstLeader(dealt.hands);
  Trick trick{leader, {}};
  int count = 0;
  for (const Decision& decision : saved.decisions) {
    const auto* play = std::get_if<PlayDecision>(&decision);
    if (!play) continue;
    const int seat = (trick.leader + static_cast<int>(trick.plays.size())) % 3;
    count += seat == 0;
    trick.addPlay(seat, play->card);
    if (trick.plays.size() == 3) trick = Trick{trick.winningPlay()->seat, {}};
  }
  return count;
}

class LocalMatchUiTest : public AppUiTest {
 protected:
  // Preferences with `saved` stored, the lesson off, no quit confirmation; tricks wait for their "OK".
  void storeMatch(const SavedMatch& saved, Json preferences = Json::object()) {
    preferences["set_confirm_quit"] = false;
    preferences["set_tutorial_mode"] = false;
    preferences["set_tap_to_clear"] = true;
    preferences["saved_game"] = encodeSavedMatch(saved);
    writePreferences(preferences.dump());
  }

  // The saved match as it is on disk now.
  std::optional<SavedMatch> savedOnDisk() const {
    std::ifstream file(home_ / "data" / "tamrik" / "preferences.json");
    const Json preferences = Json::parse(file, nullptr, false);
    if (!preferences.is_object() || !preferences.contains("saved_game") || !preferences["saved_game"].is_string()) {
      return std::nullopt;
    }
    return decodeSavedMatch(preferences["saved_game"].get<std::string>());
  }
  int playerCardsOnDisk() const {
    const std::optional<SavedMatch> saved = savedOnDisk();
    return saved ? playerCards(*saved) : -1;
  }

  // Clicks entry `index` of a menu of four entries in its column (Resume, New game, Play online,
  // Settings: the root menu with a saved match, and the menu over a match).
  static void clickMenuEntry(const RunningApp& app, const std::string& window, int index) {
    const ui::MenuLayoutMetrics column = ui::menuLayoutMetrics(ui::MenuLayout::column);
    const int entry = ui::MenuButton::kHeight + column.entryGap;
    const int height = static_cast<int>(1.8 * column.headerSize) + column.headerGap + 4 * entry + column.iconRowGap +
                       ui::RoundIconButton::kHeight;
    const int y = (720 - height) / 2 + static_cast<int>(1.8 * column.headerSize) + column.headerGap + index * entry +
                  ui::MenuButton::kFaceHeight / 2;
    app.x("xdotool mousemove --window " + window + " 640 " + std::to_string(y) + " click 1");
  }

  // The root menu with a saved match: Resume is the first entry.
  void resume(RunningApp& app, const std::string& window) {
    EXPECT_TRUE(app.logged("menu: MenuState(none, save: true)")) << app.log();
    clickMenuEntry(app, window, 0);
    EXPECT_TRUE(waitFor([&] { return app.logged("navigation: push"); })) << app.log();
  }

  // Plays as a player at the keyboard would (the first playable card; "OK" under a won trick) until
  // `cards` of the player's cards are in the saved match on disk, and no key further.
  bool playUntilSaved(RunningApp& app, int cards) {
    const auto saved = [&] { return playerCardsOnDisk() >= cards; };
    return waitFor([&] {
      for (const char* name : {"Return", "Right", "space"}) {
        if (saved() || app.exitStatus()) return true;
        key(name);
        usleep(100000);
      }
      // A card played is written at once: give the write a moment before the next key.
      return waitFor(saved, std::chrono::seconds(1)) || app.exitStatus().has_value();
    }) && saved();
  }
};

TEST_F(LocalMatchUiTest, ATerminationSignalInThePauseAfterTheFirstCardKeepsItAndTheResumedMatchGoesOn) {
  const SavedMatch start = matchThePlayerLeads();
  storeMatch(start);
  SavedMatch left;
  {
    RunningApp app(home_);
    const std::string window = openMenu(app);
    ASSERT_FALSE(window.empty());
    resume(app, window);
    ASSERT_TRUE(playUntilSaved(app, 1)) << "the card played is not in the saved match: " << app.log();
    app.signal(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); }, std::chrono::seconds(20))) << app.log();
    EXPECT_EQ(app.exitStatus(), 128 + SIGTERM);
    EXPECT_TRUE(app.logged("closing the window on signal " + std::to_string(SIGTERM))) << app.log();
    ASSERT_TRUE(savedOnDisk().has_value()) << app.log();
    left = *savedOnDisk();
    EXPECT_EQ(playerCards(left), 1);
    EXPECT_EQ(left.decisions.front(), start.decisions.front());
  }

  // Started again, the match replays the card and goes on: the player's next card follows it.
  RunningApp again(home_);
  const std::string window = openMenu(again);
  ASSERT_FALSE(window.empty());
  resume(again, window);
  ASSERT_TRUE(playUntilSaved(again, 2)) << again.log();
  const SavedMatch later = *savedOnDisk();
  ASSERT_GT(later.decisions.size(), left.decisions.size());
  EXPECT_TRUE(std::equal(left.decisions.begin(), left.decisions.end(), later.decisions.begin()));
}

TEST_F(LocalMatchUiTest, TheWindowsCloseButtonInThePauseAfterACardKeepsIt) {
  ManagedDisplay display;
  ASSERT_TRUE(display.managed()) << "no window manager on a display of the test's own (openbox: scripts/setup)";
  storeMatch(matchThePlayerLeads());
  RunningApp app(home_, {.environment = {"DISPLAY=" + display.name()}});
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  resume(app, window);
  // Keys go to the focused window of this display.
  const auto keyHere = [&](const char* name) { app.x(std::string("xdotool key ") + name); };
  const auto saved = [&] { return playerCardsOnDisk() >= 1; };
  ASSERT_TRUE(waitFor([&] {
    for (const char* name : {"Right", "space"}) {
      if (saved()) return true;
      keyHere(name);
      usleep(100000);
    }
    return waitFor(saved, std::chrono::seconds(1));
  })) << app.log();
  // The window manager's close (Alt+F4 in openbox) asks the window to close, as its close button does.
  keyHere("alt+F4");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); }, std::chrono::seconds(20))) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
  EXPECT_EQ(playerCardsOnDisk(), 1);
}

// The undo button's face is dark with a cream arrow; without it the felt there is dark all over.
bool undoButtonShown(const RunningApp& app, const std::string& window) {
  const auto [left, top] = ui::tableButtonsOrigin({});
  const int x = static_cast<int>(left) + ui::TableButton::kSize + 8;
  const std::string brightest =
      app.x("import -window " + window + " -crop " + std::to_string(ui::TableButton::kSize) + "x" +
            std::to_string(ui::TableButton::kSize) + "+" + std::to_string(x) + "+" + std::to_string(static_cast<int>(top)) +
            " +repage -colorspace Gray -format '%[fx:maxima]' info: 2>/dev/null");
  return !brightest.empty() && std::stod(brightest) > 0.7;
}

TEST_F(LocalMatchUiTest, UndoInThePauseAfterACardTakesBackThatCardOnly) {
  const SavedMatch start = matchThePlayerLeads();
  storeMatch(start);
  RunningApp app(home_);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  resume(app, window);
  EXPECT_FALSE(undoButtonShown(app, window)) << "nothing answered yet in this session";

  // The first card: its trick then waits for "OK", which nobody presses. The button is there at once.
  ASSERT_TRUE(waitFor([&] {
    for (const char* name : {"Right", "space"}) {
      if (undoButtonShown(app, window)) return true;
      key(name);
      usleep(100000);
    }
    return undoButtonShown(app, window);
  }, std::chrono::seconds(30))) << "no undo button in the pause after the card: " << app.log();
  key("ctrl+z");
  std::optional<SavedMatch> now;
  EXPECT_TRUE(waitFor([&] { return (now = savedOnDisk()) && playerCards(*now) == 0; }, std::chrono::seconds(30)))
      << app.log();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->decisions, start.decisions) << "the card is asked for again";

  // Two cards on, in the pause after the second: only the second goes.
  ASSERT_TRUE(playUntilSaved(app, 2)) << app.log();
  SavedMatch beforeSecond = *savedOnDisk();
  while (playerCards(beforeSecond) == 2) beforeSecond.decisions.pop_back();
  key("ctrl+z");
  EXPECT_TRUE(waitFor([&] { return (now = savedOnDisk()) && playerCards(*now) < 2; }, std::chrono::seconds(30)))
      << app.log();
  EXPECT_EQ(now->decisions, beforeSecond.decisions) << "one card taken back, and only one";
}

// In Russian, so that the reset changes the language too, and the menu is built anew.
TEST_F(LocalMatchUiTest, ResettingAllSettingsFromTheMenuOverAMatchEndsIt) {
  storeMatch(matchThePlayerLeads(), {{"set_language", "russian"}});
  RunningApp app(home_);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  resume(app, window);
  ASSERT_TRUE(playUntilSaved(app, 1)) << app.log();

  // The menu over the match, its Settings, and at the foot of the settings "Reset all settings".
  key("Escape");
  ASSERT_TRUE(waitFor([&] { return app.logged("menu: MenuState(singlePlayer"); })) << app.log();
  ASSERT_TRUE(waitFor([&] {
    clickMenuEntry(app, window, 3);
    return waitFor([&] { return app.logged("navigation: push settings"); }, std::chrono::seconds(2));
  })) << app.log();
  // Scrolled to its end, the row sits a little above the About panel.
  app.x("xdotool mousemove --window " + window + " 640 400 click --repeat 40 --delay 10 5");
  ASSERT_TRUE(waitFor([&] {
    for (int y = 464; y <= 496; y += 8) {
      app.x("xdotool mousemove --window " + window + " 500 " + std::to_string(y) + " click 1");
      if (waitFor([&] { return app.logged("dialog shown"); }, std::chrono::seconds(1))) return true;
    }
    return false;
  }, std::chrono::seconds(20))) << app.log();
  key("Return");  // "Reset all settings?"
  ASSERT_TRUE(waitFor([&] { return linesWith(app.log(), "dialog shown").size() == 2; })) << app.log();
  key("Return");  // "End the current match?"

  // Back on the root menu with no match to resume, and none comes back.
  ASSERT_TRUE(waitFor([&] { return app.logged("navigation: pop /"); })) << app.log();
  const std::string root = "menu: MenuState(none, save: ";
  ASSERT_TRUE(waitFor([&] { return linesWith(app.log(), root).size() == 2; }, std::chrono::seconds(20))) << app.log();
  EXPECT_NE(linesWith(app.log(), root).back().find("save: false) [newGame, playOnline, settings]"), std::string::npos)
      << app.log();
  EXPECT_TRUE(waitFor([&] { return !savedOnDisk().has_value(); })) << app.log();
}


// --- Keyboard: focus, shortcuts; links without a browser; the themed drop-down list ---

// Pixels of the focus ring's colour (the theme's text colour) across the left end of the menu's first
// entry, on the row through its face's middle.
int focusRingPixels(const scene::Image& screen) {
  const ui::MenuLayoutMetrics column = ui::menuLayoutMetrics(ui::MenuLayout::column);
  const int entry = ui::MenuButton::kHeight + column.entryGap;
  const int height = static_cast<int>(1.8 * column.headerSize) + column.headerGap + 3 * entry + column.iconRowGap +
                     ui::RoundIconButton::kHeight;
  const int y = (720 - height) / 2 + static_cast<int>(1.8 * column.headerSize) + column.headerGap +
                ui::MenuButton::kFaceHeight / 2;
  int ring = 0;
  for (int x = 440; x < 520; ++x) {
    const scene::Colour pixel = screen.pixel(x, y);
    if (std::abs(pixel.red - 0xF2 / 255.0) < 0.1 && std::abs(pixel.green - 0xEF / 255.0) < 0.1 &&
        std::abs(pixel.blue - 0xE2 / 255.0) < 0.1) {
      ++ring;
    }
  }
  return ring;
}

// The first Tab focuses the menu's first entry and draws its ring; Return on it acts as a click.
TEST_F(AppUiTest, TabShowsTheFocusRingOnTheMenuAndReturnStartsAGameWithoutTheMouse) {
  writePreferences(R"({"set_tutorial_mode": false})");
  RunningApp app(home_);
  ASSERT_FALSE(openMenuForKeys(app).empty());
  const fs::path shot = home_ / "screen.png";
  const auto ringShown = [&] {
    app.x("import -window root PNG32:" + shot.string());
    const scene::Image screen = scene::Image::fromPng(shot.string());
    return screen && focusRingPixels(screen) > 0;
  };
  EXPECT_FALSE(ringShown()) << "a ring before any key";
  ASSERT_TRUE(pressUntil("Tab", ringShown)) << "no focus ring on the first entry";
  key("Return");
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: push game"); })) << app.log();
}

TEST_F(AppUiTest, CtrlQAsksBeforeQuittingAndF1OpensTheRulesOnce) {
  RunningApp app(home_);
  ASSERT_FALSE(openMenuForKeys(app).empty());

  EXPECT_TRUE(pressUntil("F1", [&] { return app.logged("navigation: push /rules"); })) << app.log();
  key("F1");  // the rules are on top already
  key("Escape");
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: pop /rules"); })) << app.log();
  EXPECT_EQ(occurrences(app.log(), "navigation: push /rules"), 1u) << app.log();

  key("ctrl+q");
  EXPECT_TRUE(waitFor([&] { return app.logged("dialog shown"); })) << app.log();
  key("Escape");  // not now
  key("ctrl+q");
  EXPECT_TRUE(waitFor([&] { return occurrences(app.log(), "dialog shown") == 2; })) << app.log();
  EXPECT_EQ(app.exitStatus(), std::nullopt) << "quit without being asked";
  key("Return");
  ASSERT_TRUE(waitFor([&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
}

TEST_F(AppUiTest, WithConfirmQuitOffCtrlQEndsTheProgramAtOnce) {
  writePreferences(R"({"set_confirm_quit": false})");
  RunningApp app(home_);
  ASSERT_FALSE(openMenuForKeys(app).empty());
  ASSERT_TRUE(pressUntil("ctrl+q", [&] { return app.exitStatus().has_value(); })) << app.log();
  EXPECT_EQ(app.exitStatus(), 0) << app.log();
  EXPECT_FALSE(app.logged("dialog shown"));
}

// Ctrl+N is the menu's New game: at once when nothing is saved, after asking when it would end the
// saved match.
TEST_F(AppUiTest, CtrlNOnTheMenuStartsANewGameAfterAskingWhenAMatchIsSaved) {
  writePreferences(R"({"set_tutorial_mode": false})");
  {
    RunningApp app(home_);
    ASSERT_FALSE(openMenuForKeys(app).empty());
    EXPECT_TRUE(pressUntil("ctrl+n", [&] { return app.logged("navigation: push game"); })) << app.log();
    EXPECT_FALSE(app.logged("dialog shown")) << "nothing was saved that a new game would end";
  }
  const Json preferences{{"set_tutorial_mode", false}, {"saved_game", encodeSavedMatch(followingPosition().saved)}};
  writePreferences(preferences.dump());
  RunningApp app(home_);
  ASSERT_FALSE(openMenuForKeys(app).empty());
  ASSERT_TRUE(app.logged("save: true")) << app.log();
  EXPECT_TRUE(pressUntil("ctrl+n", [&] { return app.logged("dialog shown"); })) << app.log();
  EXPECT_FALSE(app.logged("navigation: push game")) << "the saved match was ended without asking";
  key("Return");
  EXPECT_TRUE(waitFor([&] { return app.logged("navigation: push game"); })) << app.log();
}

// A click on the footer's Impressum with no browser on the machine: the quiet note says so.
TEST_F(AppUiTest, AClickOnAFooterLinkThatNoBrowserTakesShowsTheNotice) {
  if (run("gio mime x-scheme-handler/https 2>&1").find("Default application") != std::string::npos) {
    GTEST_SKIP() << "this machine has a web browser";
  }
  RunningApp app(home_);
  const std::string window = openMenu(app);
  ASSERT_FALSE(window.empty());
  // Impressum, left of the centre of the footer that ends 8 pixels above the window's foot.
  app.x("xdotool mousemove --window " + window + " 604 703 click 1");
  const std::string note =
      "note shown: " + std::string(i18n::text(i18n::Language::english, i18n::Text::linkNotOpened));
  EXPECT_TRUE(waitFor([&] { return app.logged(note); }, std::chrono::seconds(10))) << app.log();
}

// Ctrl+N over a match asks the menu's New game question; Cancel keeps the match, the confirm deals
// a new one from the first round with no marks.
TEST_F(LocalMatchUiTest, CtrlNOverAMatchAsksTheNewGameQuestionAndDealsAFreshMatch) {
  const SavedMatch later{AiDifficulty::easy, MatchState{7, 2, SeatMarks{3, 1, 2}, kDefaultRules}, {}};
  storeMatch(later);
  Json preferences = Json::parse(std::ifstream(home_ / "data" / "tamrik" / "preferences.json"));
  preferences["set_confirm_quit"] = true;
  writePreferences(preferences.dump());
  RunningApp app(home_);
  const std::string window = openMenuForKeys(app);
  ASSERT_FALSE(window.empty());
  resume(app, window);
  usleep(1000000);  // the page has slid in and the round is dealt

  const std::string question =
      "dialog shown: " + std::string(i18n::text(i18n::Language::english, i18n::Text::newGameTitle));
  ASSERT_TRUE(pressUntil("ctrl+n", [&] { return app.logged(question); })) << app.log();
  key("Escape");  // Cancel
  usleep(1000000);
  ASSERT_TRUE(savedOnDisk().has_value()) << app.log();
  EXPECT_EQ(savedOnDisk()->state.round, 2) << "the match was ended without a yes";

  key("ctrl+n");
  ASSERT_TRUE(waitFor([&] { return occurrences(app.log(), question) == 2; })) << app.log();
  key("Return");
  std::optional<SavedMatch> now;
  EXPECT_TRUE(waitFor([&] { return (now = savedOnDisk()) && now->state.round == 0; }, std::chrono::seconds(30)))
      << app.log();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->state.marks, SeatMarks{}) << app.log();
  EXPECT_EQ(app.exitStatus(), std::nullopt) << app.log();
}

// The difficulty's drop-down list opens in the panel's dark colours with its chosen entry in the
// accent, not as a white default menu nor with the default blue highlight.
TEST_F(AppUiTest, TheSettingsDropDownListIsDrawnInTheThemesColours) {
  RunningApp app(home_);
  const std::string window = openMenuForKeys(app);
  ASSERT_FALSE(window.empty());
  app.x("xdotool mousemove --window " + window + " 640 428 click 1");  // Settings, the third entry
  ASSERT_TRUE(waitFor([&] { return app.logged("navigation: push settings"); })) << app.log();
  usleep(500000);  // the page has slid in
  // The first row's choice (Difficulty) sits at the right of the first group at 1280 x 720; its list
  // opens over it, about 100 pixels wide and 150 tall. The band looked at is the list's left part,
  // clear of the switch below the choice, so that only the open list can colour it.
  struct Look {
    int light = 0;   // near-white pixels
    int accent = 0;  // pixels of the accent's middle colour
    int blue = 0;    // pixels of the default theme's highlight
  };
  const auto near = [](const scene::Colour& pixel, int rgb) {
    return std::abs(pixel.red - (rgb >> 16) / 255.0) < 0.06 && std::abs(pixel.green - ((rgb >> 8) & 0xFF) / 255.0) < 0.06 &&
           std::abs(pixel.blue - (rgb & 0xFF) / 255.0) < 0.06;
  };
  const fs::path shot = home_ / "screen.png";
  const auto look = [&] {
    app.x("import -window root PNG32:" + shot.string());
    const scene::Image screen = scene::Image::fromPng(shot.string());
    Look seen;
    for (int y = 100; y < 240 && screen; ++y) {
      for (int x = 800; x < 840; ++x) {
        const scene::Colour pixel = screen.pixel(x, y);
        if (std::min({pixel.red, pixel.green, pixel.blue}) > 0.85) ++seen.light;
        seen.accent += near(pixel, 0xB85F2E);
        seen.blue += near(pixel, 0x3584E4);
      }
    }
    return seen;
  };
  app.x("xdotool mousemove --window " + window + " 845 149 click 1");
  Look seen;
  // Open: in any look, the themed one, the default white one or the default highlight.
  EXPECT_TRUE(waitFor([&] { return (seen = look()).accent > 500 || seen.light > 3000 || seen.blue > 500; },
                      std::chrono::seconds(10)))
      << "the list did not open";
  EXPECT_GT(seen.accent, 500) << "the chosen entry is not in the accent";
  EXPECT_LT(seen.light, 600) << "the list is drawn light";
  EXPECT_LT(seen.blue, 100) << "the chosen entry is in the default blue";
}

// --- An online match ---

// A player at the app's table, on a thread of its own: joins by code and answers every question at
// once, refusing the widow, putting back its first cards and playing its first legal card.
class ScriptedSeat {
 public:
  ScriptedSeat(std::uint16_t port, std::string code, std::string name)
      : thread_([this, port, code = std::move(code), name = std::move(name)] { run(port, code, name); }) {}
  ~ScriptedSeat() {
    stop_ = true;
    thread_.join();
  }
  ScriptedSeat(const ScriptedSeat&) = delete;
  ScriptedSeat& operator=(const ScriptedSeat&) = delete;

  int seatsAtTable() const { return seats_; }
  int cardsPlayed() const { return played_; }
  int roundsScored() const { return scored_; }
  std::string failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  void run(std::uint16_t port, const std::string& code, const std::string& name) {
    try {
      server::testing::WsClient client({"127.0.0.1", port});
      client.send(online::encodeClientMessage(online::JoinRoom{code, name}));
      while (!stop_ && client.isOpen()) {
        const std::optional<std::string> frame = client.receive(server::testing::Limit{200});
        if (!frame) continue;
        const online::ServerMessage message = online::decodeServerMessage(*frame);
        if (const auto* room = std::get_if<online::RoomState>(&message)) seats_ = static_cast<int>(room->seats.size());
        if (const auto* event = std::get_if<online::EventMessage>(&message)) {
          if (std::holds_alternative<online::CardPlayedEvent>(event->event)) ++played_;
          if (std::holds_alternative<online::RoundScoredEvent>(event->event)) ++scored_;
        }
        if (const auto* request = std::get_if<online::RequestMessage>(&message)) {
          client.send(online::encodeClientMessage(online::testing::legalAnswer(request->request)));
        }
      }
    } catch (const std::exception& error) {
      const std::lock_guard lock(mutex_);
      failure_ = error.what();
    }
  }

  std::atomic<bool> stop_ = false;
  std::atomic<int> seats_ = 0;
  std::atomic<int> played_ = 0;
  std::atomic<int> scored_ = 0;
  mutable std::mutex mutex_;
  std::string failure_;
  std::thread thread_;  // last: it starts once everything above is ready
};

// The app's player opens a table, two scripted players join it by its code, the player deals and plays
// by keyboard; the network between the app and the server goes down mid-round and comes back, and the
// match goes on where it was until the round is scored.
TEST_F(AppUiTest, AnOnlineMatchIsPlayedByKeyboardAndGoesOnWhereItWasAfterTheNetworkCameBack) {
  server::testing::ServerProcess server(TAMRIK_SERVER_PROGRAM, {});
  online::testing::TcpRelay network(server.port());
  writePreferences(R"({"set_confirm_quit": false, "set_tutorial_mode": false, "set_tap_to_clear": false,
                       "set_animation_speed": "instant", "set_language": "english"})");
  RunningApp app(home_, Launch{.environment = {"TAMRIK_SERVER_URL=ws://127.0.0.1:" + std::to_string(network.port())}});
  const std::string window = openMenuForKeys(app);
  ASSERT_FALSE(window.empty());

  // Play online, then from the name field past the four strength chips to "Open a table".
  run("xdotool mousemove --window " + window + " 640 " + std::to_string(menuEntryY(3, 1)) + " click 1");
  ASSERT_TRUE(waitFor([&] { return app.logged("multiplayer: form"); })) << app.log();
  usleep(600000);  // the page has slid in
  for (int tab = 0; tab < 5; ++tab) key("Tab");
  key("Return");
  ASSERT_TRUE(waitFor([&] { return app.logged("multiplayer: room "); })) << app.log();
  const std::string seated = linesWith(app.log(), "multiplayer: room ").front();
  const std::string code = seated.substr(seated.find("multiplayer: room ") + 18, 6);

  ScriptedSeat second(server.port(), code, "Bea");
  ScriptedSeat third(server.port(), code, "Cyd");
  ASSERT_TRUE(waitFor([&] { return second.seatsAtTable() == 3 && third.seatsAtTable() == 3; }))
      << second.failure() << third.failure() << server.log();
  usleep(600000);  // past the Deal button's tap cooldown
  key("Return");   // Deal has the focus in the host's room view
  ASSERT_TRUE(waitFor([&] { return app.logged("multiplayer: table"); })) << app.log();

  // The player's keys: three cards chosen in turn (a card played, or the put-back chosen), then Return
  // for a panel (the widow question, the put-back's OK, the round's summary).
  const auto playUntil = [&](const std::function<bool()>& done, std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      for (const char* name : {"Right", "space", "Right", "space", "Right", "space", "Return"}) {
        key(name);
        usleep(120000);
      }
    }
    return true;
  };
  ASSERT_TRUE(playUntil([&] { return second.cardsPlayed() >= 6; }, std::chrono::seconds(90)))
      << second.failure() << app.log();

  // The network goes: the table says so; it comes back, the client rejoins, the banner goes.
  network.cut();
  ASSERT_TRUE(waitFor([&] { return app.logged("reconnecting banner shown"); }, std::chrono::seconds(20))) << app.log();
  const int playedWhileAway = second.cardsPlayed();
  usleep(1500000);
  network.restore();
  ASSERT_TRUE(waitFor([&] { return app.logged("reconnecting banner hidden"); }, std::chrono::seconds(30))) << app.log();

  // The match goes on where it was: the player's next cards are taken, and the round is scored.
  ASSERT_TRUE(playUntil([&] { return second.roundsScored() >= 1; }, std::chrono::seconds(120)))
      << second.failure() << app.log() << server.log();
  EXPECT_GT(second.cardsPlayed(), playedWhileAway);
  EXPECT_EQ(second.failure(), "");
  EXPECT_EQ(third.failure(), "");
  // Nothing the server said was refused or dropped on the way.
  EXPECT_TRUE(linesWith(app.log(), "NetworkMatchDriver:").empty()) << app.log();
  EXPECT_TRUE(linesWith(app.log(), "GameClient: dropping").empty()) << app.log();
  EXPECT_TRUE(linesWith(app.log(), "Multiplayer: ").empty()) << app.log();
}
}  // namespace
}  // namespace tamrik
