// A tamrik-server of a test's own: started as a child process on a port of 127.0.0.1 the kernel picks,
// its log kept in a file for the test to read, stopped (or killed) by the destructor. For tests of
// clients against the real server.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tamrik::online::testing {

class ServerProcess {
 public:
  // Starts `program --listen 127.0.0.1:PORT extraArguments...` (PORT 0: the kernel's pick) and waits,
  // at most `limit`, until it says where it listens. Throws std::runtime_error when it does not.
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

 private:
  std::filesystem::path logFile_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tamrik::online::testing
