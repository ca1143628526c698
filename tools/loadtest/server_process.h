// The server process a load run measures: starting a tamrik-server on this machine, reading its
// resident memory, stopping it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace tamrik::loadtest {

// A TCP port on 127.0.0.1 that was free a moment ago: the kernel's pick for port 0, released again.
std::uint16_t freeLoopbackPort();

// The VmRSS line of a /proc/<pid>/status text, in KiB; absent when the text has none.
std::optional<std::int64_t> residentKibFromStatus(std::string_view statusText);
// The resident memory of a running process, in KiB; absent when it cannot be read.
std::optional<std::int64_t> residentKib(pid_t pid);

// Raises the soft limit of open files to the hard limit: each connection holds one.
void raiseOpenFileLimit();

// Moves this process off the cores 0 .. count-1, where a pinned server runs, when the machine has
// cores beyond them; otherwise leaves it where it is.
void keepOffFirstCores(int count);

// A tamrik-server started by the run and owned by it; the destructor kills one left running.
class SpawnedServer {
 public:
  // Starts `path --listen 127.0.0.1:PORT extraArgs...`, under `taskset -c 0-(pinCores-1)` when pinCores > 0, with
  // its output appended to `logPath` or dropped. Throws std::runtime_error when it cannot start.
  SpawnedServer(const std::string& path, std::uint16_t port, const std::vector<std::string>& extraArgs, int pinCores,
                const std::optional<std::string>& logPath);
  ~SpawnedServer();
  SpawnedServer(const SpawnedServer&) = delete;
  SpawnedServer& operator=(const SpawnedServer&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has not exited yet.
  bool running();

  struct Exit {
    std::string text;  // "exit 0", "exit 3", "signal 11", "did not stop within 2 s (killed)"
    bool clean = false;  // exit status 0 within the limit
  };
  // SIGTERM, then up to 2 s for the process to end; killed after that.
  Exit stop();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;  // the wait status once it has exited
};

}  // namespace tamrik::loadtest
