// The crash-report post against a real HTTPS server on the loopback: a SoupServer on a thread of its
// own with a self-signed certificate made in memory for the run. Only these tests trust it.
#include "app/crash_upload.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "app/crash_reports.h"
#include "app/preferences_testing.h"

namespace tamrik {
namespace {

// A self-signed certificate for 127.0.0.1, valid from an hour ago for a day, as PEM text.
struct TestCertificate {
  // Empty when writing the PEM failed; SetUp checks this before a test body runs.
  std::string certificate;
  std::string privateKey;
};

// Runs an OpenSSL PEM writer against a memory buffer and returns what it wrote, or an empty string
// unless the writer reports success with 1.
std::string pemOf(const std::function<int(BIO*)>& write) {
  BIO* bio = BIO_new(BIO_s_mem());
  std::string text;
  if (write(bio) == 1) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // data points into the buffer owned by bio, so the text is copied before BIO_free.
    text.assign(data, static_cast<std::size_t>(length));
  }
  BIO_free(bio);
  return text;
}

// Each call generates a new key. Two certificates made here share name, address and serial number
// but not the key, which is what lets a test present a stranger that looks the same.
TestCertificate makeSelfSignedCertificate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  // The version field counts from zero, so 2 means X.509 v3, the version that allows the
  // extensions added below.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
  X509_set_pubkey(certificate, key);
  // This is the certificate's own name object, not a copy: adding the entry edits the certificate,
  // and the name must not be freed separately.
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer equal to subject makes the certificate self-issued. The name is copied here, so the
  // entry has to be in it already.
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
  }
  // Signing comes last because the signature covers the fields and extensions set above; a later
  // change would invalidate it.
  X509_sign(certificate, key, EVP_sha256());
  TestCertificate made{
      .certificate = pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate); }),
      .privateKey = pemOf([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); }),
  };
  X509_free(certificate);
  EVP_PKEY_free(key);
  return made;
}

struct ReceivedPost {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
};

// The crash-report service: an HTTPS server on 127.0.0.1 that keeps every request it gets and answers
// each with the status set last. It runs its own main context on its own thread, so the blocking post
// under test can run on the test's thread.
class ReportService {
 public:
  // Returns once the server thread has reported its port, so a test can post straight away. If the
  // certificate does not load, no thread starts and port_ stays 0.
  explicit ReportService(const TestCertificate& pem)
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    GError* error = nullptr;
    // GLib takes the certificate and its private key from one PEM string.
    const std::string both = pem.certificate + pem.privateKey;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(both.c_str(), -1, &error);
    if (!certificate) {
      ADD_FAILURE() << "the test certificate does not load: " << error->message;
      g_clear_error(&error);
      return;
    }
    // The thread borrows this local promise by reference, so the constructor has to wait for the
    // value before it returns.
    std::promise<guint> listening;
    std::future<guint> port = listening.get_future();
    thread_ = std::thread([this, certificate, &listening] {
      // Must come before the server listens: its sources attach to the thread's default context,
      // and loop_ runs this one.
      g_main_context_push_thread_default(context_);
      SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
      soup_server_add_handler(server, nullptr, onRequest, this, nullptr);
      GError* listenError = nullptr;
      const auto options = SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY);
      guint bound = 0;
      // Port 0 lets the system pick a free port, which is then read back from the server's
      // addresses.
      if (soup_server_listen_local(server, 0, options, &listenError)) {
        GSList* uris = soup_server_get_uris(server);
        if (uris) bound = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      } else {
        g_clear_error(&listenError);
      }
      // Set on failure too, as 0; otherwise the constructor would wait forever.
      listening.set_value(bound);
      if (bound != 0) g_main_loop_run(loop_);
      soup_server_disconnect(server);
      g_object_unref(server);
      g_main_context_pop_thread_default(context_);
    });
    port_ = port.get();
    // The server holds its own reference by the time the port arrives, so releasing ours earlier
    // could leave the thread with a dead certificate.
    g_object_unref(certificate);
    EXPECT_NE(port_, 0u) << "the test server does not listen";
  }

  ~ReportService() {
    // The thread uses the loop and the context, so it is joined before either is released.
    stop();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  ReportService(const ReportService&) = delete;
  ReportService& operator=(const ReportService&) = delete;

  std::string endpoint() const { return "https://127.0.0.1:" + std::to_string(port_) + "/reports"; }
  void answerWith(guint status) { status_ = status; }

  // Closes the listening socket; posts to the endpoint are then refused.
  void stop() {
    // Makes a second call harmless: a test may stop the service before the destructor does. It
    // also covers a constructor that never started the thread.
    if (!thread_.joinable()) return;
    // The quit is queued as a source on the server's context and runs inside its loop. The thread
    // then disconnects the server, so the socket is closed once join returns.
    g_main_context_invoke(
        context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
    thread_.join();
  }

  // Returns a copy taken under the lock, because the server thread may append while the test
  // reads.
  std::vector<ReceivedPost> received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // Runs on the server's thread, hence the lock around received_ and the atomic status_.
  static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<ReportService*>(data);
    GBytes* body = soup_message_body_flatten(soup_server_message_get_request_body(message));
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
    const char* contentType =
        soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Content-Type");
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // Recorded before the answer is set, so a client that has its answer finds the request in
      // received() already. An empty body may give null bytes, which become an empty string.
      self->received_.push_back({soup_server_message_get_method(message), path, contentType ? contentType : "",
                                 std::string(bytes ? bytes : "", size)});
    }
    g_bytes_unref(body);
    soup_server_message_set_status(message, self->status_.load(), nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "noted", 5);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
  guint port_ = 0;
  std::atomic<guint> status_ = SOUP_STATUS_OK;
  mutable std::mutex mutex_;
  std::vector<ReceivedPost> received_;
};

struct DatabaseUnref {
  void operator()(GTlsDatabase* database) const { g_object_unref(database); }
};
using Authorities = std::unique_ptr<GTlsDatabase, DatabaseUnref>;

class CrashUploadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(certificate_.certificate.empty());
    // Runs after the members are built, so the service is already listening here.
    trusted_ = authoritiesOf(certificate_);
    ASSERT_TRUE(trusted_);
  }

  // A database that trusts exactly `certificate`.
  Authorities authoritiesOf(const TestCertificate& certificate) {
    // The counter gives each database its own file: the first call writes authority-1.pem, a
    // second authority-2.pem, and neither overwrites the other.
    const std::filesystem::path file = folder_.path() / ("authority-" + std::to_string(++authorityFiles_) + ".pem");
    testing::writeText(file, certificate.certificate);
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(file.c_str(), &error);
    if (!database) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
    }
    // Null after a failure, which the caller must check.
    return Authorities(database);
  }

  // Shared by the tests of this process, while each test gets a new service on a new port.
  static inline const TestCertificate certificate_ = makeSelfSignedCertificate();
  testing::ScratchFolder folder_;
  int authorityFiles_ = 0;
  Authorities trusted_;
  ReportService service_{certificate_};
};

TEST_F(CrashUploadTest, TheReportArrivesAsPlainTextAndOnlyA2xxAnswerCountsAsSent) {
  // The last two escaped bytes are one non-ASCII character in UTF-8; comparing bodies shows that
  // the bytes arrive unchanged.
  const std::string report = "release: tamrik@1.0+7\nmessage: fatal signal 11 \xc3\xa9\n";
  const struct {
    guint status;
    bool sent;
  } cases[] = {{200, true}, {202, true}, {204, true}, {400, false}, {404, false}, {500, false}, {503, false}};
  for (const auto& c : cases) {
    service_.answerWith(c.status);
    // The service keeps requests across the cases, so each case checks for exactly one more than
    // before, even when the answer is a refusal.
    const std::size_t before = service_.received().size();
    EXPECT_EQ(postReportTrusting(trusted_.get(), service_.endpoint(), report), c.sent) << c.status;
    const std::vector<ReceivedPost> received = service_.received();
    ASSERT_EQ(received.size(), before + 1) << c.status;
    EXPECT_EQ(received.back().method, "POST");
    EXPECT_EQ(received.back().path, "/reports");
    EXPECT_EQ(received.back().contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(received.back().body, report);
  }
}

TEST_F(CrashUploadTest, AnUnreachableOrUntrustedServiceIsAFailureAndGetsNothing) {
  const TestCertificate stranger = makeSelfSignedCertificate();
  const Authorities strangers = authoritiesOf(stranger);
  // Order matters: the last case stops the service, and the certificate cases before it need it
  // running.
  const struct {
    const char* what;
    std::function<bool()> post;
  } cases[] = {
      // The program's own post checks against the system's authorities, which never signed this server.
      {"system authorities", [&] { return postReport(service_.endpoint(), "report"); }},
      {"another certificate trusted", [&] { return postReportTrusting(strangers.get(), service_.endpoint(), "report"); }},
      {"not an address", [&] { return postReportTrusting(trusted_.get(), "https://", "report"); }},
      {"connection refused",
       [&] {
         service_.stop();
         return postReportTrusting(trusted_.get(), service_.endpoint(), "report");
       }},
  };
  for (const auto& c : cases) EXPECT_FALSE(c.post()) << c.what;
  // A rejected certificate ends the handshake before a request is sent, so the service records
  // nothing. Its list can still be read after stop().
  EXPECT_TRUE(service_.received().empty());
}

TEST_F(CrashUploadTest, AReportTheServiceRefusedStaysOnDiskForTheNextRun) {
  setCrashReportConsent(true);
  const std::filesystem::path reports = folder_.path() / "crashes";
  std::filesystem::create_directories(reports);
  testing::writeText(reports / "crash-1-10.txt", "fatal signal 11\n");
  const CrashReportOptions options{.endpoint = service_.endpoint(), .release = "tamrik@1.0+7", .reportDirectory = reports};
  // Stands in for postReport, which would reject this server's certificate.
  CrashReporter reporter(options, [this](const std::string& endpoint, const std::string& report) {
    return postReportTrusting(trusted_.get(), endpoint, report);
  });

  service_.answerWith(SOUP_STATUS_INTERNAL_SERVER_ERROR);
  EXPECT_EQ(reporter.uploadPendingReports(), 0u);
  EXPECT_EQ(testing::readText(reports / "crash-1-10.txt"), "fatal signal 11\n");

  service_.answerWith(SOUP_STATUS_OK);
  // The same reporter looks in the folder again and finds the file the 500 answer left there.
  EXPECT_EQ(reporter.uploadPendingReports(), 1u);
  EXPECT_FALSE(std::filesystem::exists(reports / "crash-1-10.txt"));
  const std::vector<ReceivedPost> received = service_.received();
  // The refused attempt reached the service too, so the same text arrived twice.
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].body, "fatal signal 11\n");
  EXPECT_EQ(received[1].body, "fatal signal 11\n");
}

// TLS runs its handshakes on GLib's worker threads, which then idle for a while holding the TLS
// library's thread-local data. The leak checker of this toolchain cannot walk that data of a
// dynamically loaded library and crashes at exit, so before it runs the idle workers are told to
// end and are waited for (bounded; they end within about half a second).
bool glibWorkerThreadsRunning() {
  std::error_code error;
  // With the error argument, a folder that cannot be opened gives an empty range instead of
  // throwing, and the answer is then false.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string name = testing::readText(task.path() / "comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    // Matches "pool" and names such as "pool-x". "pool-spawner" is left out because GLib keeps
    // that thread for the life of the process, and waiting for it would use up the whole deadline.
    if (name == "pool" || (name.rfind("pool-", 0) == 0 && name != "pool-spawner")) return true;
  }
  return false;
}

class GLibWorkersEnd final : public ::testing::Environment {
 public:
  // Runs after the last test but before the process exits, which is when the leak checker starts.
  void TearDown() override {
    g_thread_pool_set_max_unused_threads(0);
    // The clock counts microseconds: the limit is 10 seconds, polled every 10 milliseconds.
    // Passing it ends the wait without failing the run.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (glibWorkerThreadsRunning() && g_get_monotonic_time() < deadline) g_usleep(10000);
  }
};
// Registered during static initialisation, because environments must be added before the tests
// start. GoogleTest takes ownership and deletes the object, so the pointer must not be deleted
// here.
[[maybe_unused]] ::testing::Environment* const glibWorkersEnd = ::testing::AddGlobalTestEnvironment(new GLibWorkersEnd);

}  // namespace
}  // namespace tamrik
