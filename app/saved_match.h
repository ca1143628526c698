// SavedMatch: the record that lets a local match resume after the program closes, and the undo point.
// It holds no cards: the match seed, the round in progress with the marks and rules at its start, and
// the decisions taken in it so far; resuming re-deals the round and replays the decisions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/preferences.h"
#include "core/match_events.h"
#include "players/ai_difficulty.h"

namespace tamrik {

struct SavedMatch {
  AiDifficulty difficulty = AiDifficulty::normal;
  MatchState state;                  // at the start of the round in progress
  std::vector<Decision> decisions;   // of that round, in the order taken

  friend bool operator==(const SavedMatch&, const SavedMatch&) = default;
};

// The stored text: {"difficulty": <member name>, "match": <the match object's JSON text>}, the match
// object being {"v": 1, "seed", "round", "marks": [3], "rules": {...}, "decisions": [...]}.
std::string encodeSavedMatch(const SavedMatch& saved);

// Strict reader of the stored text. Checks, in order, each failing with FormatError whose message is
// the reason given here: the text is a JSON object ("the record is not a JSON object") whose "match"
// is a text ("the record has no match text") holding an object ("the match is not a JSON object");
// v = 1 ("the format version is not 1"); an integer seed ("the seed is not a 64-bit integer"); an
// integer round from 0 to below the round limit ("the round is not an integer from 0 to 499");
// exactly three marks ("there are not three marks"); rules, a JSON object ("the rules are not a JSON
// object") passing the strict TableRules reader ("the rules are refused: " + its message); each mark
// an integer at least 0 and below the rules' goatMarks, as a finished match is never resumed ("a mark
// is not an integer from 0 to below goatMarks"); decisions, a JSON array ("the decisions are not a
// JSON array") of entries {"t":"w","take":bool}, {"t":"d","cards":[1-24, at most 24 of them]} or
// {"t":"p","card":1-24} ("decision <n> is unreadable", n from 1). A missing or unknown "difficulty"
// reads as normal. Whether the decisions fit the round is for the replay to find out.
SavedMatch parseSavedMatch(std::string_view text);

// The same reader, lenient: absent when any check fails (never throws).
std::optional<SavedMatch> decodeSavedMatch(std::string_view text);

// Stores the record under "saved_game"; the write to disk is not awaited.
void writeSavedMatch(PreferenceStore& store, const SavedMatch& saved);
// The stored record, or absent when there is none or it is unreadable (an unreadable one stays stored).
std::optional<SavedMatch> readSavedMatch(PreferenceStore& store);
// Removes "saved_game" from memory and, without waiting, from disk.
void deleteSavedMatch(PreferenceStore& store);

}  // namespace tamrik
