#include "app/saved_match.h"

#include <cstdint>
#include <exception>
#include <limits>

#include "app/app_settings.h"
#include "base/errors.h"
#include "core/match_runner.h"

namespace tamrik {
namespace {

constexpr int kFormatVersion = 1;

// A JSON whole number that fits 64 bits signed, or absent (floats, texts, huge unsigned numbers).
std::optional<std::int64_t> integerOf(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// An integer member from `low` to below `high`, or absent.
std::optional<int> boundedInt(const Json& value, std::int64_t low, std::int64_t high) {
  const std::optional<std::int64_t> number = integerOf(value);
  if (!number || *number < low || *number >= high) return std::nullopt;
  return static_cast<int>(*number);
}

const Json* member(const Json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A failed check ends the reading with its reason.
void require(bool passed, const std::string& reason) {
  if (!passed) throw FormatError(reason);
}

// The match object's checks, in order; the first failure ends the reading with its reason.
SavedMatch parseMatchObject(const std::string& text) {
  // 1. An object.
  const Json match = parseJson(text, /*allowExceptions=*/false);
  require(match.is_object(), "the match is not a JSON object");
  SavedMatch saved;
  MatchState& state = saved.state;

  // 2. The format version.
  const Json* version = member(match, "v");
  require(version && integerOf(*version) == kFormatVersion, "the format version is not 1");

  // 3. Seed and round. A round at the round limit belongs to a match that is over.
  const Json* seed = member(match, "seed");
  const std::optional<std::int64_t> seedValue = seed ? integerOf(*seed) : std::nullopt;
  require(seedValue.has_value(), "the seed is not a 64-bit integer");
  const Json* round = member(match, "round");
  const std::optional<int> roundValue = round ? boundedInt(*round, 0, kRoundLimit) : std::nullopt;
  require(roundValue.has_value(), "the round is not an integer from 0 to " + std::to_string(kRoundLimit - 1));
  state.seed = *seedValue;
  state.round = *roundValue;

  // 4. Exactly three marks, none negative (the goat bound follows with the rules).
  const Json* marks = member(match, "marks");
  require(marks && marks->is_array() && marks->size() == state.marks.size(), "there are not three marks");

  // 5. The rules, by the strict reader.
  const Json* rules = member(match, "rules");
  require(rules && rules->is_object(), "the rules are not a JSON object");
  try {
    state.rules = TableRules::fromJson(*rules);
  } catch (const FormatError& error) {
    throw FormatError(std::string("the rules are refused: ") + error.what());
  }

  // 6. No mark at or above goatMarks: a finished match is never resumed.
  for (std::size_t seat = 0; seat < state.marks.size(); ++seat) {
    const std::optional<int> mark = boundedInt((*marks)[seat], 0, state.rules.goatMarks);
    require(mark.has_value(), "a mark is not an integer from 0 to below goatMarks");
    state.marks[seat] = *mark;
  }

  // 7. Every decision entry must be readable.
  const Json* decisions = member(match, "decisions");
  require(decisions && decisions->is_array(), "the decisions are not a JSON array");
  saved.decisions.reserve(decisions->size());
  for (const Json& entry : *decisions) {
    try {
      saved.decisions.push_back(decisionFromJson(entry));
    } catch (const FormatError&) {
      throw FormatError("decision " + std::to_string(saved.decisions.size() + 1) + " is unreadable");
    }
  }
  return saved;
}

}  // namespace

std::string encodeSavedMatch(const SavedMatch& saved) {
  Json decisions = Json::array();
  for (const Decision& decision : saved.decisions) decisions.push_back(decisionToJson(decision));
  const Json match = {
      {"v", kFormatVersion},
      {"seed", saved.state.seed},
      {"round", saved.state.round},
      {"marks", saved.state.marks},
      {"rules", saved.state.rules.toJson()},
      {"decisions", std::move(decisions)},
  };
  const Json outer = {{"difficulty", difficultyName(saved.difficulty)}, {"match", match.dump()}};
  return outer.dump();
}

SavedMatch parseSavedMatch(std::string_view text) {
  const Json outer = parseJson(text, /*allowExceptions=*/false);
  require(outer.is_object(), "the record is not a JSON object");
  const Json* match = member(outer, "match");
  require(match && match->is_string(), "the record has no match text");
  SavedMatch saved = parseMatchObject(match->get_ref<const std::string&>());
  const Json* difficulty = member(outer, "difficulty");
  if (difficulty && difficulty->is_string()) {
    saved.difficulty = difficultyFromName(difficulty->get_ref<const std::string&>()).value_or(AiDifficulty::normal);
  }
  return saved;
}

std::optional<SavedMatch> decodeSavedMatch(std::string_view text) {
  try {
    return parseSavedMatch(text);
  } catch (const std::exception&) {
    // A failed check, or any other refusal: the record is unreadable.
    return std::nullopt;
  }
}

void writeSavedMatch(PreferenceStore& store, const SavedMatch& saved) {
  store.setString(prefkeys::kSavedGame, encodeSavedMatch(saved));
}

std::optional<SavedMatch> readSavedMatch(PreferenceStore& store) {
  const std::optional<std::string> text = store.getString(prefkeys::kSavedGame);
  if (!text) return std::nullopt;
  return decodeSavedMatch(*text);
}

void deleteSavedMatch(PreferenceStore& store) { store.remove(prefkeys::kSavedGame); }

}  // namespace tamrik
