/*
 * Checks the reading of the server's command line as tables: arguments go in, and either the
 * options or the exit status and text come out. Every test goes through one helper that supplies
 * eight cores unless told otherwise, then picks the expected side of the returned variant.
 * std::get throws when the variant holds the other side, so a wrong kind of outcome fails a test
 * by itself. The tests share no state and start no server.
 */
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamrik::server {
namespace {

// The vector lets a test write its arguments as a braced list and keeps the array alive while the
// callee's span looks at it.
std::variant<ServerOptions, ExitNow> parse(std::vector<std::string_view> arguments, int cores = 8) {
  return parseServerOptions(arguments, cores);
}

TEST(ServerOptions, DefaultsServePlainOnLoopbackWithThreadsFromTheCores) {
  struct Case {
    int cores;
    int threads;
    int searchThreads;
  };
  // One core less one would leave no search thread, so the floor of 1 applies; eight cores give 4
  // I/O threads by the cap and 8 - 1 = 7 search threads.
  for (const Case& c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{8, 4, 7}}) {
    const auto options = std::get<ServerOptions>(parse({}, c.cores));
    EXPECT_EQ(options.host, "127.0.0.1");
    EXPECT_EQ(options.port, 8765);
    EXPECT_TRUE(options.tlsCertificate.empty());
    EXPECT_EQ(options.threads, c.threads) << c.cores;
    EXPECT_EQ(options.searchThreads, c.searchThreads) << c.cores;
  }
}

TEST(ServerOptions, EveryFlagSetsItsField) {
  // Each number differs from the others and from its default, so a flag that writes to the wrong
  // field shows up. With eight cores the default of --threads would be 4, hence 3 here.
  const auto options = std::get<ServerOptions>(parse(
      {"--listen", "[::1]:9000", "--tls-cert", "c.pem", "--tls-key", "k.pem", "--threads", "3", "--search-threads",
       "5", "--models", "/m", "--max-connections", "100", "--max-connections-per-address", "7", "--max-tables", "9",
       "--frames-per-second", "11", "--idle-seconds", "13", "--grace-seconds", "0", "--answer-seconds", "17",
       "--redis", "redis://:pw@10.0.0.5:6380/2"}));
  EXPECT_EQ(options.host, "::1");
  EXPECT_EQ(options.port, 9000);
  EXPECT_EQ(options.tlsCertificate, "c.pem");
  EXPECT_EQ(options.tlsKey, "k.pem");
  EXPECT_EQ(options.threads, 3);
  EXPECT_EQ(options.searchThreads, 5);
  EXPECT_EQ(options.modelsDirectory, "/m");
  EXPECT_EQ(options.maxConnections, 100);
  EXPECT_EQ(options.maxConnectionsPerAddress, 7);
  EXPECT_EQ(options.maxTables, 9);
  EXPECT_EQ(options.framesPerSecond, 11);
  EXPECT_EQ(options.idleSeconds, 13);
  EXPECT_EQ(options.graceSeconds, 0);
  EXPECT_EQ(options.answerSeconds, 17);
  EXPECT_EQ(options.redisUrl, "redis://:pw@10.0.0.5:6380/2");
  EXPECT_TRUE(std::get<ServerOptions>(parse({})).redisUrl.empty()) << "standalone unless asked";
}

TEST(ServerOptions, ListenTakesNamesAndLiteralsOfBothFamilies) {
  struct Case {
    std::string_view text;
    std::string_view host;
    std::uint16_t port;
  };
  // The brackets of an IPv6 literal are dropped from the host, while a zone such as %eth0 stays.
  // Ports 0 and 65535 are the ends of the range.
  for (const Case& c : {Case{"0.0.0.0:80", "0.0.0.0", 80}, Case{"localhost:0", "localhost", 0},
                        Case{"[::]:65535", "::", 65535}, Case{"[fe80::1%eth0]:1", "fe80::1%eth0", 1}}) {
    const auto options = std::get<ServerOptions>(parse({"--listen", c.text}));
    EXPECT_EQ(options.host, c.host) << c.text;
    EXPECT_EQ(options.port, c.port) << c.text;
  }
}

TEST(ServerOptions, HelpAndVersionExitZeroWithTheirText) {
  const auto help = std::get<ExitNow>(parse({"--threads", "2", "--help"}));
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.text.find("--max-connections-per-address N"), std::string::npos);
  const auto version = std::get<ExitNow>(parse({"--version"}));
  EXPECT_EQ(version.status, 0);
  // TAMRIK_VERSION has to be a string literal, since the compiler joins it with its neighbours.
  EXPECT_EQ(version.text, "tamrik-server " TAMRIK_VERSION "\n");
}

TEST(ServerOptions, MistakesExitTwoWithOneClearLine) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view message;
  };
  // 0 and 65 are the nearest misses of 1 to 64, and 99999999999 does not fit 32 bits yet gets the
  // same range message. Either TLS option alone is refused.
  const Case cases[] = {
      {{"--threads", "0"}, "tamrik-server: --threads needs a whole number from 1 to 64"},
      {{"--threads", "65"}, "tamrik-server: --threads needs a whole number from 1 to 64"},
      {{"--threads", "4x"}, "tamrik-server: --threads needs a whole number from 1 to 64"},
      {{"--threads", "+4"}, "tamrik-server: --threads needs a whole number from 1 to 64"},
      {{"--threads", " 4"}, "tamrik-server: --threads needs a whole number from 1 to 64"},
      {{"--threads", "99999999999"}, "tamrik-server: --threads needs a whole number from 1 to 64"},
      {{"--grace-seconds", "-1"}, "tamrik-server: --grace-seconds needs a whole number from 0 to 3600"},
      {{"--frames-per-second", "1001"}, "tamrik-server: --frames-per-second needs a whole number from 1 to 1000"},
      {{"--idle-seconds"}, "tamrik-server: --idle-seconds needs a value"},
      {{"--models", ""}, "tamrik-server: --models needs a non-empty value"},
      {{"--redis", ""}, "tamrik-server: --redis needs a non-empty value"},
      {{"--tls-cert", "c.pem"}, "tamrik-server: --tls-cert and --tls-key go together"},
      {{"--tls-key", "k.pem"}, "tamrik-server: --tls-cert and --tls-key go together"},
      {{"--port", "1"}, "tamrik-server: unknown option --port (see --help)"},
      {{"serve"}, "tamrik-server: unexpected argument \"serve\" (see --help)"},
  };
  for (const Case& c : cases) {
    const auto outcome = parse(c.arguments);
    ASSERT_TRUE(std::holds_alternative<ExitNow>(outcome)) << c.message;
    EXPECT_EQ(std::get<ExitNow>(outcome).status, 2);
    EXPECT_EQ(std::get<ExitNow>(outcome).text, c.message);
  }
  const std::string_view listenMessage =
      "tamrik-server: --listen needs HOST:PORT with a port from 0 to 65535, e.g. 127.0.0.1:8765 or [::1]:8765";
  // An IPv6 address without brackets is refused because its last colon could belong to the address
  // or to the port.
  for (std::string_view text : {"127.0.0.1", "127.0.0.1:", ":8765", "::1:8765", "[::1]8765", "[::1]:", "[]:80",
                                "host:65536", "host:-1", "[::1:80"}) {
    const auto outcome = parse({"--listen", text});
    ASSERT_TRUE(std::holds_alternative<ExitNow>(outcome)) << text;
    EXPECT_EQ(std::get<ExitNow>(outcome).text, listenMessage) << text;
  }
  // A Redis URL that cannot be used is named in one line that never shows its password.
  for (std::string_view url : {"http://:hunter2@host", "redis://:hunter2@host:65536", "redis://:hunter2@host/x",
                               "redis://:hunter2@[::1/0"}) {
    const auto outcome = parse({"--redis", url});
    ASSERT_TRUE(std::holds_alternative<ExitNow>(outcome)) << url;
    const std::string& text = std::get<ExitNow>(outcome).text;
    EXPECT_EQ(std::get<ExitNow>(outcome).status, 2) << url;
    // Only the start of the line is fixed, so the reason after it can be reworded as long as it
    // stays one line without the password.
    EXPECT_TRUE(text.starts_with("tamrik-server: --redis")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tamrik::server
