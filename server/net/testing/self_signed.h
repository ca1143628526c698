// A self-signed certificate for "localhost" and its key, made in memory and written as PEM files, for
// tests of the server's TLS.
#pragma once

#include <filesystem>

namespace tamrik::server::testing {

struct CertificateFiles {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

// Writes certificate.pem and key.pem (a P-256 key; the certificate valid for a day, for the names
// localhost, 127.0.0.1 and ::1) into `directory`. Throws std::runtime_error when OpenSSL fails.
CertificateFiles writeSelfSigned(const std::filesystem::path& directory);

}  // namespace tamrik::server::testing
