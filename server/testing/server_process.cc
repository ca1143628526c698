#include "online/client/testing/server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace tamrik::online::testing {
namespace {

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
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ServerProcess::ServerProcess(std::filesystem::path program, std::vector<std::string> extraArguments,
                             std::uint16_t port, std::chrono::milliseconds limit) {
  char folder[] = "/tmp/tamrik-server-XXXXXX";
  if (::mkdtemp(folder) == nullptr) throw std::runtime_error("no folder for the server's log");
  logFile_ = std::filesystem::path(folder) / "server.log";
  std::vector<std::string> arguments{program.string(), "--listen", "127.0.0.1:" + std::to_string(port)};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
  }
  // The server logs "listening on HOST port N" once it takes connections.
  static const std::regex kListening("listening on 127\\.0\\.0\\.1 port ([0-9]+)");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::smatch found;
  std::string text;
  while (!std::regex_search(text = contents(logFile_), found, kListening)) {
    int status = 0;
    if (std::chrono::steady_clock::now() >= deadline || ::waitpid(pid_, &status, WNOHANG) == pid_) {
      stop();
      throw std::runtime_error("the server did not start listening: " + text);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  port_ = static_cast<std::uint16_t>(std::stoi(found[1].str()));
}

ServerProcess::~ServerProcess() {
  stop();
  std::error_code ignored;
  std::filesystem::remove_all(logFile_.parent_path(), ignored);
}

std::string ServerProcess::url(bool secure) const {
  return std::string(secure ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port_);
}

std::string ServerProcess::log() const { return contents(logFile_); }

bool ServerProcess::stop() {
  if (pid_ <= 0) return false;
  const pid_t pid = std::exchange(pid_, -1);
  ::kill(pid, SIGTERM);
  int status = 0;
  if (!reaped(pid, std::chrono::seconds(2), status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tamrik::online::testing
