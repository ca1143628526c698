/*
 * Checks the preference stores through their public calls and then, for the file store, by reading
 * preferences.json itself. Each test that touches the disk works in a scratch folder of its own,
 * so nothing carries over between tests. The order of calls matters: the first get or set decides
 * when the file is loaded, and a flush or the end of a store's scope is what makes the file ready
 * to compare. Log lines are captured where damage or a failed write should be reported.
 */
#include "app/preferences.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/preferences_testing.h"
#include "base/log.h"

namespace tamrik {
namespace {

using testing::ScratchFolder;
using testing::readText;
using testing::writeText;

// Captures the lines logged while it lives.
struct LogCapture {
  std::vector<std::string> lines;
  // Declared after lines, so the vector exists before the sink can be called and is destroyed
  // after it.
  log::ScopedSink sink{[this](log::Level, std::string_view line) { lines.emplace_back(line); }};
};

// Parses strictly: a missing file reads as empty text, and the parse then throws and fails the
// test instead of passing as an empty object.
Json fileContents(const ScratchFolder& folder) {
  return Json::parse(readText(folder.path() / "preferences.json"));
}

TEST(PreferencesTest, ValuesOfEachTypeSurviveAReload) {
  ScratchFolder folder;
  {
    FilePreferenceStore store(folder.path());
    store.setString("text", "Гусь \"quoted\"\n");
    // False is stored on purpose: read back, it must differ from the absent value that a lost key
    // would give.
    store.setBool("flag", false);
    store.setInt("big", std::numeric_limits<std::int64_t>::max());
    store.setInt("small", std::numeric_limits<std::int64_t>::min());
    store.setInt("gone", 5);
    store.remove("gone");
    // Reads come from memory at once, before anything is on disk.
    EXPECT_EQ(store.getString("text"), "Гусь \"quoted\"\n");
    EXPECT_EQ(store.getInt("gone"), std::nullopt);
  }
  // The first store's scope has ended, so its destructor has flushed, and this one can only know
  // the values from the file.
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
  // Near misses for each getter: 1.0 is whole but stored as a float, and 18446744073709551615 is
  // 2^64 - 1, a whole number too large for a signed 64-bit integer.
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

TEST(PreferencesTest, AFileThatDoesNotParseIsSetAsideAndTheStoreStartsEmpty) {
  // The last two texts are valid JSON but not objects, so parsing alone is not enough to accept a
  // file.
  for (const std::string damaged : {"{\"set_sound_on\": tr", "", "[1, 2]", "\"text\""}) {
    SCOPED_TRACE(damaged);
    ScratchFolder folder;
    writeText(folder.path() / "preferences.json", damaged);
    LogCapture log;
    {
      FilePreferenceStore store(folder.path());
      // This read triggers the load, which sets the file aside before the new value is written.
      EXPECT_EQ(store.getBool("set_sound_on"), std::nullopt);
      store.setBool("set_sound_on", false);
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("set aside"), std::string::npos) << log.lines[0];
    // The damaged bytes are kept under the new name, and a fresh file holds the new value.
    std::string asideName;
    // The name ends in a time that the test cannot predict, so the entry is found by its prefix.
    for (const std::string& name : folder.entries()) {
      if (name.starts_with("preferences.json.corrupt-")) asideName = name;
    }
    ASSERT_FALSE(asideName.empty());
    EXPECT_EQ(readText(folder.path() / asideName), damaged);
    EXPECT_EQ(fileContents(folder), Json::parse(R"({"set_sound_on": false})"));
  }
}

TEST(PreferencesTest, AFileDamagedAfterLoadingIsRebuiltFromWhatWasKnownPlusTheChange) {
  ScratchFolder folder;
  writeText(folder.path() / "preferences.json", R"({"kept": "yes"})");
  // Declared before the store and so destroyed after it, which keeps the capture in place for
  // anything the store's destructor logs.
  LogCapture log;
  FilePreferenceStore store(folder.path());
  // The read must come before the damage: it loads "kept" into the store. Otherwise the load
  // itself would meet the garbage and the key would be gone.
  EXPECT_EQ(store.getString("kept"), "yes");
  writeText(folder.path() / "preferences.json", "garbage");
  store.setInt("new", 1);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"kept": "yes", "new": 1})"));
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(PreferencesTest, TwoStoresOnOneFileKeepEachOthersKeys) {
  ScratchFolder folder;
  FilePreferenceStore first(folder.path());
  FilePreferenceStore second(folder.path());
  first.setString("first_a", "1");
  second.setString("second_a", "2");
  ASSERT_TRUE(first.flush());
  ASSERT_TRUE(second.flush());
  first.remove("first_a");
  // The first store loaded before "second_a" was set, so its own memory lacks that key. The key
  // survives only if the write merges changes into the current file instead of dumping memory.
  first.setBool("first_b", true);
  ASSERT_TRUE(first.flush());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"second_a": "2", "first_b": true})"));
}

TEST(PreferencesTest, TwoStoresWritingAtTheSameTimeLoseNoKey) {
  ScratchFolder folder;
  constexpr int kKeys = 60;
  // Each thread builds and uses its own store, since a store belongs to one thread; only the file
  // is shared.
  auto writeKeys = [&folder](const std::string& prefix) {
    FilePreferenceStore store(folder.path());
    for (int i = 0; i < kKeys; ++i) {
      store.setInt(prefix + std::to_string(i), i);
      // Flushes at 0, 4, ... 56 make the two stores' writes interleave; keys 57 to 59 may be left
      // to the destructor.
      if (i % 4 == 0) store.flush();
    }
  };
  std::thread a(writeKeys, "a");
  std::thread b(writeKeys, "b");
  a.join();
  b.join();
  // A missing key reads as -1 below, which matches no i.
  Json contents = fileContents(folder);
  for (int i = 0; i < kKeys; ++i) {
    // std::string(prefix) + ...: GCC 12 warns falsely of an overlap on "a" + std::to_string(i).
    for (const char* prefix : {"a", "b"}) EXPECT_EQ(contents.value(std::string(prefix) + std::to_string(i), -1), i);
  }
}

TEST(PreferencesTest, DestroyingTheStorePutsEveryChangeOnDisk) {
  ScratchFolder folder;
  {
    FilePreferenceStore store(folder.path());
    for (int i = 0; i <= 500; ++i) store.setInt("counter", i);
    store.setString("last", "done");
  }
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"counter": 500, "last": "done"})"));
  // No temporary file is left behind.
  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
}

TEST(PreferencesTest, ExitingWithoutDestroyingTheStoreStillPutsEveryChangeOnDisk) {
  ScratchFolder folder;
  // Forked before any store exists, because a fork copies only the calling thread and a writer
  // thread would be missing in the child.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // exit() runs no destructor of this frame: only the store's exit handler can write the changes.
    // Long texts keep the writer busy, so that without that handler the process ends first.
    FilePreferenceStore store(folder.path());
    for (int i = 0; i < 40; ++i) store.setString("text" + std::to_string(i), std::string(100000, 'a' + i % 26));
    store.setString("last", "done");
    // Skipping this frame's destructors also keeps the child from deleting the scratch folder that
    // the parent still has to inspect.
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const Json contents = fileContents(folder);
  EXPECT_EQ(contents.value("last", ""), "done");
  // 40 texts plus "last".
  EXPECT_EQ(contents.size(), 41u);
  EXPECT_EQ(contents.value("text39", ""), std::string(100000, 'a' + 39 % 26));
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
  // The flush returns once the attempt has failed; it does not wait for a later success.
  EXPECT_FALSE(store.flush());
  EXPECT_FALSE(log.lines.empty());
  // The failure comes before the rename, so the previous version is still whole.
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"before": 1})"));
  std::filesystem::remove(folder.path() / "preferences.json.tmp");
  // No new change is made here: the flush alone must retry the one kept from the failed write.
  EXPECT_TRUE(store.flush());
  EXPECT_EQ(fileContents(folder), Json::parse(R"({"before": 1, "during": 2})"));
}

TEST(PreferencesTest, TheFolderIsCreatedOnFirstUse) {
  ScratchFolder folder;
  const std::filesystem::path nested = folder.path() / "data" / "tamrik";
  {
    FilePreferenceStore store(nested);
    // Constructing a store leaves the disk alone; the set below creates both missing levels.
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
  // A null, empty or relative first value falls back to the home folder.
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
  store.putRaw("odd", Json(2.5));
  EXPECT_EQ(store.getInt("odd"), std::nullopt);
  store.setInt("n", 3);
  store.remove("n");
  EXPECT_EQ(store.getInt("n"), std::nullopt);
  // The raw value under "odd" is not listed, while setting and removing "n" count as two entries.
  EXPECT_EQ(store.writes(), (std::vector<std::string>{"n", "n"}));
}

}  // namespace
}  // namespace tamrik
