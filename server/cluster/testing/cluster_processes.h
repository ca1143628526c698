// The processes of a cluster for its system tests and for `make cluster`'s checks: instances of
// tamrik-server that can be killed and started again as new processes, and an HAProxy in front of them.
// Everything listens on 127.0.0.1.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/testing/server_process.h"

namespace tamrik::server::cluster::testing {

// One instance of the cluster. Each start is a new process with a log of its own (NAME-N.log in the
// folder), so that a test can read what every process said.
class ServerInstance {
 public:
  // `launch` without a port and log file: the first start takes the kernel's pick of port.
  ServerInstance(std::string name, server::testing::ServerLaunch launch, std::filesystem::path logFolder);

  const std::string& name() const { return name_; }
  // The port of the running process, or of the last one.
  std::uint16_t port() const { return port_; }
  bool running() const { return process_ != nullptr; }
  // Starts a new process, on the last port when that is free again and on the kernel's pick when it is
  // not; returns the port. REQUIRES: !running(). Throws std::runtime_error when it does not start.
  std::uint16_t start();
  void kill9();
  // How many processes were started.
  int starts() const { return starts_; }

 private:
  std::string name_;
  server::testing::ServerLaunch launch_;
  std::filesystem::path logFolder_;
  std::unique_ptr<server::testing::ServerProcess> process_;
  std::uint16_t port_ = 0;
  int starts_ = 0;
};

struct Backend {
  std::string name;
  std::uint16_t port = 0;
  friend bool operator==(const Backend&, const Backend&) = default;
};

// The HAProxy configuration of a cluster on this machine: `configTemplate` (data/haproxy/loopback.cfg.in)
// with @PORT@, @ADMIN_SOCKET@ and @SERVERS@ (one checked server line per backend) filled in.
std::string haproxyConfig(std::string_view configTemplate, std::uint16_t port, std::span<const Backend> backends,
                          const std::filesystem::path& adminSocket);

// An HAProxy of a test's own, in the foreground (haproxy -db), stopped by the destructor.
class Haproxy {
 public:
  // Writes the configuration made from `configTemplate` into `folder`, picks a free port (another when
  // HAProxy could not bind it), starts HAProxy and waits until it accepts connections. Throws
  // std::runtime_error.
  Haproxy(std::filesystem::path program, const std::filesystem::path& configTemplate, std::filesystem::path folder,
          std::vector<Backend> backends);
  ~Haproxy();
  Haproxy(const Haproxy&) = delete;
  Haproxy& operator=(const Haproxy&) = delete;

  std::uint16_t port() const { return port_; }
  // Points backend `name` at `port`, through the runtime socket; connections under way stay.
  // Throws std::runtime_error when HAProxy refuses.
  void setBackendPort(const std::string& name, std::uint16_t port);
  // Whether HAProxy counts backend `name` as up now.
  bool backendUp(const std::string& name);
  std::string log() const;

 private:
  std::string adminCommand(const std::string& command);
  void stop();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// The path of a program on the PATH (or in /usr/sbin, where Debian puts haproxy); none when absent.
std::optional<std::filesystem::path> findProgram(const std::string& name);

}  // namespace tamrik::server::cluster::testing
