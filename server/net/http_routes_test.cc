/*
 * Sends a table of requests through answerHttp and compares the status, content type and body of
 * each reply.
 */
#include "server/net/http_routes.h"

#include <gtest/gtest.h>

namespace tamrik::server {
namespace {

TEST(HttpRoutes, HealthMetricsAndNotFound) {
  Metrics metrics;
  // Gives one counter a value, so that the metrics text differs from that of an untouched Metrics.
  metrics.frameIn();
  struct Case {
    std::string_view method;
    std::string_view target;
    Serving serving;
    unsigned status;
    std::string_view contentType;
    std::string body;
  };
  const std::string plain = "text/plain; charset=utf-8";
  // The expected metrics text is taken before the requests run, so answering must not change the
  // counters. The paths must match exactly: a trailing slash or capital letters give 404, while
  // the metrics stay readable during stopping.
  const Case cases[] = {
      {"GET", "/healthz", Serving::yes, 200, plain, "ok\n"},
      {"GET", "/healthz?probe=1", Serving::yes, 200, plain, "ok\n"},
      {"GET", "/healthz", Serving::stopping, 503, plain, "stopping\n"},
      {"GET", "/metrics", Serving::yes, 200, "text/plain; version=0.0.4", metrics.prometheusText()},
      {"GET", "/metrics", Serving::stopping, 200, "text/plain; version=0.0.4", metrics.prometheusText()},
      {"POST", "/healthz", Serving::yes, 404, plain, "not found\n"},
      {"GET", "/", Serving::yes, 404, plain, "not found\n"},
      {"GET", "/healthz/", Serving::yes, 404, plain, "not found\n"},
      {"GET", "/METRICS", Serving::yes, 404, plain, "not found\n"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = answerHttp(c.method, c.target, c.serving, metrics);
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(reply.contentType, c.contentType) << c.target;
    EXPECT_EQ(reply.body, c.body) << c.target;
  }
}

}  // namespace
}  // namespace tamrik::server
