/*
 * Runs redis-server as a forked child that is reached through a Unix socket in a temporary folder.
 * The constructor makes the folder and calls start(), which forks, executes the program and then
 * polls it over hiredis until PING is answered. stop(), kill() and a start that times out all end
 * in reap(), which signals the child and collects it. pid_ ties these together: it is positive
 * from the fork until the child has been collected, and running() reads nothing else.
 */
#include "server/cluster/testing/redis_server.h"

#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace tamrik::server::cluster::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartLimit = 5s;
constexpr auto kStopLimit = 5s;

std::string newFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the X's inside this string, so the same
  // string is then the folder's real path.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tamrik-redis-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for redis-server");
  return pattern;
}

// Gives at most the last 2000 bytes: of a log of 5000, those from offset 3000 on. A log that was
// never made gives an empty string, so an error message can be built in any case.
std::string logTail(const std::string& folder) {
  std::ifstream file(folder + "/redis.log");
  std::stringstream text;
  text << file.rdbuf();
  const std::string all = text.str();
  constexpr std::size_t kTail = 2000;
  return all.size() > kTail ? all.substr(all.size() - kTail) : all;
}

struct ContextFree {
  void operator()(redisContext* context) const { redisFree(context); }
};
struct ReplyFree {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

// Passes each argument with its length, so a password with spaces or zero bytes arrives as one
// argument. The pointers refer to the caller's strings, which outlive the call. The reply is null
// when the connection failed.
Reply run(redisContext* context, const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.data());
    lengths.push_back(argument.size());
  }
  return Reply(static_cast<redisReply*>(
      redisCommandArgv(context, static_cast<int>(arguments.size()), pointers.data(), lengths.data())));
}

// Whether the server at `socket` answers PING (after AUTH when a password is set): it has loaded its
// data and takes commands.
bool answers(const std::string& socket, const std::string& password) {
  const std::unique_ptr<redisContext, ContextFree> context(redisConnectUnixWithTimeout(socket.c_str(), {1, 0}));
  // hiredis reports a failed connection in two ways: no context at all, or a context with err set,
  // as when the socket does not exist yet.
  if (!context || context->err != 0) return false;
  if (!password.empty()) {
    const Reply auth = run(context.get(), {"AUTH", password});
    if (!auth || auth->type == REDIS_REPLY_ERROR) return false;
  }
  const Reply pong = run(context.get(), {"PING"});
  // A Redis still reading its append-only file answers PING with an error reply, so a reply alone
  // is not enough; it must be the status PONG.
  return pong && pong->type == REDIS_REPLY_STATUS && std::string_view(pong->str, pong->len) == "PONG";
}

}  // namespace

bool RedisServer::available() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // An empty entry in PATH is passed over here and does not stand for the current folder.
    if (!folder.empty() && access((folder + "/redis-server").c_str(), X_OK) == 0) return true;
  }
  return false;
}

RedisServer::RedisServer(std::string password)
    : password_(std::move(password)), folder_(newFolder()), socket_(folder_ + "/redis.sock") {
  // A constructor that throws gets no destructor call, so the folder has to be removed here. The
  // log's end is already in the exception's text by then.
  try {
    start();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

RedisServer::~RedisServer() {
  // The data goes with the folder, so there is no need to wait for an orderly end, but the child
  // must be gone before its files are removed.
  if (running()) kill();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

RedisAddress RedisServer::address() const {
  RedisAddress address;
  address.socketPath = socket_;
  address.password = password_;
  return address;
}

std::string RedisServer::url() const { return "unix://" + socket_; }

void RedisServer::start() {
  if (running()) throw std::logic_error("redis-server is running already");
  // Port 0 turns TCP off, and the empty --save turns snapshots off, which leaves the append-only
  // file as the data's one store. Without daemonizing, the forked pid stays that of the server, as
  // signals and waitpid need.
  std::vector<std::string> arguments = {"redis-server",   "--port",         "0",          "--unixsocket", socket_,
                                        "--unixsocketperm", "700",          "--dir",      folder_,        "--appendonly",
                                        "yes",              "--appendfsync", "everysec", "--save",       "",
                                        "--logfile",        folder_ + "/redis.log", "--daemonize", "no"};
  if (!password_.empty()) {
    arguments.push_back("--requirepass");
    arguments.push_back(password_);
  }
  // Everything the child needs is made before the fork: a threaded parent's child may only exec.
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change from here to the
  // exec. execvp needs the null at the end.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork for redis-server");
  if (pid == 0) {
    // The server goes with the test that started it, also when that test crashes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent died between the fork and prctl, no death signal would ever come; a changed
    // parent pid shows that case. Linux ties the signal to the thread that forked, so start()
    // belongs on a thread that outlives the server.
    if (getppid() != parent) _exit(1);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
    execvp("redis-server", argv.data());
    // Reached only when the exec failed. _exit leaves the buffers and exit handlers copied from
    // the parent alone, and the parent's waitpid then sees an early end.
    _exit(127);
  }
  pid_ = pid;
  waitUntilAnswering();
}

void RedisServer::waitUntilAnswering() {
  const auto deadline = Clock::now() + kStartLimit;
  while (!answers(socket_, password_)) {
    int status = 0;
    // With WNOHANG the result is 0 while the child runs. Its pid means that it has ended and is
    // now collected, so pid_ is cleared before a later signal could hit another process given that
    // number.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("redis-server ended at its start: " + logTail(folder_));
    }
    if (Clock::now() > deadline) {
      reap(SIGKILL);
      throw std::runtime_error("redis-server did not answer within 5 s: " + logTail(folder_));
    }
    std::this_thread::sleep_for(10ms);
  }
}

void RedisServer::stop() { reap(SIGTERM); }

void RedisServer::kill() { reap(SIGKILL); }

void RedisServer::pause() {
  // A paused server still counts as running, so stop() and kill() work on it without a resume()
  // first.
  if (running()) ::kill(pid_, SIGSTOP);
}

void RedisServer::resume() {
  if (running()) ::kill(pid_, SIGCONT);
}

void RedisServer::reap(int signal) {
  // Makes a second stop() or kill() do nothing.
  if (!running()) return;
  ::kill(pid_, signal);
  ::kill(pid_, SIGCONT);  // a paused server takes its SIGTERM only once it runs
  const auto deadline = Clock::now() + kStopLimit;
  while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
    if (Clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      // SIGKILL cannot be caught or ignored, so this wait may block without a limit of its own.
      waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  pid_ = -1;
}

}  // namespace tamrik::server::cluster::testing
