// A tamrik-server of a test's own: started as a child process on a port of 127.0.0.1 the kernel picks
// (or a given one), its log kept in a file for the test to read, stopped (or killed) by the destructor.
// For tests of clients and of several servers against the real program.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tamrik::server::testing {

// How a server is started: `wrapper... program --listen 127.0.0.1:PORT arguments...`.
struct ServerLaunch {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  std::uint16_t port = 0;  // 0: the kernel's pick
  // A command the server runs under, found on the PATH, e.g. {"taskset", "-c", "0-1"}; empty: none.
  std::vector<std::string> wrapper;
  // Where its standard output and error go (truncated first); empty: a temporary file removed with it.
  std::filesystem::path logFile;
  std::chrono::milliseconds startLimit{10000};
};

class ServerProcess {
 public:
  // Starts the server and waits, at most `launch.startLimit`, until it says where it listens. Throws
  // std::runtime_error when it does not.
  explicit ServerProcess(ServerLaunch launch);
  ServerProcess(std::filesystem::path program, std::vector<std::string> extraArguments, std::uint16_t port = 0,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t port() const { return port_; }
  // "ws://127.0.0.1:PORT" (or wss:// with `secure`).
  std::string url(bool secure = false) const;
  // Everything it has written so far, standard output and error together.
  std::string log() const;

  // SIGTERM, then at most two seconds until it has exited (killed after that). True when it exited 0.
  bool stop();
  // SIGKILL, as a crash of the machine would end it, and waits for it to be gone.
  void kill9();

 private:
  std::filesystem::path logFile_;
  std::filesystem::path ownFolder_;  // the temporary folder of the log, when no log file was given
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tamrik::server::testing
