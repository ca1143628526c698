// The plain HTTP answers of the server's port, for requests that are not a WebSocket upgrade.
#pragma once

#include <string>
#include <string_view>

#include "server/metrics.h"

namespace tamrik::server {

enum class Serving : std::uint8_t { yes, stopping };

struct HttpReply {
  unsigned status = 404;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
};

// GET /healthz: 200 "ok" while serving, 503 while stopping. GET /metrics: the Prometheus text. Anything
// else: 404. A query string does not change the answer.
HttpReply answerHttp(std::string_view method, std::string_view target, Serving serving, const Metrics& metrics);

}  // namespace tamrik::server
