// A process writing the store is killed at random moments; the file must always hold a complete
// version, and every key must hold a value that some write actually put there.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "app/preferences.h"
#include "app/preferences_testing.h"

namespace tamrik {
namespace {

using testing::ScratchFolder;

constexpr int kCycles = 300;
constexpr std::uint32_t kSeed = 20240611;
constexpr std::size_t kPadLength = 20000;

// The writer changes these keys in this order, all to the round number n, round after round.
const std::array<std::string, 11> kKeys{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "pad"};

// The long text that stands for round n under "pad": it makes each write big enough to be cut.
std::string padFor(std::int64_t n) { return std::to_string(n) + ":" + std::string(kPadLength, 'x'); }

std::optional<std::int64_t> roundOf(const Json& file, const std::string& key) {
  if (!file.contains(key)) return std::nullopt;
  const Json& value = file[key];
  if (key != "pad") return value.is_number_integer() ? std::optional(value.get<std::int64_t>()) : std::nullopt;
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || text.substr(colon + 1) != std::string(kPadLength, 'x')) return std::nullopt;
  return std::stoll(text.substr(0, colon));
}

using State = std::array<std::int64_t, kKeys.size()>;  // 0 = key absent

// The child: rounds n = start+1, start+2, ... each set every key to n, with a flush every third
// round; one byte on `report` after each round. Never returns: it is killed.
[[noreturn]] void writeForever(const std::filesystem::path& folder, int report) {
  try {
    FilePreferenceStore store(folder);
    std::int64_t n = store.getInt("k0").value_or(0);
    while (true) {
      ++n;
      for (std::size_t k = 0; k + 1 < kKeys.size(); ++k) store.setInt(kKeys[k], n);
      store.setString("pad", padFor(n));
      if (n % 3 == 0) store.flush();
      const char byte = 1;
      if (::write(report, &byte, 1) != 1) ::_exit(4);
    }
  } catch (...) {
    ::_exit(3);
  }
}

// A write takes every change made so far, so the file after a kill must show the change sequence cut
// at one point: the keys before the cut hold round n, the keys after it the value they had before
// round n (round n - 1, or the previous state when n is the child's first round). No write at all
// leaves the previous state.
bool isReachable(const State& before, const State& after) {
  if (after == before) return true;
  const std::int64_t n = after[0];
  const std::int64_t first = before[0] + 1;
  if (n < first) return false;
  std::size_t cut = 0;
  while (cut < after.size() && after[cut] == n) ++cut;
  for (std::size_t k = cut; k < after.size(); ++k) {
    const std::int64_t previous = n == first ? before[k] : n - 1;
    if (after[k] != previous) return false;
  }
  return true;
}

std::string describe(const State& state) {
  std::string text;
  for (std::int64_t value : state) text += std::to_string(value) + " ";
  return text;
}

TEST(PreferencesCrashTest, AWriterKilledAtRandomMomentsNeverLeavesATornFile) {
  ScratchFolder folder;
  const std::filesystem::path file = folder.path() / "preferences.json";
  std::mt19937 random(kSeed);
  State state{};
  int killedMidWrite = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle) + " of seed " + std::to_string(kSeed));
    std::filesystem::remove(folder.path() / "preferences.json.tmp");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      writeForever(folder.path(), pipeEnds[1]);
    }
    ::close(pipeEnds[1]);

    // Let the child finish a random number of rounds, then spin a random while so that the kill can
    // land anywhere in the writer's work.
    const int rounds = std::uniform_int_distribution(1, 8)(random);
    for (int r = 0; r < rounds; ++r) {
      pollfd wait{pipeEnds[0], POLLIN, 0};
      char byte;
      // The limit only keeps a hung child from hanging the test; it is no part of what is checked.
      ASSERT_EQ(::poll(&wait, 1, 30000), 1) << "the writer stopped reporting";
      ASSERT_EQ(::read(pipeEnds[0], &byte, 1), 1) << "the writer ended on its own";
    }
    volatile int spun = 0;
    for (int spin = std::uniform_int_distribution(0, 1000000)(random); spin > 0; --spin) spun = spun + 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(pipeEnds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    if (std::filesystem::exists(folder.path() / "preferences.json.tmp")) ++killedMidWrite;

    if (!std::filesystem::exists(file)) {
      ASSERT_EQ(state, State{}) << "the file vanished";
      continue;
    }
    const Json contents = Json::parse(testing::readText(file), nullptr, false);
    ASSERT_TRUE(contents.is_object()) << "the file does not parse";
    State after{};
    for (std::size_t k = 0; k < kKeys.size(); ++k) {
      std::optional<std::int64_t> value = roundOf(contents, kKeys[k]);
      ASSERT_TRUE(value || state[k] == 0) << kKeys[k] << " lost or damaged";
      after[k] = value.value_or(0);
    }
    ASSERT_TRUE(isReachable(state, after)) << "before: " << describe(state) << " after: " << describe(after);
    state = after;
  }
  // Nothing was ever set aside as unreadable.
  for (const std::string& name : folder.entries()) EXPECT_FALSE(name.starts_with("preferences.json.corrupt"));
  EXPECT_GT(state[0], 0) << "no write ever reached the disk, so nothing was tested";
  std::printf("%d kill cycles, %d of them during a write, %lld rounds written\n", kCycles, killedMidWrite,
              static_cast<long long>(state[0]));
}

}  // namespace
}  // namespace tamrik
