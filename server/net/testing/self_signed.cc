/*
 * Builds a key pair and an X.509 certificate with OpenSSL and saves both as PEM for tests. The
 * OpenSSL objects and the files are held by smart pointers, so a step that throws through check()
 * leaks nothing. The certificate's fields and extensions are filled in before it is signed, and
 * the files are opened only after signing has succeeded.
 */
#include "server/net/testing/self_signed.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace tamrik::server::testing {

namespace {

// Turns an OpenSSL free function into a stateless deleter type, so the aliases below need no
// function pointer in each object.
template <auto free>
struct Freer {
  template <typename T>
  void operator()(T* pointer) const {
    free(pointer);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION_free>>;
struct CloseFile {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, CloseFile>;

// `what` completes the exception's message, so callers pass a noun phrase such as "signing".
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making a test certificate failed at ") + what);
}

// The certificate is given as both issuer and subject because it signs itself. X509_add_ext stores
// a copy, so the extension made here is still freed on return.
void addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  check(extension != nullptr && X509_add_ext(certificate, extension.get(), -1) == 1, "an extension");
}

// Replaces an existing file. The directory must already exist, since fopen does not create it.
File openForWriting(const std::filesystem::path& path) {
  File file(std::fopen(path.c_str(), "wb"));
  check(file != nullptr, "opening a file");
  return file;
}

}  // namespace

CertificateFiles writeSelfSigned(const std::filesystem::path& directory) {
  const Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "the key");
  const Certificate certificate(X509_new());
  check(certificate != nullptr, "the certificate");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Offsets in seconds from now; starting a minute back tolerates a clock that is slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  // Points into the certificate, which keeps ownership, so it must not be freed here.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
  // Signs last, because the signature covers the fields set above. X509_sign returns the
  // signature's size, hence the test for more than 0.
  check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing");

  const CertificateFiles files{directory / "certificate.pem", directory / "key.pem"};
  const File certificateFile = openForWriting(files.certificate);
  check(PEM_write_X509(certificateFile.get(), certificate.get()) == 1, "writing the certificate");
  const File keyFile = openForWriting(files.key);
  // With no cipher given, the key is written unencrypted and loads without a passphrase.
  check(PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing the key");
  // Both File objects close on return, which flushes them before the caller can use the paths.
  return files;
}

}  // namespace tamrik::server::testing
