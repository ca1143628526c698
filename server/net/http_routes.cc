/*
 * Matches method and path exactly, and whatever matches neither route falls through to the 404, a
 * POST to /healthz included.
 */
#include "server/net/http_routes.h"

namespace tamrik::server {

HttpReply answerHttp(std::string_view method, std::string_view target, Serving serving, const Metrics& metrics) {
  // Without a '?', find returns npos and substr keeps the whole target.
  const std::string_view path = target.substr(0, target.find('?'));
  if (method == "GET" && path == "/healthz") {
    if (serving == Serving::yes) return {200, "text/plain; charset=utf-8", "ok\n"};
    return {503, "text/plain; charset=utf-8", "stopping\n"};
  }
  if (method == "GET" && path == "/metrics") return {200, "text/plain; version=0.0.4", metrics.prometheusText()};
  return {404, "text/plain; charset=utf-8", "not found\n"};
}

}  // namespace tamrik::server
