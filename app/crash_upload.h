// Posting finished crash reports to the crash-report service over HTTPS with libsoup. The reporter
// (crash_reports.h) takes postReport as its uploader; it keeps a report on disk when a post fails.
#pragma once

#include <gio/gio.h>

#include <string>

namespace tamrik {

// Posts `report` as "text/plain; charset=utf-8" to `endpoint` and waits for the answer (a read or
// write that stalls for 15 seconds gives up). True only when the service answered 2xx; false when
// the address has no host, the connection or the TLS handshake failed, or the service answered
// anything else. The server's certificate is checked against the system's certificate authorities.
// Blocking: call it off the UI thread; each call uses a session of its own, so calls may run on any
// thread.
bool postReport(const std::string& endpoint, const std::string& report);

// The same, with the server's certificate checked against `authorities` instead (null: the system's).
// For a service whose certificate a private authority signed, and for tests with their own server.
bool postReportTrusting(GTlsDatabase* authorities, const std::string& endpoint, const std::string& report);

}  // namespace tamrik
