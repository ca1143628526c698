// The command line of tamrik-server: what it serves on, its limits, and the game side's settings.
// Reading it is a pure function, so that every flag and every refusal is tested as a table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tamrik::server {

struct ServerOptions {
  // Network side.
  std::string host = "127.0.0.1";  // an IPv4 or IPv6 literal, or a name to resolve
  std::uint16_t port = 8765;       // 0: the kernel picks one
  std::string tlsCertificate;      // both empty: plain WebSocket; both set: TLS
  std::string tlsKey;
  int threads = 1;  // I/O threads; the default is the cores, at most 4
  int maxConnections = 20000;
  int maxConnectionsPerAddress = 64;
  int framesPerSecond = 20;
  int idleSeconds = 120;
  // Game side.
  int searchThreads = 1;  // Master search threads; the default is the cores less one, at least 1
  std::string modelsDirectory;  // empty: the shipped models
  int maxTables = 5000;
  int graceSeconds = 20;
  int answerSeconds = 90;
  // Cluster mode: the Redis the instances share (a URL parseRedisUrl reads); empty: standalone.
  std::string redisUrl;
};

// What the command line asks for instead of serving: the text to print and the exit status (0 with the
// text for stdout after --help or --version, 2 with one line for stderr after a mistake).
struct ExitNow {
  int status = 0;
  std::string text;
};

// Reads the arguments after the program's name. `cores` is the machine's processor count, for the
// defaults of --threads and --search-threads.
std::variant<ServerOptions, ExitNow> parseServerOptions(std::span<const std::string_view> arguments, int cores);

}  // namespace tamrik::server
