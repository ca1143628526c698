/*
 * Turns the command line into a ServerOptions, or into an ExitNow holding an exit status and a
 * text to show. Arguments are read from left to right, and the first mistake, --help or --version
 * ends the parse. Flags with a numeric value are described by a table that gives their field and
 * range, while the others have branches of their own in parseServerOptions(). Rules that involve
 * two options are checked after the loop, so the order of flags does not matter to them.
 */
#include "server/server_options.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "base/errors.h"
#include "server/cluster/redis_client.h"

#ifndef TAMRIK_VERSION
#error "TAMRIK_VERSION is set by the build"
#endif

namespace tamrik::server {

namespace {

// Written by hand, apart from the table and the branches below, so a new option or a changed
// default has to be entered here too.
constexpr std::string_view kUsage =
    "Usage: tamrik-server [options]\n"
    "Serves Tamrik tables over WebSocket (ws://, or wss:// with a certificate), with GET /healthz and\n"
    "GET /metrics on the same port.\n"
    "\n"
    "  --listen HOST:PORT                  address to serve on (default 127.0.0.1:8765; [::1]:8765 for IPv6)\n"
    "  --tls-cert FILE --tls-key FILE      serve TLS with this PEM certificate chain and private key\n"
    "  --threads N                         network threads (default: the cores, at most 4)\n"
    "  --search-threads N                  threads for the Master players' searches (default: the cores less one)\n"
    "  --models DIR                        the Master players' model files (default: the shipped ones)\n"
    "  --max-connections N                 connections at once (default 20000)\n"
    "  --max-connections-per-address N     connections at once from one IP address (default 64)\n"
    "  --max-tables N                      live tables at once (default 5000)\n"
    "  --frames-per-second N               frames a connection may send per second (default 20)\n"
    "  --idle-seconds N                    a silent connection is pinged, and dropped without an answer (default 120)\n"
    "  --grace-seconds N                   the computer decides for a dropped player after this (default 20)\n"
    "  --answer-seconds N                  the computer decides for a silent player after this (default 90)\n"
    "  --redis URL                         cluster mode: share the tables with the other instances through this\n"
    "                                      Redis (redis://[[user]:password@]host[:port][/db] or unix:///path)\n"
    "  --help                              this text\n"
    "  --version                           the version\n";

// `field` is a pointer to member, so one branch of the parser can store the value of any flag in
// the table. Both bounds are inclusive.
struct NumberFlag {
  std::string_view name;
  int ServerOptions::*field;
  int lowest;
  int highest;
};

// A numeric option needs only a row here to be parsed. The lower bound of 0 for --grace-seconds
// allows no grace at all, while the other rows start at 1.
constexpr NumberFlag kNumberFlags[] = {
    {"--threads", &ServerOptions::threads, 1, 64},
    {"--search-threads", &ServerOptions::searchThreads, 1, 256},
    {"--max-connections", &ServerOptions::maxConnections, 1, 1000000},
    {"--max-connections-per-address", &ServerOptions::maxConnectionsPerAddress, 1, 1000000},
    {"--max-tables", &ServerOptions::maxTables, 1, 1000000},
    {"--frames-per-second", &ServerOptions::framesPerSecond, 1, 1000},
    {"--idle-seconds", &ServerOptions::idleSeconds, 1, 86400},
    {"--grace-seconds", &ServerOptions::graceSeconds, 0, 3600},
    {"--answer-seconds", &ServerOptions::answerSeconds, 1, 86400},
};

// Status 2 marks a command line error, as opposed to the 0 of --help and --version.
ExitNow mistake(std::string_view what) { return {2, "tamrik-server: " + std::string(what)}; }

// A whole decimal number in [lowest, highest]: no sign, no spaces, nothing after it.
std::optional<int> wholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  // from_chars refuses a leading plus but accepts a minus, so without this test "-0" would pass as
  // 0.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so `end` exposes trailing text:
  // "20x" stops before the x and is refused. A number too large for int, such as 99999999999, sets
  // `error`.
  if (error != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// HOST:PORT, with an IPv6 literal in brackets ("[::1]:8765").
bool readListen(std::string_view text, ServerOptions& options) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    // The size test comes before the character is read, so "[::1]" with no port is refused without
    // reading past the end. For "[::1]:8765" the bracket is at 4, the host is the 3 characters
    // from 1, and the port starts at 6.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // Splitting at the last colon leaves any others in the host, where the test below finds them:
    // "::1:8765" gives the host "::1" and is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.find(':') != std::string_view::npos) return false;  // an IPv6 literal needs its brackets
  }
  // An empty port, as in "localhost:", is refused by wholeNumber(); 0 is accepted.
  const std::optional<int> number = wholeNumber(port, 0, 65535);
  if (host.empty() || !number) return false;
  // Options are written only after all the checks, so a refused value leaves them unchanged.
  options.host = std::string(host);
  options.port = static_cast<std::uint16_t>(*number);
  return true;
}

}  // namespace

std::variant<ServerOptions, ExitNow> parseServerOptions(std::span<const std::string_view> arguments, int cores) {
  ServerOptions options;
  // Defaults that depend on the machine: 8 cores give 4 network and 7 search threads, and a count
  // of 0 or 1 gives one of each. The flags may replace them below.
  options.threads = std::clamp(cores, 1, 4);
  options.searchThreads = std::max(cores - 1, 1);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view flag = arguments[i];
    // Takes effect only when the loop reaches it, so a mistake further left is reported instead.
    if (flag == "--help") return ExitNow{0, std::string(kUsage)};
    if (flag == "--version") return ExitNow{0, "tamrik-server " TAMRIK_VERSION "\n"};
    if (!flag.starts_with("--") || flag == "--") return mistake("unexpected argument \"" + std::string(flag) + "\" (see --help)");
    const auto number = std::ranges::find(kNumberFlags, flag, &NumberFlag::name);
    // Tested before the value is looked for, so an unknown flag at the end is called unknown and
    // not short of a value. A flag missing from this list is refused even if it has a branch
    // below.
    const bool known = number != std::end(kNumberFlags) || flag == "--listen" || flag == "--tls-cert" ||
                       flag == "--tls-key" || flag == "--models" || flag == "--redis";
    if (!known) return mistake("unknown option " + std::string(flag) + " (see --help)");
    if (i + 1 == arguments.size()) return mistake(std::string(flag) + " needs a value");
    // Takes the next argument whatever it looks like: "--threads --help" fails as a bad number and
    // does not print the help. When a flag is repeated, the last value stays.
    const std::string_view value = arguments[++i];
    if (number != std::end(kNumberFlags)) {
      const std::optional<int> read = wholeNumber(value, number->lowest, number->highest);
      if (!read) {
        return mistake(std::string(flag) + " needs a whole number from " + std::to_string(number->lowest) + " to " +
                       std::to_string(number->highest));
      }
      options.*(number->field) = *read;
    } else if (flag == "--listen") {
      // Comes before the test for an empty value, so an empty address gets this fuller message
      // too.
      if (!readListen(value, options)) return mistake("--listen needs HOST:PORT with a port from 0 to 65535, e.g. 127.0.0.1:8765 or [::1]:8765");
    } else if (value.empty()) {
      return mistake(std::string(flag) + " needs a non-empty value");
    } else if (flag == "--tls-cert") {
      options.tlsCertificate = std::string(value);
    } else if (flag == "--tls-key") {
      options.tlsKey = std::string(value);
    } else if (flag == "--redis") {
      // Read now, so that a URL the server cannot use stops it at once; the line never shows the URL,
      // which may hold a password.
      try {
        // Called for its exception alone; the result is dropped and the URL is stored as text.
        cluster::parseRedisUrl(value);
      } catch (const ArgumentError& error) {
        return mistake("--redis: " + std::string(error.what()));
      }
      options.redisUrl = std::string(value);
    } else {
      // Only --models is left at this point. A flag added to `known` without a branch of its own
      // would end up here and overwrite the models directory.
      options.modelsDirectory = std::string(value);
    }
  }
  // True when exactly one of the two was given; neither means no TLS.
  if (options.tlsCertificate.empty() != options.tlsKey.empty()) return mistake("--tls-cert and --tls-key go together");
  return options;
}

}  // namespace tamrik::server
