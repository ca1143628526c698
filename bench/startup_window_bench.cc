// Start-up of the program as a player sees it. Launches the tamrik binary several times, each run with
// a fresh home (no saved match, settings or caches), and times fork to the moment its "tamrik" top-level
// X window is viewable; one second later it reads the process's resident memory, then ends it with
// SIGTERM. Reports the median, minimum and maximum time to the window and the median resident memory.
//
// A plain program that watches the X display, so it needs one: xvfb-run serves.
//   startup_window_bench [--program PATH] [--runs N]
// The program defaults to the bundle beside this binary (../bundle/bin/tamrik). Exits 2 without a
// display or on bad arguments, 1 when the program fails to show its window within 10 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tamrik::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr char kWindowName[] = "tamrik";
constexpr auto kShowLimit = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(1);     // from the window shown to the memory reading
constexpr auto kEndLimit = std::chrono::seconds(5);   // from SIGTERM to the process gone
constexpr int kPollMillis = 1;

// Ends the bench where no run's files are left to clean up.
[[noreturn]] void fail(int status, const std::string& message) {
  std::fprintf(stderr, "startup_window_bench: %s\n", message.c_str());
  std::exit(status);
}

// Windows vanish between an event and a request about them; such errors only mean "gone".
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A temporary folder that stands for the player's home and XDG folders during one run; removed with it.
class FreshHome {
 public:
  FreshHome() {
    std::string pattern = (fs::temp_directory_path() / "tamrik-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fail(1, "cannot create a temporary folder: " + std::string(std::strerror(errno)));
    root_ = pattern;
    for (const char* folder : {"data", "state", "config", "cache"}) fs::create_directories(root_ / folder);
  }
  ~FreshHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

  const fs::path& root() const { return root_; }
  fs::path log() const { return root_ / "output.log"; }

 private:
  fs::path root_;
};

// The caller's environment with the home folders moved into `home`, and no accessibility bridge (it
// wants a session bus that a virtual display usually lacks).
std::vector<std::string> environmentFor(const FreshHome& home) {
  const std::vector<std::pair<std::string, std::string>> replaced = {
      {"HOME", home.root().string()},
      {"XDG_DATA_HOME", (home.root() / "data").string()},
      {"XDG_STATE_HOME", (home.root() / "state").string()},
      {"XDG_CONFIG_HOME", (home.root() / "config").string()},
      {"XDG_CACHE_HOME", (home.root() / "cache").string()},
      {"NO_AT_BRIDGE", "1"},
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const bool replacedHere = std::any_of(replaced.begin(), replaced.end(), [&](const auto& pair) {
      return text.size() > pair.first.size() && text.substr(0, pair.first.size()) == pair.first &&
             text[pair.first.size()] == '=';
    });
    if (!replacedHere) entries.emplace_back(text);
  }
  for (const auto& [name, value] : replaced) entries.push_back(name + "=" + value);
  return entries;
}

// Starts `program` with `environment`, its output going to `log`; -1 when it cannot. Everything the child needs is
// prepared here, so between fork and exec it only calls async-signal-safe functions.
pid_t launch(const std::string& program, const std::vector<std::string>& environment, const fs::path& log) {
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = output >= 0 && input >= 0 ? fork() : -1;
  if (pid == 0) {
    // The program goes when this bench goes, so an interrupted run leaves nothing behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  if (output >= 0) close(output);
  if (input >= 0) close(input);
  return pid;
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ended by signal ") + strsignal(WTERMSIG(status));
  return "stopped";
}

// Waits up to `limit` for the process to end; its wait status when it did.
std::optional<int> waitFor(pid_t pid, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0) return std::nullopt;
    if (Clock::now() > deadline) return std::nullopt;
    usleep(2000);
  }
}

// Ends the program with SIGTERM, killing it when it is still there after five seconds.
void endProgram(pid_t pid) {
  kill(pid, SIGTERM);
  const std::optional<int> status = waitFor(pid, kEndLimit);
  if (!status) {
    std::fprintf(stderr, "startup_window_bench: pid %d did not end within 5 s of SIGTERM; killed\n", pid);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  } else if (!(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
    std::fprintf(stderr, "startup_window_bench: after SIGTERM pid %d %s\n", pid, describeStatus(*status).c_str());
  }
}

// The program's output of a failed run, for the report.
void printLog(const fs::path& log) {
  std::ifstream file(log);
  std::stringstream text;
  text << file.rdbuf();
  if (!text.str().empty()) std::fprintf(stderr, "--- program output ---\n%s--- end ---\n", text.str().c_str());
}

// VmRSS of the process in MB, when it is still running.
std::optional<double> residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return std::nullopt;
}

// Watches the display's top-level windows for the launched program's window. Every window created on
// the root after `reset()` is a candidate; its name and pid are read when created or changed, and its
// map state whenever anything happens on the display (or every millisecond), which also covers window
// managers that put the window in a frame.
class WindowWatcher {
 public:
  explicit WindowWatcher(Display* display)
      : display_(display),
        root_(DefaultRootWindow(display)),
        netWmName_(XInternAtom(display, "_NET_WM_NAME", False)),
        netWmPid_(XInternAtom(display, "_NET_WM_PID", False)),
        utf8String_(XInternAtom(display, "UTF8_STRING", False)) {
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
  }

  // Forgets the candidates and the events so far; the next launch starts here.
  void reset() {
    candidates_.clear();
    XSync(display_, True);
  }

  enum class Outcome { shown, exited, timedOut };

  // Waits until a window named "tamrik" of `pid` is viewable, the process ends, or `deadline` passes.
  Outcome waitForWindow(pid_t pid, Clock::time_point deadline, int* exitStatus) {
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    for (;;) {
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handle(event);
      }
      if (shown(pid)) return Outcome::shown;
      if (waitpid(pid, exitStatus, WNOHANG) == pid) return Outcome::exited;
      if (Clock::now() > deadline) return Outcome::timedOut;
      poll(&connection, 1, kPollMillis);
    }
  }

 private:
  struct Candidate {
    Window window;
    bool stale = true;  // its properties changed since they were read
    bool named = false;
    long pid = 0;       // 0: none set
  };

  void handle(const XEvent& event) {
    if (event.type == CreateNotify && event.xcreatewindow.parent == root_) {
      // Selected before anything is read, so no later change of the window goes unseen.
      XSelectInput(display_, event.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
      candidates_.push_back({event.xcreatewindow.window});
    } else if (event.type == DestroyNotify) {
      std::erase_if(candidates_, [&](const Candidate& c) { return c.window == event.xdestroywindow.window; });
    } else if (event.type == PropertyNotify) {
      for (Candidate& candidate : candidates_) {
        if (candidate.window == event.xproperty.window) candidate.stale = true;
      }
    }
  }

  bool isNamed(Window window) {
    if (std::optional<std::string> name = textProperty(window, netWmName_, utf8String_); name && *name == kWindowName) {
      return true;
    }
    return textProperty(window, XA_WM_NAME, AnyPropertyType) == kWindowName;
  }

  std::optional<std::string> textProperty(Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, property, 0, 256, False, type, &actualType, &format, &count, &remaining,
                           &data) != Success) {
      return std::nullopt;
    }
    std::optional<std::string> text;
    if (data && format == 8) text = std::string(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
  }

  long pidOf(Window window) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, netWmPid_, 0, 1, False, XA_CARDINAL, &actualType, &format, &count,
                           &remaining, &data) != Success) {
      return 0;
    }
    // Xlib hands 32-bit properties back as longs.
    const long pid = data && format == 32 && count == 1 ? *reinterpret_cast<long*>(data) : 0;
    if (data) XFree(data);
    return pid;
  }

  bool shown(pid_t pid) {
    int namedWithoutPid = 0;
    for (Candidate& candidate : candidates_) {
      if (candidate.stale) {
        candidate.stale = false;
        candidate.named = isNamed(candidate.window);
        candidate.pid = pidOf(candidate.window);
      }
      if (candidate.named && candidate.pid == 0) ++namedWithoutPid;
    }
    for (const Candidate& candidate : candidates_) {
      if (!candidate.named) continue;
      // A window without a pid counts only when it is the one new window of that name.
      if (candidate.pid != pid && !(candidate.pid == 0 && namedWithoutPid == 1)) continue;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, candidate.window, &attributes) && attributes.map_state == IsViewable) {
        return true;
      }
    }
    return false;
  }

  Display* const display_;
  const Window root_;
  const Atom netWmName_;
  const Atom netWmPid_;
  const Atom utf8String_;
  std::vector<Candidate> candidates_;
};

struct Run {
  double showMillis = 0;
  double residentMegabytes = 0;
};

void complain(const std::string& message) { std::fprintf(stderr, "startup_window_bench: %s\n", message.c_str()); }

// One launch: the time to the window shown and the memory a second later; nothing when the program
// did not show its window (said on stderr, with the program's output).
std::optional<Run> measureRun(WindowWatcher& watcher, const std::string& program) {
  const FreshHome home;
  const std::vector<std::string> environment = environmentFor(home);
  watcher.reset();
  const Clock::time_point start = Clock::now();
  const pid_t pid = launch(program, environment, home.log());
  if (pid < 0) {
    complain("cannot start " + program + ": " + std::strerror(errno));
    return std::nullopt;
  }
  int exitStatus = 0;
  const WindowWatcher::Outcome outcome = watcher.waitForWindow(pid, start + kShowLimit, &exitStatus);
  const Clock::time_point shownAt = Clock::now();
  if (outcome == WindowWatcher::Outcome::exited) {
    complain(program + " " + describeStatus(exitStatus) + " before showing its window");
    printLog(home.log());
    return std::nullopt;
  }
  if (outcome == WindowWatcher::Outcome::timedOut) {
    endProgram(pid);
    complain(program + " showed no window named \"tamrik\" within 10 s");
    printLog(home.log());
    return std::nullopt;
  }
  std::this_thread::sleep_until(shownAt + kSettle);
  const std::optional<double> resident = residentMegabytes(pid);
  endProgram(pid);
  if (!resident) {
    complain(program + " ended within a second of showing its window");
    printLog(home.log());
    return std::nullopt;
  }
  return Run{std::chrono::duration<double, std::milli>(shownAt - start).count(), *resident};
}

struct Spread {
  double median = 0;
  double min = 0;
  double max = 0;
};

Spread spreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

struct Options {
  std::string program;
  int runs = 10;
};

// The bundle's program beside this binary: <build>/bench/../bundle/bin/tamrik.
std::string defaultProgram() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) fail(1, "cannot find this program's folder");
  return (self.parent_path() / ".." / "bundle" / "bin" / "tamrik").lexically_normal().string();
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--program" && value) {
      options.program = value;
    } else if (arg == "--runs" && value && std::atoi(value) > 0) {
      options.runs = std::atoi(value);
    } else {
      fail(2, "usage: startup_window_bench [--program PATH] [--runs N]");
    }
  }
  if (options.program.empty()) options.program = defaultProgram();
  return options;
}

int run(int argc, char** argv) {
  const Options options = parse(argc, argv);
  Display* display = XOpenDisplay(nullptr);
  if (!display) fail(2, "no display (set DISPLAY or run it under xvfb-run)");
  if (access(options.program.c_str(), X_OK) != 0) fail(1, "cannot run " + options.program);
  XSetErrorHandler(ignoreXError);
  WindowWatcher watcher(display);

  std::printf("startup_window_bench: %s, %d runs on display %s, fresh home each run\n", options.program.c_str(),
              options.runs, DisplayString(display));
  std::fflush(stdout);  // before any complaint on stderr
  std::vector<Run> runs;
  for (int i = 0; i < options.runs; ++i) {
    const std::optional<Run> run = measureRun(watcher, options.program);
    if (!run) return 1;
    runs.push_back(*run);
  }
  XCloseDisplay(display);

  std::vector<double> showMillis;
  std::vector<double> residentMegabytes;
  for (const Run& run : runs) {
    showMillis.push_back(run.showMillis);
    residentMegabytes.push_back(run.residentMegabytes);
  }
  const Spread show = spreadOf(showMillis);
  std::printf("  time to window shown:       median %7.1f ms   min %7.1f ms   max %7.1f ms\n", show.median, show.min,
              show.max);
  std::printf("  resident memory 1 s later:  median %7.1f MB\n", spreadOf(residentMegabytes).median);
  std::printf("  runs (ms/MB):");
  for (const Run& run : runs) std::printf(" %.1f/%.1f", run.showMillis, run.residentMegabytes);
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace tamrik::bench

int main(int argc, char** argv) { return tamrik::bench::run(argc, argv); }
