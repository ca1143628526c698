#include "app/saved_match.h"

#include <cstdint>
#include <exception>
#include <limits>

#include "app/app_settings.h"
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

std::optional<Decision> decodeDecision(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const Json* kind = member(entry, "t");
  if (!kind || !kind->is_string()) return std::nullopt;
  const std::string& t = kind->get_ref<const std::string&>();
  if (t == "w") {
    const Json* take = member(entry, "take");
    if (!take || !take->is_boolean()) return std::nullopt;
    return WidowDecision{take->get<bool>()};
  }
  if (t == "d") {
    // Any count is taken as it is, up to a whole deck (more cannot be held in a card list).
    const Json* cards = member(entry, "cards");
    if (!cards || !cards->is_array() || cards->size() > CardList::capacity()) return std::nullopt;
    DiscardDecision discard;
    for (const Json& number : *cards) {
      const std::optional<Card> card = cardFromJson(number);
      if (!card) return std::nullopt;
      discard.cards.push_back(*card);
    }
    return discard;
  }
  if (t == "p") {
    const Json* number = member(entry, "card");
    if (!number) return std::nullopt;
    const std::optional<Card> card = cardFromJson(*number);
    if (!card) return std::nullopt;
    return PlayDecision{*card};
  }
  return std::nullopt;
}

// The match object's checks, in order; the first failure gives absent.
std::optional<SavedMatch> decodeMatchObject(const std::string& text) {
  // 1. An object.
  const Json match = parseJson(text, /*allowExceptions=*/false);
  if (!match.is_object()) return std::nullopt;
  SavedMatch saved;
  MatchState& state = saved.state;

  // 2. The format version.
  const Json* version = member(match, "v");
  if (!version || integerOf(*version) != kFormatVersion) return std::nullopt;

  // 3. Seed and round. A round at the round limit belongs to a match that is over.
  const Json* seed = member(match, "seed");
  const Json* round = member(match, "round");
  if (!seed || !round) return std::nullopt;
  const std::optional<std::int64_t> seedValue = integerOf(*seed);
  const std::optional<int> roundValue = boundedInt(*round, 0, kRoundLimit);
  if (!seedValue || !roundValue) return std::nullopt;
  state.seed = *seedValue;
  state.round = *roundValue;

  // 4. Exactly three marks, none negative (the goat bound follows with the rules).
  const Json* marks = member(match, "marks");
  if (!marks || !marks->is_array() || marks->size() != state.marks.size()) return std::nullopt;

  // 5. The rules, by the strict reader.
  const Json* rules = member(match, "rules");
  if (!rules || !rules->is_object()) return std::nullopt;
  state.rules = TableRules::fromJson(*rules);

  // 6. No mark at or above goatMarks: a finished match is never resumed.
  for (std::size_t seat = 0; seat < state.marks.size(); ++seat) {
    const std::optional<int> mark = boundedInt((*marks)[seat], 0, state.rules.goatMarks);
    if (!mark) return std::nullopt;
    state.marks[seat] = *mark;
  }

  // 7. Every decision entry must be readable.
  const Json* decisions = member(match, "decisions");
  if (!decisions || !decisions->is_array()) return std::nullopt;
  saved.decisions.reserve(decisions->size());
  for (const Json& entry : *decisions) {
    std::optional<Decision> decision = decodeDecision(entry);
    if (!decision) return std::nullopt;
    saved.decisions.push_back(std::move(*decision));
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

std::optional<SavedMatch> decodeSavedMatch(std::string_view text) {
  try {
    const Json outer = parseJson(text, /*allowExceptions=*/false);
    if (!outer.is_object()) return std::nullopt;
    const Json* match = member(outer, "match");
    if (!match || !match->is_string()) return std::nullopt;
    std::optional<SavedMatch> saved = decodeMatchObject(match->get_ref<const std::string&>());
    if (!saved) return std::nullopt;
    const Json* difficulty = member(outer, "difficulty");
    if (difficulty && difficulty->is_string()) {
      saved->difficulty =
          difficultyFromName(difficulty->get_ref<const std::string&>()).value_or(AiDifficulty::normal);
    }
    return saved;
  } catch (const std::exception&) {
    // The rules reader's FormatError, or any other refusal: the record is unreadable.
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
