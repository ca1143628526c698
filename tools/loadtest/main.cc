// tamrik-loadtest: plays many tables against a tamrik-server on this machine and reports what the
// server held up to. Exit status 0 when no error was seen, 1 when one was, 2 for a bad command line.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/cli/cli_args.h"
#include "tools/loadtest/load_options.h"
#include "tools/loadtest/load_report.h"
#include "tools/loadtest/load_run.h"
#include "tools/loadtest/server_process.h"

namespace {

using namespace tamrik::loadtest;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kUsage =
    "usage: tamrik-loadtest --tables N --duration S (--server HOST:PORT [--guest-server HOST:PORT] [--server-pid PID] | "
    "--spawn PATH "
    "[--pin CORES] [--server-log FILE]) [--pace human|flat] [--idle-connections M] [--json] [-- SERVER ARGS]";
constexpr auto kHealthLimit = seconds(10);
constexpr auto kIdleLimit = seconds(120);
constexpr auto kDrain = seconds(3);

// Polls GET /healthz until it answers 200 or `limit` has passed; false also when a spawned server
// has exited meanwhile.
bool waitHealthy(const ServerAddress& address, SpawnedServer* spawned, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (spawned != nullptr && !spawned->running()) return false;
    if (httpStatus(address, "/healthz", milliseconds(1000)) == 200) return true;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return false;
}

int run(const LoadOptions& options) {
  // 1. The server: started here on a free port, or the one given; serving once /healthz says so.
  raiseOpenFileLimit();
  ServerAddress address;
  std::unique_ptr<SpawnedServer> spawned;
  std::optional<pid_t> serverPid = options.serverPid;
  if (options.spawnPath) {
    address = {"127.0.0.1", freeLoopbackPort()};
    spawned = std::make_unique<SpawnedServer>(*options.spawnPath, address.port, options.serverArgs, options.pinCores,
                                              options.serverLog);
    serverPid = spawned->pid();
    // The clients' own work stays off the server's cores, so that the figures are the server's.
    keepOffFirstCores(options.pinCores);
  } else {
    address = *options.server;
  }
  if (!waitHealthy(address, spawned.get(), kHealthLimit)) {
    std::cerr << "tamrik-loadtest: the server did not answer GET /healthz with 200 within 10 s\n";
    if (spawned) std::cerr << "tamrik-loadtest: server " << spawned->stop().text << "\n";
    return 1;
  }

  // 2. Its memory before any connection, and with the idle connections up.
  LoadReport report;
  report.tables = options.tables;
  ServerMemory memory;
  const auto readMemory = [&] { return serverPid ? residentKib(*serverPid) : std::nullopt; };
  const auto before = readMemory();
  if (before) memory.beforeConnections = *before;

  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, 4);
  LoadRun load(address, options.pace, threads, std::random_device{}(), options.guestServer);
  load.openIdle(options.idleConnections, kIdleLimit);
  const auto idle = readMemory();
  memory.idleConnections = load.connectionsHeld();
  if (idle) memory.idle = *idle;

  // 3. Play for the duration, reading the server's memory once a second and keeping the highest.
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + seconds(options.durationSeconds);
  load.startTables(options.tables);
  std::optional<std::int64_t> playing;
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(seconds(1), end - std::chrono::steady_clock::now()));
    const int held = load.connectionsHeld();
    if (const auto kib = readMemory(); kib && (!playing || *kib > *playing)) {
      playing = kib;
      memory.playing = *kib;
      memory.playingConnections = held;
    }
  }
  // 4. Close every connection, stop the server, report.
  report.playSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report.connectionsAtEnd = load.connectionsHeld();
  load.stop(kDrain);
  if (before && idle && playing) report.memory = memory;

  report.clients = load.figures();
  if (spawned) {
    const SpawnedServer::Exit exit = spawned->stop();
    report.serverExit = exit.text;
    report.serverExitClean = exit.clean;
  }

  if (options.json) {
    std::cout << reportJson(report).dump(2) << "\n";
  } else {
    std::cout << formatTable(report);
  }
  return report.anyError() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  LoadOptions options;
  try {
    options = parseLoadOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const tamrik::cli::UsageError& error) {
    std::cerr << "tamrik-loadtest: " << error.what() << " (" << kUsage << ")\n";
    return 2;
  }
  try {
    return run(options);
  } catch (const std::exception& error) {
    std::cerr << "tamrik-loadtest: " << error.what() << "\n";
    return 1;
  }
}
