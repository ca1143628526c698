// The key-value preferences store: texts, booleans and integers under string keys.
//
// PreferenceStore is the front door the settings and the saved match use. FilePreferenceStore keeps
// the values as one JSON object in a file; MemoryPreferenceStore keeps them in memory only (tests and
// tools that must not touch the player's files).
//
// Every store is used from one thread (the UI thread). Reads are served from memory; a write updates
// memory at once and reaches the file later, without the caller waiting for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/serial_executor.h"

namespace tamrik {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  // The value under `key`, or absent when there is none or it was stored with another type (a float,
  // a text read as a number, ...). getInt accepts only whole numbers that fit 64 bits.
  std::optional<std::string> getString(std::string_view key);
  std::optional<bool> getBool(std::string_view key);
  std::optional<std::int64_t> getInt(std::string_view key);

  void setString(std::string_view key, std::string value) { store(key, Json(std::move(value))); }
  void setBool(std::string_view key, bool value) { store(key, Json(value)); }
  void setInt(std::string_view key, std::int64_t value) { store(key, Json(value)); }
  void remove(std::string_view key) { store(key, std::nullopt); }

  // Blocks until every change made before the call has been written out (or the attempt to write it
  // has failed). Returns true when all of them are durable.
  virtual bool flush() = 0;

 protected:
  // The stored value, or a null Json when there is none.
  virtual Json lookup(std::string_view key) = 0;
  // Stores `value` under `key`, or removes the key when `value` is absent.
  virtual void store(std::string_view key, std::optional<Json> value) = 0;
};

// The store kept in memory only. `writes()` lists the keys set or removed, in order, so that a test
// can tell what was written and when nothing was.
class MemoryPreferenceStore final : public PreferenceStore {
 public:
  bool flush() override { return true; }
  const std::vector<std::string>& writes() const { return writes_; }
  // Puts a raw JSON value under a key, as a damaged or foreign file might hold it (tests).
  void putRaw(std::string_view key, Json value) { values_[std::string(key)] = std::move(value); }

 protected:
  Json lookup(std::string_view key) override;
  void store(std::string_view key, std::optional<Json> value) override;

 private:
  Json values_ = Json::object();
  std::vector<std::string> writes_;
};

// The store kept in `<directory>/preferences.json`.
//
// - Load: the first get or set reads the whole file into memory (and creates the directory). A file
//   that does not parse as a JSON object, or that is refused unread, is renamed to
//   "preferences.json.corrupt-<UTC time>", one warning line is logged, and the store starts empty.
//   Refused are whatever is not a regular file (a FIFO, a device, a folder, a link to one of these:
//   the link itself is renamed, never its target) and a file of more than kMaxFileSize bytes.
// - Writes: changes go to one writer thread (a SerialExecutor), which coalesces whatever has piled up
//   by the time its write runs into that one write:
//   under an exclusive flock on "preferences.json.lock" it reads the file as it is now on disk,
//   applies only the keys this store changed (so another process using the same file keeps its own
//   keys), writes "preferences.json.tmp", fsyncs it, renames it over the file and fsyncs the
//   directory. The file on disk is therefore always a complete earlier or later version, even when
//   the process is killed mid-write.
// - A failed write is logged and kept; the next change or flush() retries it. A write whose file
//   would be larger than kMaxFileSize fails as well, so that the store never leaves a file behind
//   that it would refuse to read.
// - Completion: flush() blocks until the changes made so far are on disk; the destructor flushes and
//   stops the writer. A store still alive when the process exits normally (return from main or
//   exit()) is flushed by an exit handler, so every change made before a normal exit is on disk
//   whether or not its owner got to destroy it.
// - Outcome: the owner's WriteStatusListener hears when the writes start failing and when they work
//   again, once for each such change, so that a run of failures is told once however many attempts
//   it holds.
class FilePreferenceStore final : public PreferenceStore {
 public:
  // Whether the writes to the file work. A store starts as working.
  enum class WriteStatus : std::uint8_t { working, failing };
  // Called on the writer thread, never on the thread that uses the store: once with failing when a
  // write fails after the last one worked (or as the first), once with working when a write works
  // after one failed, before flush() returns for that write. REQUIRES: does not throw and does not
  // call the store.
  using WriteStatusListener = std::function<void(WriteStatus)>;

  // The largest file the store reads or writes. Real files hold a few kilobytes (the settings and one
  // round's saved match); a file beyond this is not one of ours, and refusing it keeps a damaged or
  // foreign file from filling the memory of the program that parses it.
  static constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

  explicit FilePreferenceStore(std::filesystem::path directory, WriteStatusListener onWriteStatus = {});
  ~FilePreferenceStore() override;
  FilePreferenceStore(const FilePreferenceStore&) = delete;
  FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

  bool flush() override;

  const std::filesystem::path& filePath() const { return file_; }

 protected:
  Json lookup(std::string_view key) override;
  void store(std::string_view key, std::optional<Json> value) override;

 private:
  using Changes = std::map<std::string, std::optional<Json>, std::less<>>;

  void ensureLoaded();
  // Queues a write unless one is queued already; REQUIRES mutex_ held.
  void queueWrite();
  // The writer's job: writes out everything pending.
  void writePending();
  bool writeOut(const Changes& changes);

  const std::filesystem::path directory_;
  const std::filesystem::path file_;
  const WriteStatusListener onWriteStatus_;

  // UI thread only.
  bool loaded_ = false;
  Json values_ = Json::object();

  // Writer thread only: the file's contents as last read or written, so that a file damaged behind
  // our back is rebuilt from it rather than from nothing; and the status the listener last heard.
  Json onDisk_ = Json::object();
  WriteStatus writeStatus_ = WriteStatus::working;

  // Shared between the UI thread and the writer, guarded by mutex_. Changes are numbered; a write
  // takes every pending change, up to changeSeq_ at that moment.
  std::mutex mutex_;
  std::condition_variable attemptDone_;
  Changes pending_;
  std::uint64_t changeSeq_ = 0;
  std::uint64_t attemptedSeq_ = 0;
  std::uint64_t durableSeq_ = 0;
  std::uint64_t attempts_ = 0;
  bool writeQueued_ = false;

  // Started on first use; last, so that it is joined before the rest goes.
  std::optional<SerialExecutor> writer_;
};

// The values the text of a preferences file holds: its JSON object, or absent when it holds none (it
// does not parse, holds a number beyond the range of a double or nests too deeply, or its value is
// not an object); FilePreferenceStore then sets the file aside. Never throws.
std::optional<Json> parsePreferences(std::string_view text);

// The folder of the player's store: `$XDG_DATA_HOME/tamrik` when that variable holds an absolute
// path, otherwise `$HOME/.local/share/tamrik` (the home folder from the password database when HOME
// is unset).
std::filesystem::path preferencesDirectory();
// The same rule on given values (either may be null).
std::filesystem::path preferencesDirectoryFrom(const char* xdgDataHome, const char* home);

}  // namespace tamrik
