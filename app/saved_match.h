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

// Strict reader of the stored text; absent when any check fails (never throws). Checks: an object
// whose "match" is a text holding an object with v = 1; integer seed; integer round from 0 to below
// the round limit; exactly three integer marks, each at least 0 and below the rules' goatMarks (a
// finished match is never resumed); rules passing the strict TableRules reader; decisions each
// {"t":"w","take":bool}, {"t":"d","cards":[1-24, at most 24 of them]} or {"t":"p","card":1-24}.
// A missing or unknown "difficulty" reads as normal.
std::optional<SavedMatch> decodeSavedMatch(std::string_view text);

// Stores the record under "saved_game"; the write to disk is not awaited.
void writeSavedMatch(PreferenceStore& store, const SavedMatch& saved);
// The stored record, or absent when there is none or it is unreadable (an unreadable one stays stored).
std::optional<SavedMatch> readSavedMatch(PreferenceStore& store);
// Removes "saved_game" from memory and, without waiting, from disk.
void deleteSavedMatch(PreferenceStore& store);

}  // namespace tamrik
