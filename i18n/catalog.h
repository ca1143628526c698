// The message catalogue and the choice of language: every text the player sees, in English and Russian.
//
// Contract in short:
//   * Fixed texts are looked up by `Text` key: text(Language::russian, Text::menuTitle) == "Меню".
//   * Parametrised messages are formatted by `Message` key with their arguments in order:
//     format(Language::english, Message::trickWonBy, {"Athos", 21}) == "Athos takes 21".
//   * Keys are enumerators, so a misspelt or missing key does not compile, and every key carries both
//     languages (catalog_data.inc is checked at build time). Only lookups by key *name* (findText,
//     findMessage) can miss; they answer std::nullopt.
//   * The language is resolved once from the player's choice and the platform's locale
//     (resolveLanguage); screens then pass the resolved `Language` around.
//   * Opponent names and the menu and dialog labels kept scrambled in the program live here as well.
// Nothing here depends on GTK; all of it is safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamrik::i18n {

// ---------------------------------------------------------------------------------------------------
// Languages and locale resolution

// The resolved UI language: English (locale "en") or Russian (locale "ru_RU").
enum class Language : std::uint8_t { english, russian };

// The player's language setting; same members in the same order as the stored `AppLanguage`
// (system 0, english 1, russian 2).
enum class LanguageChoice : std::uint8_t { system, english, russian };

// "en" or "ru_RU": the locale under which the catalogue is looked up and texts are formatted.
std::string_view localeName(Language language);
// "en" or "ru": the language code of the resolved locale.
std::string_view languageCode(Language language);

// The language code of a locale name ("ru_RU.UTF-8", "ru-BY", "iw_IL"), lower case, with deprecated
// ISO 639 codes replaced by their current ones ("iw" → "he", "in" → "id", "mo" → "ro"). Empty when
// the language is undefined ("", "und").
std::string canonicalLanguage(std::string_view locale);

// The language to show:
//   1. russian → Russian; english → English.
//   2. system: no platform locale, or one whose language is undefined → English; otherwise Russian
//      exactly when canonicalLanguage(platformLocale) is "ru" (in any country), else English.
Language resolveLanguage(LanguageChoice choice, std::optional<std::string_view> platformLocale);

// Reads one environment variable; answers nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The platform's preferred locale as the C library and gettext see it: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG is the locale; none, "C" or "POSIX" (with any codeset) means no
// preference. Otherwise the first entry of the LANGUAGE priority list, when set, wins over it.
std::optional<std::string> preferredLocaleFromEnvironment(const EnvironmentLookup& lookup);
// The same read from this process's environment.
std::optional<std::string> platformPreferredLocale();

// ---------------------------------------------------------------------------------------------------
// Fixed texts and parametrised messages

#define TAMRIK_TEXT(key, english, russian) key,
#define TAMRIK_MESSAGE(key, names, english, russian)
enum class Text : std::uint16_t {
#include "i18n/catalog_data.inc"
};
#undef TAMRIK_TEXT
#undef TAMRIK_MESSAGE

#define TAMRIK_TEXT(key, english, russian)
#define TAMRIK_MESSAGE(key, names, english, russian) key,
enum class Message : std::uint16_t {
#include "i18n/catalog_data.inc"
};
#undef TAMRIK_TEXT
#undef TAMRIK_MESSAGE

// The text of a key in a language. The view refers to static storage.
std::string_view text(Language language, Text key);

// One argument of a parametrised message: a text (a name, a version) or an integer (a count, points).
// Text arguments are only read during the call.
using Arg = std::variant<std::string_view, std::int64_t>;

// The message with its arguments filled in, in UTF-8. Numbers are written in the language's style and
// choose the plural form (see catalog_data.inc). Throws std::invalid_argument when the number of
// arguments differs from argumentNames(key).size() or a text is given where a number is needed.
std::string format(Language language, Message key, std::initializer_list<Arg> arguments);

// The names of a message's arguments, in the order format() takes them (one to three).
std::vector<std::string_view> argumentNames(Message key);

// Key names as written in the catalogue ("menuTitle"), for logs and for lookups by name.
std::string_view keyName(Text key);
std::string_view keyName(Message key);
// The key of a name, or std::nullopt when the catalogue has no such fixed text / message.
std::optional<Text> findText(std::string_view name);
std::optional<Message> findMessage(std::string_view name);

// Every key, in catalogue order.
std::span<const Text> allTexts();
std::span<const Message> allMessages();

// ---------------------------------------------------------------------------------------------------
// Opponent names

// One nickname for a computer opponent, in both languages.
struct OpponentName {
  std::string_view english;
  std::string_view russian;

  std::string_view in(Language language) const { return language == Language::russian ? russian : english; }
  friend bool operator==(const OpponentName&, const OpponentName&) = default;
};

// The fixed table of 47 nicknames.
std::span<const OpponentName> opponentNames();

// The two opponents of a match (seats 1 and 2): the first two entries of the name table after a
// backwards Fisher–Yates shuffle driven by a generator seeded with the match seed. The same seed always
// gives the same two (distinct) entries, so a resumed match keeps its opponents; the caller shows them
// with `in(language)`, so a change of language shows the other form of the same names.
std::array<OpponentName, 2> opponentsForSeed(std::int64_t seed);

// ---------------------------------------------------------------------------------------------------
// Labels kept scrambled in the program
//
// A few menu, dialog and settings labels are not stored as plain text in the program. Each text is
// XORed byte by byte with a key stream and kept as escaped bytes in labels_scrambled.inc; the key
// stream of a text is a 32-bit xorshift generator (13, 17, 5) started from
// kLabelKey ^ (label index × 0x9E3779B9) ^ (0 for English, 0x5bd1e995 for Russian), one key byte per
// step (the generator's low byte). This is obfuscation, not protection.
// The i18n_labels tool prints the decoded table and turns an edited one back into the .inc file.

#define TAMRIK_LABEL(key, english, russian) key,
enum class Label : std::uint16_t {
#include "i18n/labels_scrambled.inc"
};
#undef TAMRIK_LABEL

// Decodes the whole label set; start-up calls it once. Later calls, and calls of label() before it,
// are harmless: the set is decoded exactly once per process.
void decodeLabels();

// The decoded label in a language.
std::string_view label(Language language, Label key);
std::string_view keyName(Label key);
std::span<const Label> allLabels();

}  // namespace tamrik::i18n
