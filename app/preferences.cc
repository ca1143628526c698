#include "app/preferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/log.h"

namespace tamrik {
namespace {

constexpr const char* kFileName = "preferences.json";

void logProblem(const std::string& what) { log::warning("Preferences: " + what); }

// An exclusive flock on the store's lock file, held for the lifetime of the object. The lock sits on a
// file of its own because the data file is replaced by rename, which would leave a lock on it behind.
// The kernel drops the lock when the process dies, so a killed writer never blocks the next one.
class StoreLock {
 public:
  explicit StoreLock(const std::filesystem::path& lockFile)
      : handle_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (!handle_.isOpen()) {
      error_ = systemError("cannot open", lockFile, errno);
      return;
    }
    while (::flock(handle_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = systemError("cannot lock", lockFile, errno);
        return;
      }
    }
    held_ = true;
  }
  bool held() const { return held_; }
  const std::string& error() const { return error_; }

 private:
  FileHandle handle_;
  bool held_ = false;
  std::string error_;
};

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// Replaces `file` by a file holding `text` so that at every moment the path names either the old or
// the new complete file:
// 1. write the text to a temporary file in the same folder and fsync it;
// 2. rename it over `file` (atomic within one file system);
// 3. fsync the folder so the rename itself survives a power cut.
// REQUIRES: the store lock is held (the temporary name is shared by all writers).
bool replaceFile(const std::filesystem::path& file, std::string_view text, std::string& error) {
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    FileHandle handle(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!handle.isOpen()) {
      error = systemError("cannot create", temporary, errno);
      return false;
    }
    if (!writeAll(handle.get(), text) || ::fsync(handle.get()) != 0 || !handle.close()) {
      error = systemError("cannot write", temporary, errno);
      ::unlink(temporary.c_str());
      return false;
    }
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    error = systemError("cannot replace", file, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  FileHandle folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.isOpen() || ::fsync(folder.get()) != 0) {
    error = systemError("cannot sync", file.parent_path(), errno);
    return false;
  }
  return true;
}

// Moves a file that cannot be used (`why` says how) out of the way, so that it can be looked at
// later and the store can start afresh without destroying it. A link is moved, never its target.
void setAside(const std::filesystem::path& file, const std::string& why) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  std::filesystem::path target = file.string() + ".corrupt-" + stamp;
  for (int n = 2; std::filesystem::exists(target); ++n) {
    target = file.string() + ".corrupt-" + stamp + "-" + std::to_string(n);
  }
  if (::rename(file.c_str(), target.c_str()) == 0) {
    logProblem(file.string() + " " + why + "; set aside as " + target.filename().string());
  } else {
    logProblem(systemError(why + " and cannot be set aside:", file, errno));
  }
}

// Reads the store's file as it is now. A missing file reads as `fallback`; a file that is refused or
// does not parse is set aside and also reads as `fallback`. Absent, with `error` saying why, when the
// file cannot be read at all. REQUIRES: the store lock is held.
std::optional<Json> readStore(const std::filesystem::path& file, const Json& fallback, std::string& error) {
  FileRead read = readRegularFile(file, FilePreferenceStore::kMaxFileSize);
  switch (read.status) {
    case FileRead::Status::missing:
      return fallback;
    case FileRead::Status::failed:
      error = std::move(read.problem);
      return std::nullopt;
    case FileRead::Status::refused:
      setAside(file, read.problem);
      return fallback;
    case FileRead::Status::ok:
      break;
  }
  if (std::optional<Json> object = parsePreferences(read.bytes)) return object;
  setAside(file, "does not parse");
  return fallback;
}

std::filesystem::path lockFileOf(const std::filesystem::path& file) { return file.string() + ".lock"; }

// The file stores whose writer runs, so that a normal exit that skips their destructors (exit() from
// a quit handler, a store owned by a leaked object) still puts their changes on disk. Never destroyed:
// the exit handler may run after static destructors.
std::mutex& liveStoresMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
// Each store with the process that started its writer: a child made by fork() has no copy of its
// parent's writer threads and must not wait for them.
struct LiveStore {
  FilePreferenceStore* store;
  pid_t process;
};
std::vector<LiveStore>& liveStores() {
  static auto* stores = new std::vector<LiveStore>;
  return *stores;
}

void flushLiveStoresAtExit() {
  std::lock_guard lock(liveStoresMutex());
  for (const LiveStore& live : liveStores()) {
    if (live.process == ::getpid()) live.store->flush();
  }
}

void registerLiveStore(FilePreferenceStore* store) {
  static std::once_flag handlerInstalled;
  std::call_once(handlerInstalled, [] { std::atexit(flushLiveStoresAtExit); });
  std::lock_guard lock(liveStoresMutex());
  liveStores().push_back({store, ::getpid()});
}

void unregisterLiveStore(FilePreferenceStore* store) {
  std::lock_guard lock(liveStoresMutex());
  std::erase_if(liveStores(), [store](const LiveStore& live) { return live.store == store; });
}

}  // namespace

std::optional<Json> parsePreferences(std::string_view text) {
  Json parsed = parseJson(text, /*allowExceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// ---- PreferenceStore ----

std::optional<std::string> PreferenceStore::getString(std::string_view key) {
  Json value = lookup(key);
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> PreferenceStore::getBool(std::string_view key) {
  Json value = lookup(key);
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::optional<std::int64_t> PreferenceStore::getInt(std::string_view key) {
  Json value = lookup(key);
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// ---- MemoryPreferenceStore ----

Json MemoryPreferenceStore::lookup(std::string_view key) {
  auto found = values_.find(key);
  return found == values_.end() ? Json() : *found;
}

void MemoryPreferenceStore::store(std::string_view key, std::optional<Json> value) {
  writes_.emplace_back(key);
  if (value) {
    values_[std::string(key)] = std::move(*value);
  } else {
    values_.erase(std::string(key));
  }
}

// ---- FilePreferenceStore ----

FilePreferenceStore::FilePreferenceStore(std::filesystem::path directory, WriteStatusListener onWriteStatus)
    : directory_(std::move(directory)), file_(directory_ / kFileName), onWriteStatus_(std::move(onWriteStatus)) {}

FilePreferenceStore::~FilePreferenceStore() {
  if (!writer_) return;
  unregisterLiveStore(this);
  flush();
  writer_->stop(SerialExecutor::Queued::run);
}

void FilePreferenceStore::ensureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  std::error_code error;
  std::filesystem::create_directories(directory_, error);
  if (error) logProblem("cannot create " + directory_.string() + ": " + error.message());
  // Read under the lock: a file being set aside must not be one another process has just replaced.
  StoreLock lock(lockFileOf(file_));
  if (!lock.held()) logProblem(lock.error());
  std::string readError;
  if (std::optional<Json> object = readStore(file_, Json::object(), readError)) {
    values_ = std::move(*object);
  } else {
    logProblem(readError);
  }
  onDisk_ = values_;
  writer_.emplace("tamrik-prefs");
  registerLiveStore(this);
}

Json FilePreferenceStore::lookup(std::string_view key) {
  ensureLoaded();
  auto found = values_.find(key);
  return found == values_.end() ? Json() : *found;
}

void FilePreferenceStore::store(std::string_view key, std::optional<Json> value) {
  ensureLoaded();
  if (value) {
    values_[std::string(key)] = *value;
  } else {
    values_.erase(std::string(key));
  }
  std::lock_guard lock(mutex_);
  pending_.insert_or_assign(std::string(key), std::move(value));
  ++changeSeq_;
  queueWrite();
}

bool FilePreferenceStore::flush() {
  if (!writer_) return true;
  std::unique_lock lock(mutex_);
  const std::uint64_t target = changeSeq_;
  if (durableSeq_ >= target) return true;
  // A write queued from now on takes every change up to the target; one that fails is tried again.
  const std::uint64_t attemptsBefore = attempts_;
  queueWrite();
  attemptDone_.wait(lock, [&] {
    return durableSeq_ >= target || (attempts_ > attemptsBefore && attemptedSeq_ >= target);
  });
  return durableSeq_ >= target;
}

void FilePreferenceStore::queueWrite() {
  if (writeQueued_) return;
  writeQueued_ = true;
  writer_->submit([this] { writePending(); });
}

void FilePreferenceStore::writePending() {
  std::unique_lock lock(mutex_);
  writeQueued_ = false;
  if (pending_.empty()) return;
  // Take everything that has piled up; the UI thread keeps adding to a fresh map meanwhile.
  Changes batch = std::move(pending_);
  pending_.clear();
  const std::uint64_t taken = changeSeq_;
  lock.unlock();
  const bool written = writeOut(batch);
  // Told before flush() can return, so that whoever flushed finds the owner told.
  const WriteStatus status = written ? WriteStatus::working : WriteStatus::failing;
  if (status != writeStatus_) {
    writeStatus_ = status;
    if (onWriteStatus_) onWriteStatus_(status);
  }
  lock.lock();
  if (written) {
    durableSeq_ = taken;
  } else {
    // Keep the failed changes for the next attempt, unless a newer change replaced one meanwhile.
    for (auto& [key, value] : batch) pending_.try_emplace(key, std::move(value));
  }
  attemptedSeq_ = taken;
  ++attempts_;
  attemptDone_.notify_all();
}

// One coalesced write: merge this store's changes into the file as it is on disk now.
bool FilePreferenceStore::writeOut(const Changes& changes) {
  std::string error;
  try {
    StoreLock lock(lockFileOf(file_));
    if (!lock.held()) {
      logProblem(lock.error());
      return false;
    }
    std::optional<Json> merged = readStore(file_, onDisk_, error);
    if (!merged) {
      logProblem(error + "; changes kept for the next write");
      return false;
    }
    for (const auto& [key, value] : changes) {
      if (value) {
        (*merged)[key] = *value;
      } else {
        merged->erase(key);
      }
    }
    // Invalid UTF-8 in a text is replaced rather than failing the whole write.
    const std::string text = merged->dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
    if (text.size() > kMaxFileSize) {
      logProblem(file_.string() + " would take " + std::to_string(text.size()) + " bytes, more than the " +
                 std::to_string(kMaxFileSize) + " it may hold; changes kept for the next write");
      return false;
    }
    if (!replaceFile(file_, text, error)) {
      logProblem(error);
      return false;
    }
    onDisk_ = std::move(*merged);
    return true;
  } catch (const std::exception& failure) {
    logProblem(std::string("cannot write ") + file_.string() + ": " + failure.what());
    return false;
  }
}

// ---- Where the store lives ----

std::filesystem::path preferencesDirectoryFrom(const char* xdgDataHome, const char* home) {
  if (xdgDataHome && xdgDataHome[0] == '/') return std::filesystem::path(xdgDataHome) / "tamrik";
  std::filesystem::path homeFolder;
  if (home && home[0] != '\0') {
    homeFolder = home;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
    homeFolder = entry->pw_dir;
  } else {
    homeFolder = ".";
  }
  return homeFolder / ".local" / "share" / "tamrik";
}

std::filesystem::path preferencesDirectory() {
  return preferencesDirectoryFrom(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace tamrik
