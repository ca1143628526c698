#include "app/crash_upload.h"

#include <libsoup/soup.h>

#include "base/log.h"

namespace tamrik {

bool postReport(const std::string& endpoint, const std::string& report) {
  return postReportTrusting(nullptr, endpoint, report);
}

bool postReportTrusting(GTlsDatabase* authorities, const std::string& endpoint, const std::string& report) {
  SoupSession* session = soup_session_new_with_options("timeout", 15, nullptr);
  // Only a database handed in replaces the session's default, which is the system's.
  if (authorities) soup_session_set_tls_database(session, authorities);
  // libsoup treats an address without a host as a programming error, so it is turned away here.
  GUri* uri = g_uri_parse(endpoint.c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  bool accepted = false;
  if (host && *host) {
    SoupMessage* message = soup_message_new_from_uri(SOUP_METHOD_POST, uri);
    GBytes* body = g_bytes_new(report.data(), report.size());
    soup_message_set_request_body_from_bytes(message, "text/plain; charset=utf-8", body);
    g_bytes_unref(body);
    GError* error = nullptr;
    GBytes* answer = soup_session_send_and_read(session, message, nullptr, &error);
    const guint status = soup_message_get_status(message);
    accepted = answer && status >= 200 && status < 300;
    if (!accepted) {
      log::debug("crash report not sent: " + std::string(error ? error->message : soup_status_get_phrase(status)));
    }
    if (answer) g_bytes_unref(answer);
    g_clear_error(&error);
    g_object_unref(message);
  } else {
    log::debug("crash report not sent: the endpoint is not a valid address");
  }
  if (uri) g_uri_unref(uri);
  g_object_unref(session);
  return accepted;
}

}  // namespace tamrik
