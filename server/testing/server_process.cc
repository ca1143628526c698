/*
 * Runs the real server as a child process and learns of it through its log. The constructor spawns
 * the program with its output sent to a file, then rereads that file until the listening line
 * gives the port, which is how a requested port 0 becomes a number for url(). pid_ is the state
 * the members share: above 0 while there is a child to end, -1 otherwise. Whoever ends the child
 * clears it first, so an explicit stop() or kill9() leaves the destructor only the log's temporary
 * folder.
 */
#include "server/testing/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace tamrik::server::testing {
namespace {

// The port of the server's "listening on 127.0.0.1 port N" line, once its log has one.
std::optional<std::uint16_t> listeningPort(std::string_view log) {
  // Must match the server's log word for word, or a running server is never seen to listen.
  constexpr std::string_view kLine = "listening on 127.0.0.1 port ";
  const std::size_t at = log.find(kLine);
  if (at == std::string_view::npos) return std::nullopt;
  std::uint32_t port = 0;
  std::size_t digits = 0;
  for (std::size_t i = at + kLine.size(); i < log.size() && std::isdigit(static_cast<unsigned char>(log[i])); ++i) {
    port = port * 10 + static_cast<std::uint32_t>(log[i] - '0');
    // Giving up at a sixth digit also keeps the sum from overflowing.
    if (++digits > 5) return std::nullopt;
  }
  // A line still being written has no end yet.
  if (digits == 0 || at + kLine.size() + digits >= log.size() || port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(port);
}



// A file that does not exist yet reads as empty text, so the constructor just polls again.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for `pid` to exit, at most `limit`; true when it did.
bool reaped(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // waitpid gives 0 while the child still runs. Asking before the deadline check gives even a
    // zero limit one try.
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ServerProcess::ServerProcess(ServerLaunch launch) : logFile_(std::move(launch.logFile)) {
  if (logFile_.empty()) {
    char folder[] = "/tmp/tamrik-server-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no folder for the server's log");
    ownFolder_ = folder;
    logFile_ = ownFolder_ / "server.log";
  }
  std::vector<std::string> arguments = launch.wrapper;
  arguments.insert(arguments.end(),
                   {launch.program.string(), "--listen", "127.0.0.1:" + std::to_string(launch.port)});
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<char*> argv;
  // These pointers reach into the strings of arguments, which must not change until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Truncating matters: an old listening line in a reused file would be taken for this server's
  // port.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // A wrapper is found on the PATH; the server alone is started by the path given, as given.
  const int error = launch.wrapper.empty() ? posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ)
                                           : posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error instead of setting errno, and leaves pid_ unspecified when it
  // fails.
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + arguments.front() + ": " + std::strerror(error));
  }
  const auto deadline = std::chrono::steady_clock::now() + launch.startLimit;
  std::string text;
  std::optional<std::uint16_t> port;
  while (!(port = listeningPort(text = contents(logFile_)))) {
    int status = 0;
    const bool exited = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (exited || std::chrono::steady_clock::now() >= deadline) {
      if (exited) pid_ = -1;  // reaped already: nothing to stop
      // No destructor runs for an object whose constructor throws, so the child has to be ended
      // here.
      stop();
      throw std::runtime_error("the server did not start listening: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  port_ = *port;
}

ServerProcess::ServerProcess(std::filesystem::path program, std::vector<std::string> extraArguments,
                             std::uint16_t port, std::chrono::milliseconds limit)
    : ServerProcess(ServerLaunch{.program = std::move(program),
                                 .arguments = std::move(extraArguments),
                                 .port = port,
                                 .wrapper = {},
                                 .logFile = {},
                                 .startLimit = limit}) {}

ServerProcess::~ServerProcess() {
  stop();
  if (!ownFolder_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(ownFolder_, ignored);
  }
}

std::string ServerProcess::url(bool secure) const {
  return std::string(secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_);
}

std::string ServerProcess::log() const { return contents(logFile_); }

bool ServerProcess::stop() {
  if (pid_ <= 0) return false;
  // Cleared before the signal, so a second call returns at once and cannot hit a process that got
  // the same number later.
  const pid_t pid = std::exchange(pid_, -1);
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!reaped(pid, std::chrono::seconds(2), status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
  }
  // A child ended by a signal has no exit status, so WIFEXITED must come first.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// SIGKILL cannot be caught, so the wait needs no limit; log() and url() keep working afterwards.
void ServerProcess::kill9() {
  if (pid_ <= 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace tamrik::server::testing
