/*
 * Turns the words of the command line into one checked LoadOptions value and throws
 * cli::UsageError at the first rule that is broken. parseLoadOptions cuts the words at "--", has
 * cli::Options read the first part, then fills the result field by field while checking which
 * flags may stand together. Both addresses go through parseServerAddress, which splits host from
 * port and admits only the loopback names. No state is kept between calls.
 */
#include "tools/loadtest/load_options.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "tools/cli/cli_args.h"

namespace tamrik::loadtest {
namespace {

constexpr std::array<std::string_view, 3> kLoopbackHosts{"127.0.0.1", "::1", "localhost"};

bool isLoopback(std::string_view host) {
  for (std::string_view name : kLoopbackHosts) {
    if (host == name) return true;
  }
  return false;
}

// A flag that only means something beside another one.
void requireWith(const cli::Options& options, const std::string& name, bool present, const std::string& other) {
  if (options.value(name) && !present) throw cli::UsageError("--" + name + " needs " + other);
}

}  // namespace

ServerAddress parseServerAddress(const std::string& text) {
  std::string host;
  std::string port;
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    // For "[::1]" the position after the bracket is the end of the text, where substr gives an
    // empty string instead of throwing; a missing port is therefore refused here.
    if (close == std::string::npos || text.substr(close + 1, 1) != ":") {
      throw cli::UsageError("--server: expected HOST:PORT, not " + cli::excerpt(text));
    }
    // In "[::1]:80" the bracket closes at index 4: the host is the 3 characters from index 1, the
    // port starts at index 6.
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    // The last colon splits, so an unbracketed "::1:80" also reads as host "::1" and port "80".
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) throw cli::UsageError("--server: expected HOST:PORT, not " + cli::excerpt(text));
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (!isLoopback(host)) {
    throw cli::UsageError("--server: only a server on this machine is allowed (127.0.0.1, ::1 or localhost), not " +
                          cli::excerpt(host));
  }
  // The range check comes before the cast, so the port fits 16 bits.
  return {host, static_cast<std::uint16_t>(cli::parseInteger("server", port, 1, 65535))};
}

LoadOptions parseLoadOptions(const std::vector<std::string>& words) {
  const auto separator = std::find(words.begin(), words.end(), "--");
  // Only the words before "--" are parsed here, so the spawned server may have flags that this
  // tool doesn't know.
  const std::vector<std::string> args(words.begin(), separator);
  const cli::Options options(args,
                             {"tables", "duration", "server", "guest-server", "spawn", "server-pid", "pin", "server-log",
                              "pace", "idle-connections"},
                             {"json"});
  LoadOptions load;
  load.tables = static_cast<int>(options.required("tables", 1, 10000));
  load.durationSeconds = static_cast<int>(options.required("duration", 1, 3600));
  if (options.value("idle-connections")) {
    load.idleConnections = static_cast<int>(options.integer("idle-connections", 0, 50000));
  }
  load.json = options.flag("json");

  // Equal answers mean that both flags were given or neither was.
  if (options.value("server").has_value() == options.value("spawn").has_value()) {
    throw cli::UsageError("give one of --server HOST:PORT and --spawn PATH");
  }
  if (const auto server = options.value("server")) load.server = parseServerAddress(*server);
  load.spawnPath = options.value("spawn");
  // These checks read load.server and load.spawnPath, so they must stay below the lines that set
  // them.
  requireWith(options, "server-pid", load.server.has_value(), "--server");
  requireWith(options, "guest-server", load.server.has_value(), "--server");
  if (const auto guests = options.value("guest-server")) load.guestServer = parseServerAddress(*guests);
  requireWith(options, "pin", load.spawnPath.has_value(), "--spawn");
  requireWith(options, "server-log", load.spawnPath.has_value(), "--spawn");
  if (options.value("server-pid")) load.serverPid = static_cast<int>(options.integer("server-pid", 1, 1 << 30));
  if (options.value("pin")) load.pinCores = static_cast<int>(options.integer("pin", 1, 1024));
  load.serverLog = options.value("server-log");
  // A bare "--" with nothing after it needs --spawn as well.
  if (separator != words.end()) {
    if (!load.spawnPath) throw cli::UsageError("server arguments after -- need --spawn");
    load.serverArgs.assign(separator + 1, words.end());
  }

  // Without the flag the default of LoadOptions stands, Pace::human.
  if (const auto pace = options.value("pace")) {
    if (*pace == "human") {
      load.pace = Pace::human;
    } else if (*pace == "flat") {
      load.pace = Pace::flat;
    } else {
      throw cli::UsageError("--pace: expected human or flat, not " + cli::excerpt(*pace));
    }
  }
  return load;
}

}  // namespace tamrik::loadtest
