/*
 * Runs a server as a child process, reads its memory from /proc and ends it, with helpers that
 * prepare the port, file limit and cores around it. The constructor records the child's pid;
 * running() polls the child without blocking and keeps its wait status in status_. stop() and the
 * destructor ask running() before they send a signal, because the kernel may give the pid of a
 * reaped child to another process.
 */
#include "tools/loadtest/server_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace tamrik::loadtest {
namespace {

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

std::string describeStatus(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "stopped";
}

}  // namespace

std::uint16_t freeLoopbackPort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) throw systemError("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  const bool ok = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // close() may overwrite errno, so the error of bind or getsockname is carried across it for
  // systemError to read.
  const int error = errno;
  ::close(socket);
  errno = error;
  if (!ok) throw systemError("binding a port on 127.0.0.1");
  return ntohs(address.sin_port);
}

std::optional<std::int64_t> residentKibFromStatus(std::string_view statusText) {
  constexpr std::string_view kKey = "VmRSS:";
  std::size_t start = 0;
  while (start < statusText.size()) {
    std::size_t end = statusText.find('\n', start);
    // A last line without a newline ends at the text's end; start then moves past the size and the
    // loop stops.
    if (end == std::string_view::npos) end = statusText.size();
    std::string_view line = statusText.substr(start, end - start);
    if (line.starts_with(kKey)) {
      line.remove_prefix(kKey.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      // from_chars accepts no leading blanks, hence the stripping above, and stops at the first
      // non-digit: "VmRSS:   5120 kB" gives 5120.
      std::int64_t kib = 0;
      const auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
      if (error != std::errc{} || rest == line.data()) return std::nullopt;
      return kib;
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::int64_t> residentKib(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  if (!file) return std::nullopt;
  // Files under /proc report a size of zero, so the text is read to its end rather than by size.
  std::stringstream text;
  text << file.rdbuf();
  return residentKibFromStatus(text.str());
}

void raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void keepOffFirstCores(int count) {
  cpu_set_t allowed;
  // Pid 0 means the calling thread: threads already running keep their cores, and those created
  // later inherit the new set.
  if (count <= 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  cpu_set_t rest = allowed;
  for (int core = 0; core < count && core < CPU_SETSIZE; ++core) CPU_CLR(core, &rest);
  // With cores 0 to 3 allowed, a count of 2 leaves 2 and 3; a count of 4 leaves none, and the
  // affinity stays as it was.
  if (CPU_COUNT(&rest) > 0) ::sched_setaffinity(0, sizeof rest, &rest);
}

SpawnedServer::SpawnedServer(const std::string& path, std::uint16_t port, const std::vector<std::string>& extraArgs,
                             int pinCores, const std::optional<std::string>& logPath) {
  std::vector<std::string> args;
  // Three cores give "0-2". taskset replaces itself with the command it is given, so pid_ and the
  // signals sent to it still mean the server.
  if (pinCores > 0) args = {"taskset", "-c", pinCores == 1 ? "0" : "0-" + std::to_string(pinCores - 1)};
  args.insert(args.end(), {path, "--listen", "127.0.0.1:" + std::to_string(port)});
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn has
  // returned.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string output = logPath.value_or("/dev/null");
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // The actions run in the order added: stdout must be open on the log before stderr is made a
  // duplicate of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // taskset is found on the PATH; the server is started by the path given, as given.
  const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn call returns its error number instead of setting errno, so systemError does not fit
  // here. Under taskset a wrong server path does not show here but as an early exit, since taskset
  // itself did start.
  if (error != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(error));
  }
}

SpawnedServer::~SpawnedServer() {
  // running() reaps a child that has ended on its own; otherwise the wait after SIGKILL does, so
  // no zombie is left.
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool SpawnedServer::running() {
  if (status_) return false;
  int status = 0;
  // WNOHANG yields 0 while the child runs and its pid once it has ended. A child can be waited for
  // only once, so the status is kept for later calls.
  if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

SpawnedServer::Exit SpawnedServer::stop() {
  // An early end is not clean even with status 0: the text is then "exit 0 before it was stopped".
  if (!running()) return {describeStatus(*status_) + " before it was stopped", false};
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Keeping the status makes running() false from here on, so the destructor does not signal
    // this pid again.
    status_ = status;
    return {"did not stop within 2 s (killed)", false};
  }
  // A server that dies of SIGTERM instead of handling it and exiting with 0 reports "signal 15"
  // and is not clean.
  return {describeStatus(*status_), WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0};
}

}  // namespace tamrik::loadtest
