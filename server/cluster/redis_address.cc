// RedisAddress: reading --redis, and the address as a log line shows it. No message here repeats the
// URL: it may hold the password.
#include <cctype>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "server/cluster/redis_client.h"

namespace tamrik::server::cluster {
namespace {

constexpr std::string_view kTcpScheme = "redis://";
constexpr std::string_view kUnixScheme = "unix://";
// Within the nine digits that decimal() accepts. A number in range that the server does not have
// is found only on connecting, when SELECT is answered with an error.
constexpr int kMaxDatabase = 999999;

// Being [[noreturn]], it lets callers use an optional right after checking it, and lets
// parseRedisUrl end without a return. Keep the text passed in free of any part of the URL.
[[noreturn]] void refuse(const std::string& why) { throw ArgumentError("--redis", why); }

// The value of a run of decimal digits no greater than `max`; none for anything else.
std::optional<int> decimal(std::string_view text, int max) {
  // Nine digits fit an int, so from_chars cannot overflow. The first character must be a digit
  // because from_chars would accept a minus sign: "-1" stops here.
  if (text.empty() || text.size() > 9 || !std::isdigit(static_cast<unsigned char>(text.front()))) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" gives 12 with `end` at the "x"
  // and is refused.
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

int database(std::string_view text) {
  const std::optional<int> value = decimal(text, kMaxDatabase);
  if (!value) refuse("the database is not a number from 0 to " + std::to_string(kMaxDatabase));
  return *value;
}

// A user or password as written in a URL: "%40" for "@", "%3A" for ":".
std::string percentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      decoded += text[at];
      continue;
    }
    // The bounds check catches an escape cut short by the end of the text, such as "%4". The digit
    // check keeps out "%-1", which from_chars would read as a negative number.
    const auto isHex = [&](std::size_t i) { return i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); };
    if (!isHex(at + 1) || !isHex(at + 2)) refuse("a '%' in the user or password is not followed by two hex digits");
    int value = 0;
    const char* digits = text.data() + at + 1;
    std::from_chars(digits, digits + 2, value, 16);
    decoded += static_cast<char>(value);
    // Skips the two digits; the loop's own step passes the '%'. In "p%40ss" the '%' is at 1, 0x40
    // gives "@", and reading goes on at 4 with "s".
    at += 2;
  }
  return decoded;
}

bool isHostNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}
bool isIpv6Character(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
}

RedisAddress unixAddress(std::string_view rest) {
  RedisAddress address;
  // The first '?' ends the path, and the path is not percent-decoded, so a socket whose path
  // contains '?' cannot be given. For "/tmp/r.sock?db=3" the path is the first 11 characters and
  // the parameter is "db=3".
  const std::size_t query = rest.find('?');
  const std::string_view path = rest.substr(0, query);
  if (path.size() < 2 || path.front() != '/') refuse("a unix:// URL needs the socket's absolute path");
  address.socketPath = std::string(path);
  if (query != std::string_view::npos) {
    const std::string_view parameter = rest.substr(query + 1);
    if (!parameter.starts_with("db=")) refuse("a unix:// URL takes only ?db=N");
    address.database = database(parameter.substr(3));
  }
  return address;
}

// user:password, both percent-encoded; the user may be empty (the default user).
void readUserInfo(std::string_view userInfo, RedisAddress& address) {
  // Split before decoding, so that "%3A" in a user is not taken for the separator. Only the first
  // colon counts: "a:b:c" is user "a" with password "b:c".
  const std::size_t colon = userInfo.find(':');
  if (colon == std::string_view::npos) {
    refuse("a user needs a password after a colon (redis://:password@host for a password alone)");
  }
  address.user = percentDecoded(userInfo.substr(0, colon));
  address.password = percentDecoded(userInfo.substr(colon + 1));
  // An empty password in the address therefore means that the URL had no user part, and the client
  // then sends no AUTH.
  if (address.password.empty()) refuse("the password is empty");
}

// host, host:port, [ipv6] or [ipv6]:port.
void readHostAndPort(std::string_view hostPort, RedisAddress& address) {
  std::string_view host;
  std::string_view afterHost;
  if (hostPort.starts_with('[')) {
    const std::size_t close = hostPort.find(']');
    if (close == std::string_view::npos) refuse("an IPv6 host lacks its closing ']'");
    host = hostPort.substr(1, close - 1);
    // For "[::1]:6380" the bracket closes at 4, the host is "::1" and ":6380" remains.
    afterHost = hostPort.substr(close + 1);
    for (const char c : host) {
      if (!isIpv6Character(c)) refuse("the IPv6 host is not an address");
    }
  } else {
    const std::size_t colon = hostPort.find(':');
    host = hostPort.substr(0, colon);
    // The colon stays in `afterHost`, so "host:" is refused for its missing port while "host"
    // keeps the default one.
    afterHost = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
    for (const char c : host) {
      if (!isHostNameCharacter(c)) refuse("the host is not a host name or address (an IPv6 host goes in brackets)");
    }
  }
  if (host.empty()) refuse("the URL names no host");
  address.host = std::string(host);
  if (afterHost.empty()) return;
  // Text after the bracket that does not start with a colon, as in "[::1]x", is refused as a bad
  // port. The limit of 65535 makes the cast below lossless.
  const std::optional<int> port = afterHost.front() == ':' ? decimal(afterHost.substr(1), 65535) : std::nullopt;
  if (!port || *port == 0) refuse("the port is not a number from 1 to 65535");
  address.port = static_cast<std::uint16_t>(*port);
}

RedisAddress tcpAddress(std::string_view rest) {
  // Looks at the whole rest, user and password included: a '?' or '#' there must be
  // percent-encoded, and so must a '/', which would end the authority below.
  if (rest.find_first_of("?#") != std::string_view::npos) refuse("a redis:// URL takes no query");
  RedisAddress address;
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // The last '@' separates the host, so a bare '@' may stand in the user or password:
  // "us@r:a@b@host" has host "host" and password "a@b".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    readUserInfo(authority.substr(0, at), address);
    authority = authority.substr(at + 1);
  }
  readHostAndPort(authority, address);
  // A lone trailing slash keeps the default database. "/1/2" is refused, since "1/2" is not a
  // number.
  if (slash != std::string_view::npos && slash + 1 < rest.size()) address.database = database(rest.substr(slash + 1));
  return address;
}

}  // namespace

std::string RedisAddress::forLog() const {
  const std::string db = std::to_string(database);
  if (!socketPath.empty()) return std::string(kUnixScheme) + socketPath + (database != 0 ? "?db=" + db : "");
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return std::string(kTcpScheme) + shownHost + ":" + std::to_string(port) + (database != 0 ? "/" + db : "");
}

RedisAddress parseRedisUrl(std::string_view url) {
  if (url.starts_with(kUnixScheme)) return unixAddress(url.substr(kUnixScheme.size()));
  if (url.starts_with(kTcpScheme)) return tcpAddress(url.substr(kTcpScheme.size()));
  refuse("not a Redis URL: it starts with redis:// or unix://");
}

}  // namespace tamrik::server::cluster
