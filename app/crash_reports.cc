/*
 * Collects breadcrumbs and turns events, uncaught exceptions and fatal signals into text files in
 * one folder, subject to the consent flag. Ordinary events take the comfortable path through
 * captureEvent(), with strings and streams. A signal handler can't allocate, so
 * installFatalHandlers() and addBreadcrumb() render the report ahead of time into the global
 * `fatal`, and writeFatalReport() only copies it to a file. The constructor's length check on the
 * folder path is what lets the later copies into fixed buffers fit. uploadPendingReports() later
 * sends the files of both paths and deletes those accepted.
 */
#include "app/crash_reports.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/app_settings.h"
#include "base/errors.h"

namespace tamrik {
namespace {

constexpr std::array<std::string_view, 4> kPrivateCategories = {"ui.input", "user", "query", "http"};
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What the fatal handlers write, prepared on the UI thread so a handler only copies bytes. Two
// buffers, so the one being rebuilt is never the one a handler may be reading.
struct FatalReportBuffers {
  // An empty string means that no reporter is installed; writeFatalReport() then writes nothing.
  char directory[1024] = {};
  std::array<std::array<char, 16384>, 2> text{};
  std::atomic<int> current{0};
  // Parallel to kFatalSignals: entry i holds the earlier disposition of signal i of that list.
  struct sigaction previous[kFatalSignals.size()] = {};
  std::terminate_handler previousTerminate = nullptr;
  // Set by the first handler to start and not cleared afterwards, so one process writes at most
  // one fatal report.
  std::atomic<bool> reporting{false};
};
// Global because a signal handler receives only the signal number and has no way to be handed an
// object.
FatalReportBuffers fatal;
std::atomic<CrashReporter*> installedReporter{nullptr};

// Writes `number` in decimal into `out` (async-signal-safe); returns the characters written.
std::size_t writeDecimal(char* out, unsigned long long number) {
  // The largest 64-bit number has 20 digits, so 24 places suffice. Digits come out lowest first:
  // 407 is gathered as 7, 0, 4 and reversed below. The do loop makes 0 yield one digit. No
  // terminator is written and `out` is not checked, so the caller provides both room and
  // terminator.
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// Appends at `length` and advances it, cutting the text so that the terminator still fits within
// `capacity`.
void appendText(char* out, std::size_t capacity, std::size_t& length, const char* text) {
  while (*text && length + 1 < capacity) out[length++] = *text++;
  out[length] = '\0';
}

// Writes a report file with `headline` and the prepared text. Only async-signal-safe calls.
void writeFatalReport(const char* headline, const char* detail) {
  if (!crashReportConsent() || fatal.directory[0] == '\0') return;
  // Room for the longest case: 1023 characters of folder, 7 for "/crash-", two numbers of up to 20
  // digits, a dash and ".txt" make 1075 plus the terminator. writeDecimal() relies on this, as it
  // checks no bounds.
  char path[1200];
  std::size_t length = 0;
  path[0] = '\0';
  appendText(path, sizeof path, length, fatal.directory);
  appendText(path, sizeof path, length, "/crash-");
  length += writeDecimal(path + length, static_cast<unsigned long long>(time(nullptr)));
  path[length++] = '-';
  length += writeDecimal(path + length, static_cast<unsigned long long>(getpid()));
  path[length] = '\0';
  appendText(path, sizeof path, length, ".txt");
  // O_EXCL refuses to overwrite an earlier report, and mode 0600 keeps the file readable by its
  // owner alone.
  const int file = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (file < 0) return;
  const char* prepared = fatal.text[fatal.current.load()].data();
  ssize_t ignored = write(file, headline, std::strlen(headline));
  if (detail) {
    ignored = write(file, ": ", 2);
    ignored = write(file, detail, std::strlen(detail));
  }
  ignored = write(file, "\n", 1);
  ignored = write(file, prepared, std::strlen(prepared));
  (void)ignored;
  // Pushes the report to the disk now, since the process is about to end.
  fsync(file);
  close(file);
}

void onFatalSignal(int signal) {
  if (!fatal.reporting.exchange(true)) {
    char headline[48];
    std::size_t length = 0;
    headline[0] = '\0';
    appendText(headline, sizeof headline, length, "fatal signal ");
    length += writeDecimal(headline + length, static_cast<unsigned long long>(signal));
    headline[length] = '\0';
    writeFatalReport(headline, nullptr);
  }
  // Die as the process would have without us: the previous disposition, then the signal again.
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    if (kFatalSignals[i] == signal) sigaction(signal, &fatal.previous[i], nullptr);
  }
  // SA_NODEFER left the signal unblocked, so it is delivered here at once, to the disposition just
  // restored.
  raise(signal);
}

void onTerminate() {
  if (!fatal.reporting.exchange(true)) {
    // Building a string is allowed here: a terminate handler runs as an ordinary function, not in
    // signal context.
    const std::string what = whatOf(std::current_exception()).value_or("unknown exception");
    writeFatalReport("uncaught exception", what.c_str());
  }
  // This usually ends in abort(), whose SIGABRT enters onFatalSignal(); `reporting` is already
  // set, so no second report follows. The abort() below covers a previous handler that returns.
  if (fatal.previousTerminate) fatal.previousTerminate();
  std::abort();
}

}  // namespace

std::optional<CrashEvent> filterCrashEvent(CrashEvent event, bool consent) {
  if (!consent) return std::nullopt;
  // Only a user that is present gets replaced, so an event without one stays without one.
  if (event.user) event.user = CrashUser{.id = "anonymous", .name = {}};
  return event;
}

bool keepBreadcrumb(const Breadcrumb& breadcrumb, bool consent) {
  if (!consent) return false;
  return std::find(kPrivateCategories.begin(), kPrivateCategories.end(), breadcrumb.category) ==
         kPrivateCategories.end();
}

std::filesystem::path crashReportDirectoryFrom(const char* xdgStateHome, const char* home) {
  // A relative XDG_STATE_HOME is ignored, as the XDG rule demands, and the home folder is used
  // instead.
  if (xdgStateHome && xdgStateHome[0] == '/') return std::filesystem::path(xdgStateHome) / "tamrik" / "crashes";
  std::string homeFolder = home && home[0] ? home : "";
  if (homeFolder.empty()) {
    // Reached when HOME is unset or empty; the account database then names the folder.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) homeFolder = entry->pw_dir;
  }
  return std::filesystem::path(homeFolder) / ".local" / "state" / "tamrik" / "crashes";
}

std::filesystem::path crashReportDirectory() {
  return crashReportDirectoryFrom(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

CrashReporter::CrashReporter(CrashReportOptions options, CrashUploader uploader)
    : options_(std::move(options)), uploader_(std::move(uploader)) {
  // rfind() with position 0 can match only at the start, which makes it a prefix test.
  if (!options_.endpoint.empty() && options_.endpoint.rfind("https://", 0) != 0) {
    throw std::runtime_error("the crash-report endpoint is not an https:// address");
  }
  if (options_.reportDirectory.empty()) options_.reportDirectory = crashReportDirectory();
  std::error_code error;
  std::filesystem::create_directories(options_.reportDirectory, error);
  if (error) throw std::runtime_error("cannot create " + options_.reportDirectory.string() + ": " + error.message());
  // At most 1023 bytes pass, leaving one for the terminator that installFatalHandlers() copies
  // along.
  if (options_.reportDirectory.string().size() >= sizeof fatal.directory) {
    throw std::runtime_error("the crash-report folder's path is too long");
  }
}

CrashReporter::~CrashReporter() {
  // A reporter that never installed handlers must not disturb those of another one.
  if (!handlersInstalled_) return;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &fatal.previous[i], nullptr);
  std::set_terminate(fatal.previousTerminate);
  fatal.directory[0] = '\0';
  // Released last, so that a new reporter can claim the place only after the old handlers are
  // back.
  installedReporter.store(nullptr);
}

void CrashReporter::addBreadcrumb(Breadcrumb breadcrumb) {
  if (!keepBreadcrumb(breadcrumb, crashReportConsent())) return;
  breadcrumbs_.push_back(std::move(breadcrumb));
  if (breadcrumbs_.size() > options_.maxBreadcrumbs) {
    // Keeps the newest entries: with a limit of 40, the 41st breadcrumb pushes out the first.
    breadcrumbs_.erase(breadcrumbs_.begin(), breadcrumbs_.end() - static_cast<std::ptrdiff_t>(options_.maxBreadcrumbs));
  }
  // Once a handler on another thread has begun its report, the buffer it reads is left alone: a second
  // refresh would write into it.
  if (handlersInstalled_ && !fatal.reporting.load()) {
    // Refresh what a fatal handler would write: the spare buffer, then flip to it.
    const int spare = 1 - fatal.current.load();
    // An empty event leaves out the user and message lines; the handler supplies its own headline
    // instead.
    const std::string text = reportText(CrashEvent{});
    auto& buffer = fatal.text[static_cast<std::size_t>(spare)];
    const std::size_t length = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), length);
    buffer[length] = '\0';
    // Flipped only after the text and its terminator are complete, so a handler reads either the
    // old report or the new one, not a mixture.
    fatal.current.store(spare);
  }
}

std::vector<Breadcrumb> CrashReporter::breadcrumbs() const { return breadcrumbs_; }

std::string CrashReporter::reportText(const CrashEvent& event) const {
  std::string text = "release: " + options_.release + "\nenvironment: " + options_.environment + "\n";
  // Only the id is written; the user's name does not enter the report.
  if (event.user) text += "user: " + event.user->id + "\n";
  if (!event.message.empty()) text += "message: " + event.message + "\n";
  text += "breadcrumbs:\n";
  for (const Breadcrumb& crumb : breadcrumbs_) text += "  [" + crumb.category + "] " + crumb.message + "\n";
  return text;
}

std::optional<std::filesystem::path> CrashReporter::captureEvent(CrashEvent event) {
  std::optional<CrashEvent> kept = filterCrashEvent(std::move(event), crashReportConsent());
  if (!kept) return std::nullopt;
  const std::string report = reportText(*kept);
  const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path path;
  // Two events in the same millisecond would share a name, so the suffix counts up from 0 until
  // the name is free. The process id separates programs running side by side.
  for (int attempt = 0;; ++attempt) {
    path = options_.reportDirectory /
           ("event-" + std::to_string(stamp) + "-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".txt");
    if (!std::filesystem::exists(path)) break;
  }
  std::ofstream file(path, std::ios::binary);
  file << report;
  // Closed before the test because buffered bytes may reach the disk only now, and a full disk
  // would show up only here.
  file.close();
  if (!file) return std::nullopt;
  if (uploader_ && !options_.endpoint.empty()) uploader_(options_.endpoint, report);
  return path;
}

std::size_t CrashReporter::uploadPendingReports() const {
  if (!uploader_ || options_.endpoint.empty() || !crashReportConsent()) return 0;
  std::size_t sent = 0;
  std::error_code error;
  // With the error argument, a folder that can't be opened gives an empty range and the result 0
  // rather than an exception.
  for (const auto& entry : std::filesystem::directory_iterator(options_.reportDirectory, error)) {
    if (!entry.is_regular_file(error) || entry.path().extension() != ".txt") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reading through stream-buffer iterators leaves the stream's state untouched, so this catches
    // a file that failed to open; it is skipped rather than sent as an empty report.
    if (!file.good() && !file.eof()) continue;
    // A refused report stays in the folder for a later call.
    if (!uploader_(options_.endpoint, report)) continue;
    std::filesystem::remove(entry.path(), error);
    ++sent;
  }
  return sent;
}

void CrashReporter::installFatalHandlers() {
  CrashReporter* expected = nullptr;
  // Claims the single place for a reporter; a second call on the same object throws too, since the
  // place is no longer null.
  if (!installedReporter.compare_exchange_strong(expected, this)) {
    throw std::runtime_error("another crash reporter already handles fatal errors");
  }
  const std::string directory = options_.reportDirectory.string();
  std::memcpy(fatal.directory, directory.c_str(), directory.size() + 1);
  const std::string text = reportText(CrashEvent{});
  // Writing straight into the current buffer is possible only because no handler is installed yet.
  // The folder and text must be complete before the sigaction() calls below.
  auto& buffer = fatal.text[static_cast<std::size_t>(fatal.current.load())];
  const std::size_t length = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';

  struct sigaction action = {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND puts the default action back on entry, so a second fault of the same kind inside
  // the handler ends the process instead of recursing.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &action, &fatal.previous[i]);
  fatal.previousTerminate = std::set_terminate(onTerminate);
  handlersInstalled_ = true;
}

}  // namespace tamrik
