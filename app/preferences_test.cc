/*
 * Exercises the file-backed preference store against real files in scratch folders. Changes are
 * made in memory, pushed to disk by flush(), by destroying the store or by process exit, and then
 * checked by parsing preferences.json or by opening a second store on the same folder. A shared
 * table of damaged files drives the loading and rebuilding tests, and a pair of make/clear actions
 * drives the tests of failing writes. Declaration order matters throughout: the folder comes
 * first, then the log capture or recorder, then the store, so that the store is destroyed while
 * the things it uses still exist. Two tests fork, because they need a process exit or a change of
 * user.
 */
#include "app/preferences.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_settings.h"
#include "app/preferences_testing.h"
#include "base/log.h"

namespace tamrik {
namespace {

using testing::ScratchFolder;
using testing::readText;
using testing::writeText;

// Captures the lines logged while it lives, from any thread: the store's writer logs its failures, and
// a write retried behind a failed flush() may still be logging when the test reads.
class LogCapture {
 public:
  // Returns a copy taken under the lock, so the caller can walk the lines while a store's writer
  // thread is still adding more.
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  // Declared last on purpose of lifetime: the mutex and the vector exist before the sink can call
  // the lambda, and they are destroyed after the sink. The lambda holds `this`, so the object has
  // to stay where it was built; the mutex member already rules out copying and moving.
  log::ScopedSink sink_{[this](log::Level, std::string_view line) {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
  }};
};

// Parses with exceptions on, so a missing or broken file ends the test with a parse error:
// readText gives "" for a file it cannot open, and "" is not JSON.
Json fileContents(const ScratchFolder& folder) {
  return Json::parse(readText(folder.path() / "preferences.json"));
}

TEST(PreferencesTest, ValuesOfEachTypeSurviveAReload) {
  ScratchFolder folder;
  {
    FilePreferenceStore store(folder.path());
    store.setString("text", "Гусь \"quoted\"\n");
    store.setBool("flag", false);
    store.setInt("big", std::numeric_limits<std::int64_t>::max());
    store.setInt("small", std::numeric_limits<std::int64_t>::min());
    store.setInt("gone", 5);
    store.remove("gone");
    // Reads come from memory at once, before anything is on disk.
    EXPECT_EQ(store.getString("text"), "Гусь \"quoted\"\n");
    EXPECT_EQ(store.getInt("gone"), std::nullopt);
  }
  // The first store was destroyed at the end of the block above, so these values can come from
  // nowhere but the file. The two integer limits would lose digits if they passed through a double
  // on the way.
  FilePreferenceStore reopened(folder.path());
  EXPECT_EQ(reopened.getString("text"), "Гусь \"quoted\"\n");
  EXPECT_EQ(reopened.getBool("flag"), false);
  EXPECT_EQ(reopened.getInt("big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(reopened.getInt("small"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(reopened.getInt("gone"), std::nullopt);
  EXPECT_EQ(reopened.getString("never"), std::nullopt);
}

TEST(PreferencesTest, AValueOfTheWrongTypeReadsAsAbsentForThatKeyOnly) {
  ScratchFolder folder;
  // Near misses for each getter: 1.0 is whole but stored as a float, "12" is a text that looks
  // like a number, 1 is not taken as a bool, and 18446744073709551615 is a valid unsigned number
  // above the signed 64-bit maximum of 9223372036854775807. The good keys beside them must still
  // be readable.
  writeText(folder.path() / "preferences.json",
            R"({"float": 1.0, "text": "12", "number": 1, "null": null, "list": [1],
                "huge": 18446744073709551615, "good": 7, "yes": true})");
  FilePreferenceStore store(folder.path());
  EXPECT_EQ(store.getInt("float"), std::nullopt);
  EXPECT_EQ(store.getInt("text"), std::nullopt);
  EXPECT_EQ(store.getString("number"), std::nullopt);
  EXPECT_EQ(store.getBool("number"), std::nullopt);
  EXPECT_EQ(store.getBool("null"), std::nullopt);
  EXPECT_EQ(store.getString("list"), std::nullopt);
  EXPECT_EQ(store.getInt("huge"), std::nullopt);
  EXPECT_EQ(store.getInt("yes"), std::nullopt);
  EXPECT_EQ(store.getInt("good"), 7);
  EXPECT_EQ(store.getBool("yes"), true);
  EXPECT_EQ(store.getString("text"), "12");
}

// A preferences.json the store cannot use, and how to make one.
struct Damage {
  const char* name;
  // Expects the path to be free: mkfifo, bind and the creation of a link all fail on an existing
  // entry, so a caller with a file already there removes it first.
  std::function<void(const std::filesystem::path&)> make;
};

const std::vector<Damage>& damages() {
  using Path = std::filesystem::path;
  static const std::vector<Damage> all = {
      {"text cut short", [](const Path& file) { writeText(file, "{\"set_sound_on\": tr"); }},
      {"an empty file", [](const Path& file) { writeText(file, ""); }},
      {"a list", [](const Path& file) { writeText(file, "[1, 2]"); }},
      {"a text", [](const Path& file) { writeText(file, "\"text\""); }},
      {"a number beyond the double range", [](const Path& file) { writeText(file, R"({"set_sound_on": 1e400})"); }},
      {"a negative one deep inside", [](const Path& file) { writeText(file, R"({"a": {"b": [1, -1e400]}})"); }},
      {"a FIFO", [](const Path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const Path& file) { std::filesystem::create_symlink("/dev/zero", file); }},
      {"a folder", [](const Path& file) { std::filesystem::create_directory(file); }},
      {"a socket",
       [](const Path& file) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Strictly less, because strcpy also writes the terminating zero into the fixed-size
         // sun_path.
         ASSERT_LT(file.string().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, file.c_str());
         // Binding is what creates the socket entry in the folder. The entry stays there after the
         // descriptor is closed.
         ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
      {"an object one byte beyond the size limit",
       [](const Path& file) {
         // {"a":"xx...x"} takes 8 bytes besides the x's.
         writeText(file, "{\"a\":\"" + std::string(FilePreferenceStore::kMaxFileSize - 7, 'x') + "\"}");
       }},
  };
  return all;
}

// The one entry of `folder` whose name starts with "preferences.json.corrupt-", or an empty path.
std::filesystem::path setAsideEntry(const ScratchFolder& folder) {
  // Stays empty when nothing was set aside, which callers test for. A second match is reported as
  // a failure but does not stop the search, so the last name in sorted order is returned.
  std::filesystem::path found;
  for (const std::string& name : folder.entries()) {
    if (name.starts_with("preferences.json.corrupt-")) {
      EXPECT_TRUE(found.empty()) << "more than one entry set aside";
      found = folder.path() / name;
    }
  }
  return found;
}

TEST(PreferencesTest, AFileThatCannotBeUsedIsSetAsideAndTheStoreStartsEmpty) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "preferences.json";
    damage.make(file);
    // symlink_status looks at the entry itself. Following the link to /dev/zero would report a
    // character device, and the comparison with the entry set aside would no longer show that the
    // link was kept as a link.
    const std::filesystem::file_type type = std::filesystem::symlink_status(file).type();
    // Text is read from regular files alone: reading the FIFO would block for want of a writer,
    // and reading through the link to /dev/zero would never end.
    const std::string damagedText = type == std::filesystem::file_type::regular ? readText(file) : "";
    LogCapture log;
    {
      FilePreferenceStore store(folder.path());
      EXPECT_EQ(store.getBool("set_sound_on"), std::nullopt);
      EXPECT_EQ(store.getString("a"), std::nullopt);
      store.setBool("set_sound_on", false);
    }
    // Read after the store is gone, so its final write is covered too. The single line is the one
    // about setting the file aside; writing the fresh file must add none.
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("set aside"), std::string::npos) << lines[0];
    // The entry itself is kept under the new name (a link as a link, a FIFO as a FIFO), and a fresh
    // regular file holds the new value.
    const std::filesystem::path aside = setAsideEntry(folder);
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(std::filesystem::symlink_status(aside).type(), type);
    if (type == std::filesystem::file_type::regular) {
      // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing the whole text, which
      // for the oversized case is longer than kMaxFileSize.
      EXPECT_TRUE(readText(aside) == damagedText);
    }
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), std::filesystem::file_type::regular);
    EXPECT_EQ(fileContents(folder), Json::parse(R"({"set_sound_on": false})"));
  }
}

TEST(PreferencesTest, AFileWithANumberBeyondTheDoubleRangeLeavesEverySettingAtItsDefault) {
  ScratchFolder folder;
  // The first two values are valid and differ from the defaults checked below. One number out of
  // range makes the whole file unusable, so neither of them may get through to the settings.
  writeText(folder.path() / "preferences.json",
            R"({"set_sound_on": false, "set_table_felt": "blue", "huge": 1e400})");
  FilePreferenceStore store(folder.path());
  AppSettings settings(store);
  settings.load();
  EXPECT_TRUE(settings.soundOn());
  EXPECT_EQ(settings.tableFelt(), TableFelt::moss);
  EXPECT_FALSE(setAsideEntry(folder).empty());
}

TEST(PreferencesTest, AFileDamagedAfterLoadingIsRebuiltFromWhatWasKnownPlusTheChange) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.name);
    ScratchFolder folder;
    const std::filesystem::path file = folder.path() / "preferences.json";
    writeText(file, R"({"kept": "yes"})");
    LogCapture log;
    FilePreferenceStore store(folder.path());
    // Shows that the value was loaded before the damage. From here on the store's memory is the
    // one place that still has it.
    EXPECT_EQ(store.getString("kept"), "yes");
    std::filesystem::remove(file);
    damage.make(file);
    store.setInt("new", 1);
    // The write meets the damaged entry, sets it aside and builds the new file from the known
    // values plus the change, so flush() succeeds in spite of the damage.
    ASSERT_TRUE(store.flush());
    EXPECT_EQ(fileContents(folder), Json::parse(R"({"kept": "yes", "new": 1})"));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(setAsideEntry(folder).empty());
  }
}

TEST(PreferencesTest, AWriteThatWouldMakeTheFileTooLargeToReadBackFailsAndLeavesTheFileAsItWas) {
  ScratchFolder folder;
  LogCapture log;
  FilePreferenceStore store(folder.path());
  store.setInt("before", 1);
  ASSERT_TRUE(store.flush());
  // The text alone is as long as the limit, so the key, the quotes and the braces push the file
  // over it.
  store.setString("big", std::string(FilePreferenceStore::kMaxFileSize, 'x'));
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"before": 1})"));
  // One line per failed attempt: flush() returns after the first, a retry queued meanwhile may follow.
  const std::vector<std::string> failures = log.lines();
  EXPECT_FALSE(failures.empty());
  for (const std::string& line : failures) EXPECT_NE(line.find("it may hold"), std::string::npos) << line;
  // A value of a size the file can hold goes out with the next write.
  store.setString("big", std::string(FilePreferenceStore::kMaxFileSize - 100, 'x'));
  // The smaller text replaces the refused one in memory, so the store recovers without being
  // reopened. The 100 bytes left free hold the other key and the punctuation.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(fileContents(folder).size(), 2u);
  FilePreferenceStore reopened(folder.path());
  EXPECT_EQ(reopened.getString("big")->size(), FilePreferenceStore::kMaxFileSize - 100);
}

TEST(PreferencesTest, TwoStoresOnOneFileKeepEachOthersKeys) {
  ScratchFolder folder;
  FilePreferenceStore first(folder.path());
  // Both stores open before anything is written, so neither has loaded the other's key. Each write
  // therefore has to merge its own changes into what the file holds at that moment.
  FilePreferenceStore second(folder.path());
  first.setString("first_a", "1");
  second.setString("second_a", "2");
  ASSERT_TRUE(first.flush());
  ASSERT_TRUE(second.flush());
  first.remove("first_a");
  first.setBool("first_b", true);
  // This write has to drop first_a yet keep second_a, a key that this store never set. Writing out
  // just its own values would lose it.
  ASSERT_TRUE(first.flush());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"second_a": "2", "first_b": true})"));
}

TEST(PreferencesTest, TwoStoresWritingAtTheSameTimeLoseNoKey) {
  ScratchFolder folder;
  constexpr int kKeys = 60;
  // Each thread has its own store on the shared folder, so the two meet in the file and not in
  // memory. The flushes at i = 0, 4, ... 56 give 15 forced writes per thread to interleave, and
  // the destructor at the end of the lambda puts out the rest.
  auto writeKeys = [&folder](const std::string& prefix) {
    FilePreferenceStore store(folder.path());
    for (int i = 0; i < kKeys; ++i) {
      store.setInt(prefix + std::to_string(i), i);
      if (i % 4 == 0) store.flush();
    }
  };
  std::thread a(writeKeys, "a");
  std::thread b(writeKeys, "b");
  // Both joins must come before the file is read: a thread ends after its store is destroyed, and
  // that is when its last changes are sure to be on disk.
  a.join();
  b.join();
  Json contents = fileContents(folder);
  // The default of -1 marks a missing key and cannot be confused with a stored value, since those
  // run from 0 to 59.
  for (int i = 0; i < kKeys; ++i) {
    // std::string(prefix) + ...: GCC 12 warns falsely of an overlap on "a" + std::to_string(i).
    for (const char* prefix : {"a", "b"}) EXPECT_EQ(contents.value(std::string(prefix) + std::to_string(i), -1), i);
  }
}

TEST(PreferencesTest, DestroyingTheStorePutsEveryChangeOnDisk) {
  ScratchFolder folder;
  {
    FilePreferenceStore store(folder.path());
    // Sets the same key 501 times without a flush. The intermediate values need not reach the
    // file, but the last one, 500, must.
    for (int i = 0; i <= 500; ++i) store.setInt("counter", i);
    store.setString("last", "done");
  }
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"counter": 500, "last": "done"})"));
  // No temporary file is left behind.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
}

TEST(PreferencesTest, ExitingWithoutDestroyingTheStoreStillPutsEveryChangeOnDisk) {
  constexpr std::size_t kLength = 25000;
  ScratchFolder folder;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // exit() runs no destructor of this frame: only the store's exit handler can write the changes.
    // Long texts keep the writer busy, so that without that handler the process ends first; together
    // they stay within the file size the store may write.
    FilePreferenceStore store(folder.path());
    // Forty texts of 25000 characters make 1,000,000 characters in all. The letter depends on the
    // index, so a text stored under the wrong key shows up: text39 is filled with 'a' + 13, which
    // is 'n'.
    for (int i = 0; i < 40; ++i) store.setString("text" + std::to_string(i), std::string(kLength, 'a' + i % 26));
    store.setString("last", "done");
    // Leaves the child's copy of ScratchFolder undestroyed as well, so the folder is still there
    // for the parent to inspect.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const Json contents = fileContents(folder);
  EXPECT_EQ(contents.value("last", ""), "done");
  // The 40 texts plus "last".
  EXPECT_EQ(contents.size(), 41u);
  EXPECT_TRUE(contents.value("text39", "") == std::string(kLength, 'a' + 39 % 26));
}

TEST(PreferencesTest, AFailedWriteIsReportedByFlushAndRetriedLater) {
  ScratchFolder folder;
  LogCapture log;
  FilePreferenceStore store(folder.path());
  store.setInt("before", 1);
  ASSERT_TRUE(store.flush());
  // A folder where the temporary file should go makes every write fail.
  std::filesystem::create_directory(folder.path() / "preferences.json.tmp");
  store.setInt("during", 2);
  EXPECT_FALSE(store.flush());
  EXPECT_FALSE(log.lines().empty());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"before": 1})"));
  std::filesystem::remove(folder.path() / "preferences.json.tmp");
  // No new change is made before this flush: the value of "during" was kept as unwritten when the
  // earlier write failed, and it goes out now.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"before": 1, "during": 2})"));
}

// A cause of failing writes: `make` puts it in place (again, if need be), `clear` takes it away.
struct WriteFault {
  const char* name;
  std::function<void(const std::filesystem::path& folder)> make;
  std::function<void(const std::filesystem::path& folder)> clear;
};

// What the store's owner hears of its writes. The store calls the listener before flush() returns, so
// the test reads the list after each flush without a lock of its own.
struct StatusRecorder {
  std::vector<FilePreferenceStore::WriteStatus> heard;
  FilePreferenceStore::WriteStatusListener listener() {
    // Captures `this`, so the recorder must stay in place and outlive the store that holds the
    // listener.
    return [this](FilePreferenceStore::WriteStatus status) { heard.push_back(status); };
  }
};

// Writes work, then fail three times in a row, then work twice, then fail again: the owner hears of
// each change of status once.
void checkStatusReports(const std::filesystem::path& folder, const WriteFault& fault) {
  using enum FilePreferenceStore::WriteStatus;
  using Heard = std::vector<FilePreferenceStore::WriteStatus>;
  SCOPED_TRACE(fault.name);
  // Declared before the store, so it is still alive if the store's destructor writes and reports a
  // status.
  StatusRecorder recorder;
  FilePreferenceStore store(folder, recorder.listener());
  store.setInt("a", 1);
  ASSERT_TRUE(store.flush());
  // A first write that succeeds is no news: the store counts as working from the start, and the
  // listener is called on a change alone.
  EXPECT_EQ(recorder.heard, Heard{});
  // Sets b to 0, 1 and 2 while nothing can be written, so the file checked further down must show
  // 2, the latest value. The three failures together give one report.
  for (int attempt = 0; attempt < 3; ++attempt) {
    fault.make(folder);
    store.setInt("b", attempt);
    EXPECT_FALSE(store.flush());
  }
  EXPECT_EQ(recorder.heard, Heard{failing});
  fault.clear(folder);
  EXPECT_TRUE(store.flush());
  // A second success in a row, which must not repeat the report of working.
  store.setInt("c", 3);
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(recorder.heard, (Heard{failing, working}));
  EXPECT_EQ(Json::parse(readText(folder / "preferences.json")), Json::parse(R"({"a": 1, "b": 2, "c": 3})"));
  fault.make(folder);
  store.setInt("d", 4);
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(recorder.heard, (Heard{failing, working, failing}));
  // Removed before the store goes out of scope, so that its last write of "d" is not blocked and
  // the scratch folder can be deleted afterwards.
  fault.clear(folder);
}

TEST(PreferencesTest, TheOwnerHearsOnceWhenWritesStartFailingAndOnceWhenTheyWorkAgain) {
  using Path = std::filesystem::path;
  auto inTheWay = [](const char* name) {
    return WriteFault{name,
                      [name](const Path& folder) {
                        // Clears the name first because it may be taken by a regular file, such as
                        // the lock file left by the successful first write, or by the folder from
                        // the previous attempt. create_directory would report an error on a
                        // regular file.
                        std::filesystem::remove(folder / name);
                        std::filesystem::create_directory(folder / name);
                      },
                      [name](const Path& folder) { std::filesystem::remove(folder / name); }};
  };
  const WriteFault faults[] = {
      inTheWay("preferences.json.lock"),  // the lock cannot be taken
      inTheWay("preferences.json.tmp"),   // the new version cannot be created
  };
  for (const WriteFault& fault : faults) {
    ScratchFolder folder;
    LogCapture quiet;
    checkStatusReports(folder.path(), fault);
  }
}

TEST(PreferencesTest, AReadOnlyFolderIsHeardOfOnceAndClearedWhenItBecomesWritable) {
  ScratchFolder folder;
  // Giving up root cannot be undone within a process, so the check runs in a child and the test
  // process keeps its user for the tests that follow.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Folder permissions do not stop root: the check runs as an ordinary user that owns the folder.
    constexpr uid_t kNobody = 65534;
    // The order is fixed: the folder is handed over and the group changed while the process is
    // still root, because after setuid it may do neither. A failed step ends the child with status
    // 2, apart from the 1 used for failed checks.
    if (::geteuid() == 0 &&
        (::chown(folder.path().c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(2);
    }
    LogCapture quiet;
    checkStatusReports(folder.path(), {"a read-only folder",
                                       [](const std::filesystem::path& at) { ::chmod(at.c_str(), 0555); },
                                       [](const std::filesystem::path& at) { ::chmod(at.c_str(), 0755); }});
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Failures recorded in the child stay in its own copy of the test state, so the exit status is
  // what makes this test fail in the parent.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(PreferencesTest, TheFolderIsCreatedOnFirstUse) {
  ScratchFolder folder;
  const std::filesystem::path nested = folder.path() / "data" / "tamrik";
  {
    FilePreferenceStore store(nested);
    // Opening a store leaves the disk alone. The first write creates both missing levels, "data"
    // and "tamrik".
    EXPECT_FALSE(std::filesystem::exists(nested));
    store.setBool("set_sound_on", true);
  }
  EXPECT_TRUE(std::filesystem::exists(nested / "preferences.json"));
}

TEST(PreferencesTest, TheFolderFollowsXdgDataHomeThenHome) {
  struct Case {
    const char* xdgDataHome;
    const char* home;
    const char* expected;
  };
  // An empty or relative XDG_DATA_HOME counts as unset, and the path then falls back to
  // .local/share under the home folder.
  const Case cases[] = {
      {"/data", "/home/p", "/data/tamrik"},
      {nullptr, "/home/p", "/home/p/.local/share/tamrik"},
      {"", "/home/p", "/home/p/.local/share/tamrik"},
      {"relative/dir", "/home/p", "/home/p/.local/share/tamrik"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preferencesDirectoryFrom(c.xdgDataHome, c.home), std::filesystem::path(c.expected))
        << (c.xdgDataHome ? c.xdgDataHome : "(unset)");
  }
}

TEST(PreferencesTest, TheMemoryStoreListsItsWritesAndReadsWrongTypesAsAbsent) {
  MemoryPreferenceStore store;
  // Puts a value in place without going through a setter. It does not appear in the list of writes
  // checked at the end.
  store.putRaw("odd", Json(2.5));
  EXPECT_EQ(store.getInt("odd"), std::nullopt);
  store.setInt("n", 3);
  store.remove("n");
  EXPECT_EQ(store.getInt("n"), std::nullopt);
  // "n" is listed twice, once for setInt and once for remove: a removal counts as a write of its
  // key.
  EXPECT_EQ(store.writes(), (std::vector<std::string>{"n", "n"}));
}

}  // namespace
}  // namespace tamrik
