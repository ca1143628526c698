// Feeds arbitrary text to the preferences loader as the content of preferences.json, then loads the
// settings and the saved match from what it gave, as the app does at start-up. The values go into a
// memory store: it answers every read through the same typed getters as the file store, without a
// file and a writer thread per input. A finding is a crash, a sanitizer report, an escaping exception,
// or a loaded value that breaks a guarantee:
// - the loader gives a JSON object or nothing (nothing: the file is set aside, the store starts empty),
//   and what the store would write of that object reads back equal;
// - every setting is a member of its enumeration, the agreements pass the strict rules reader;
// - loading writes only the animation-speed migration, and loading again changes nothing;
// - an accepted saved match keeps its bounds and survives being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/preferences.h"
#include "app/saved_match.h"
#include "base/json.h"
#include "base/log.h"
#include "fuzz/saved_match_checks.h"

namespace {

using tamrik::AppSettings;

using tamrik::fuzzing::check;
using tamrik::fuzzing::checkSavedMatch;

template <typename E>
bool isMember(E value, std::size_t count) {
  return static_cast<std::size_t>(value) < count;
}

void checkSettings(const AppSettings& settings) {
  check(isMember(settings.animationSpeed(), 4));
  check(isMember(settings.tableFelt(), 4));
  check(isMember(settings.language(), 3));
  check(isMember(settings.handOrder(), 2));
  check(isMember(settings.aiDifficulty(), tamrik::kAllDifficulties.size()));
  check(tamrik::TableRules::fromJson(settings.rules().toJson()) == settings.rules());
}

bool sameSettings(const AppSettings& a, const AppSettings& b) {
  return a.animationSpeed() == b.animationSpeed() && a.tableFelt() == b.tableFelt() && a.language() == b.language() &&
         a.handOrder() == b.handOrder() && a.soundOn() == b.soundOn() && a.hapticsOn() == b.hapticsOn() &&
         a.highlightPlayable() == b.highlightPlayable() && a.largeCardIndex() == b.largeCardIndex() &&
         a.confirmQuit() == b.confirmQuit() && a.tutorialMode() == b.tutorialMode() &&
         a.undoEnabled() == b.undoEnabled() && a.tapToClear() == b.tapToClear() &&
         a.crashReports() == b.crashReports() && a.rules() == b.rules() && a.aiDifficulty() == b.aiDifficulty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tamrik::log::setSink({});  // the rules reader's log lines would only slow the run down
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace keys = tamrik::prefkeys;
  using tamrik::Json;
  const std::string text(reinterpret_cast<const char*>(data), size);

  // 1. The loader: an object or nothing; the file the store writes of it reads back as the same.
  const std::optional<Json> values = tamrik::parsePreferences(text);
  tamrik::MemoryPreferenceStore store;
  if (values) {
    check(values->is_object());
    const std::string written = values->dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
    check(tamrik::parsePreferences(written) == values);
    for (const auto& [key, value] : values->items()) store.putRaw(key, value);
  }

  // 2. The settings on top: valid values, only the migration written, a second load the same.
  AppSettings settings(store);
  settings.load();
  checkSettings(settings);
  for (const std::string& key : store.writes()) {
    check(key == keys::kAnimationSpeedMigrated || key == keys::kAnimationSpeed);
  }
  check(store.getBool(keys::kAnimationSpeedMigrated) == true);
  const std::vector<std::string> writesOfFirstLoad = store.writes();
  AppSettings again(store);
  again.load();
  check(sameSettings(settings, again));
  check(store.writes() == writesOfFirstLoad);

  // 3. The saved match on top.
  checkSavedMatch(tamrik::readSavedMatch(store));
  return 0;
}
