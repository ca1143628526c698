#include "server/cluster/testing/cluster_processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "tools/loadtest/server_process.h"

// POSIX leaves this declaration to the program. posix_spawn gets it below so that HAProxy inherits
// this process's environment.
extern char** environ;

namespace tamrik::server::cluster::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must be called before anything else can change it.
std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// A file that cannot be opened gives an empty string, which the Haproxy constructor treats as a
// missing template.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether something accepts TCP connections on 127.0.0.1:port now.
bool accepts(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return connected;
}

// Whether a TCP port of 127.0.0.1 can be bound now.
bool bindable(std::uint16_t port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) return false;
  // Lets the bind succeed while old connections of a killed server linger in TIME_WAIT; without
  // it, a port just freed could look taken. A port with a live listener is still refused.
  const int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // Holds only for this moment: the probe is closed at once, and another program may bind the port
  // before the caller does.
  const bool bound = ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socket);
  return bound;
}

// The fields of one CSV line of HAProxy's "show stat" (its fields hold no commas).
std::vector<std::string> csvFields(const std::string& line) {
  // Empty fields between commas are kept, so positions match the header: "a,,b" gives three
  // fields. Nothing is added after a comma at the end: "a,b," gives two.
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

}  // namespace

std::optional<std::filesystem::path> findProgram(const std::string& name) {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  // Searched last, so a program found through PATH wins. With PATH unset, these two folders are
  // the whole search.
  path += ":/usr/sbin:/sbin";
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // Shells read an empty entry as the current folder; here it is skipped, as is the one before
    // the leading colon when PATH is unset.
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// ---- ServerInstance

ServerInstance::ServerInstance(std::string name, server::testing::ServerLaunch launch,
                               std::filesystem::path logFolder)
    : name_(std::move(name)), launch_(std::move(launch)), logFolder_(std::move(logFolder)) {}

// Works on a copy of launch_, so each start begins from the same settings. Call kill9 before
// restarting: while the old process listens, bindable fails and the port changes. HAProxy learns
// of a changed port only through setBackendPort.
std::uint16_t ServerInstance::start() {
  server::testing::ServerLaunch launch = launch_;
  // The same port keeps the load balancer's configuration right; after a kill -9 it is free at once
  // (the server's listener reuses the address), unless another program took it meanwhile.
  launch.port = port_ != 0 && bindable(port_) ? port_ : 0;
  // The counter gives each run its own log, such as "a-1.log" and then "a-2.log" for an instance
  // named "a".
  launch.logFile = logFolder_ / (name_ + "-" + std::to_string(++starts_) + ".log");
  process_ = std::make_unique<server::testing::ServerProcess>(std::move(launch));
  port_ = process_->port();
  return port_;
}

// Leaves port_ and starts_ as they are, so the next start can ask for the same port and opens a
// new log. Does nothing when no process is held.
void ServerInstance::kill9() {
  if (process_) process_->kill9();
  process_.reset();
}

// ---- Haproxy

std::string haproxyConfig(std::string_view configTemplate, std::uint16_t port, std::span<const Backend> backends,
                          const std::filesystem::path& adminSocket) {
  std::string servers;
  for (const Backend& backend : backends) {
    // `check` turns on HAProxy's health checks, which decide the status that backendUp reads.
    servers += "  server " + backend.name + " 127.0.0.1:" + std::to_string(backend.port) + " check\n";
  }
  std::string config(configTemplate);
  const auto fill = [&](std::string_view mark, const std::string& value) {
    // Replaces each occurrence. The search resumes after the inserted text, so a value that
    // contains the mark cannot keep the loop going.
    for (std::size_t at = config.find(mark); at != std::string::npos; at = config.find(mark, at + value.size())) {
      config.replace(at, mark.size(), value);
    }
  };
  fill("@PORT@", std::to_string(port));
  fill("@ADMIN_SOCKET@", adminSocket.string());
  fill("@SERVERS@", servers);
  return config;
}

// `folder` must already exist; it receives the configuration, the log and the admin socket.
Haproxy::Haproxy(std::filesystem::path program, const std::filesystem::path& configTemplate,
                 std::filesystem::path folder, std::vector<Backend> backends)
    : folder_(std::move(folder)) {
  const std::string templateText = contents(configTemplate);
  if (templateText.empty()) throw std::runtime_error("no HAProxy configuration template at " + configTemplate.string());
  const std::filesystem::path config = folder_ / "haproxy.cfg";
  const std::filesystem::path logFile = folder_ / "haproxy.log";
  // A port picked free may be taken before HAProxy binds it: then HAProxy exits, and another is tried.
  constexpr int kTries = 5;
  for (int attempt = 0; attempt < kTries && pid_ < 0; ++attempt) {
    port_ = loadtest::freeLoopbackPort();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // HAProxy reads it.
    std::ofstream(config) << haproxyConfig(templateText, port_, backends, folder_ / "admin.sock");
    // -db keeps HAProxy in the foreground. Otherwise the spawned process would exit after forking,
    // and the pid watched here would not be the one that serves.
    std::vector<std::string> arguments{program.string(), "-f", config.string(), "-db"};
    std::vector<char*> argv;
    // These pointers go into the strings of `arguments`, which must stay unchanged until the
    // spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Appends, so the log in a final error covers the failed attempts too. Standard error is then
    // pointed at the same file, which is why this comes first.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, so systemError would not fit
    // here.
    if (error != 0) throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(error));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    for (;;) {
      // Comes before the connection test: if another program took the port, HAProxy exits, and
      // that program's listener could pass for it.
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it could not start: try again
      if (accepts(port_)) {
        pid_ = pid;
        break;
      }
      // The child is killed and reaped here because a throwing constructor never runs the
      // destructor, and pid_ is not yet set.
      if (Clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        throw std::runtime_error("haproxy did not accept connections within 10 s: " + log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (pid_ < 0) throw std::runtime_error("haproxy did not start: " + log());
}

Haproxy::~Haproxy() { stop(); }

void Haproxy::stop() {
  // This guard matters: kill with 0 or -1 would signal a process group or nearly all of the user's
  // processes. It also lets stop be called repeatedly, as pid_ is reset before the wait.
  if (pid_ <= 0) return;
  const pid_t pid = std::exchange(pid_, -1);
  ::kill(pid, SIGTERM);
  int status = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  // Waits up to 2 s for an orderly exit, then forces it. Either way waitpid reaps the child,
  // leaving no zombie.
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string Haproxy::log() const { return contents(folder_ / "haproxy.log"); }

std::string Haproxy::adminCommand(const std::string& command) {
  const std::string path = (folder_ / "admin.sock").string();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, which the copy below includes; a path exactly as
  // long as sun_path is thus too long.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("haproxy's socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) throw systemError("socket");
  // The runtime API answers one command and closes; a stuck HAProxy must not hang the test.
  timeval limit{.tv_sec = 5, .tv_usec = 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // Built before the close, which could overwrite errno.
    const std::runtime_error error = systemError("connecting to haproxy's socket");
    ::close(socket);
    throw error;
  }
  const std::string line = command + "\n";
  std::string answer;
  // A failed write or a timeout does not throw; the answer is then empty or cut short.
  // setBackendPort throws on an empty answer, and backendUp returns false.
  if (::write(socket, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(socket, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(socket);
  return answer;
}

// Changes only the running HAProxy, not haproxy.cfg. The template must name its backend section
// "instances", here and for backendUp.
void Haproxy::setBackendPort(const std::string& name, std::uint16_t port) {
  const std::string answer =
      adminCommand("set server instances/" + name + " addr 127.0.0.1 port " + std::to_string(port));
  // HAProxy answers a change it made with a line that says what changed, and a refusal otherwise.
  if (answer.find("changed") == std::string::npos && answer.find("no need to change") == std::string::npos) {
    throw std::runtime_error("haproxy refused the new port of " + name + ": " + answer);
  }
}

bool Haproxy::backendUp(const std::string& name) {
  std::stringstream answer(adminCommand("show stat"));
  std::string line;
  std::getline(answer, line);
  // The header starts with "# ", which would otherwise become part of the first column's name.
  const std::vector<std::string> header = csvFields(line.starts_with("# ") ? line.substr(2) : line);
  std::size_t status = 0;
  while (status < header.size() && header[status] != "status") ++status;
  while (std::getline(answer, line)) {
    const std::vector<std::string> fields = csvFields(line);
    // The status column lies after the proxy and server names, so the size check covers fields 0
    // and 1 too. A prefix is compared because HAProxy also reports states such as "UP 1/3".
    if (fields.size() > status && fields[0] == "instances" && fields[1] == name) return fields[status].starts_with("UP");
  }
  return false;
}

}  // namespace tamrik::server::cluster::testing
