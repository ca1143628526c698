// tamrik-server: serves Tamrik tables over WebSocket. The network runs on --threads I/O threads, the
// game on the main thread's loop; SIGTERM or SIGINT closes every connection with "going away" and
// exits 0 within two seconds. A mistake on the command line or an address or certificate it cannot
// use exits 2 with one line on stderr.
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/log.h"
#include "server/game_side.h"
#include "server/net/asio_loop.h"
#include "server/net/listener.h"
#include "server/server_options.h"

namespace tamrik::server {
namespace {

// Log lines go to stderr with a UTC timestamp to the millisecond; debug lines only with TAMRIK_DEBUG.
void logToStderr() {
  static std::mutex mutex;
  const bool debug = std::getenv("TAMRIK_DEBUG") != nullptr;
  log::setSink([debug](log::Level level, std::string_view line) {
    if (level == log::Level::debug && !debug) return;
    constexpr const char* kLevels[] = {"debug", "info", "warning", "error"};
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s.%03dZ %s: %.*s\n", stamp, static_cast<int>(millis), kLevels[static_cast<int>(level)],
                 static_cast<int>(line.size()), line.data());
  });
}

// Every connection is a descriptor: use all the system allows this process.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

ListenerConfig listenerConfig(const ServerOptions& options) {
  ListenerConfig config;
  config.host = options.host;
  config.port = options.port;
  if (!options.tlsCertificate.empty()) config.tls = TlsFiles{options.tlsCertificate, options.tlsKey};
  config.maxConnections = options.maxConnections;
  config.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
  config.framesPerSecond = options.framesPerSecond;
  config.idleTimeout = std::chrono::seconds(options.idleSeconds);
  return config;
}

int serve(const ServerOptions& options) {
  logToStderr();
  raiseDescriptorLimit();
  Metrics metrics;
  AsioLoop game;
  boost::asio::io_context io(options.threads);
  std::unique_ptr<ConnectionHandler> handler = makeGameSide(options, game, metrics);
  std::optional<Listener> listener;
  try {
    listener.emplace(io, listenerConfig(options), *handler, metrics);
  } catch (const StartError& error) {
    std::cerr << "tamrik-server: " << error.what() << "\n";
    return 2;
  }
  boost::asio::signal_set signals(io, SIGTERM, SIGINT);
  signals.async_wait([&](const boost::system::error_code& error, int signal) {
    if (error) return;
    log::info(signal == SIGTERM ? "SIGTERM: stopping" : "SIGINT: stopping");
    // The game loop stops after what the closing connections posted to it.
    listener->stop([poster = game.poster(), &game] { poster.post([&game] { game.stop(); }); });
  });
  listener->start();
  std::vector<std::thread> threads;
  for (int i = 0; i < options.threads; ++i) {
    threads.emplace_back([&io] { log::runCatching("an I/O thread failed", [&io] { io.run(); }); });
  }
  game.run();
  io.stop();
  for (std::thread& thread : threads) thread.join();
  listener.reset();
  handler.reset();
  return 0;
}

}  // namespace
}  // namespace tamrik::server

int main(int argc, char** argv) {
  using namespace tamrik::server;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = parseServerOptions(arguments, static_cast<int>(std::thread::hardware_concurrency()));
  if (const auto* exit = std::get_if<ExitNow>(&parsed)) {
    if (exit->status == 0) {
      std::cout << exit->text;
    } else {
      std::cerr << exit->text << "\n";
    }
    return exit->status;
  }
  return serve(std::get<ServerOptions>(parsed));
}
