// Fixed texts and parametrised messages: the tables built from catalog_data.inc and ICU formatting.
#include "i18n/catalog.h"

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <stdexcept>

namespace tamrik::i18n {
namespace {

// Row i belongs to the Text enumerator with value i, so a key finds its row by plain indexing. The
// views point at string literals, which is why text() and keyName() can hand them out without
// copying.
struct TextEntry {
  std::string_view name;
  std::string_view english;
  std::string_view russian;
};

struct MessageEntry {
  std::string_view name;
  std::string_view argumentNames;  // space-separated
  std::string_view english;
  std::string_view russian;
};

// The message macro expands to nothing here, so only fixed texts become rows. The header filters
// the same data file in the same way to build the enum; rows and enumerators stay aligned only
// while both passes keep the same entries in the same order.
#define TAMRIK_TEXT(key, english, russian) TextEntry{#key, english, russian},
#define TAMRIK_MESSAGE(key, names, english, russian)
constexpr TextEntry kTexts[] = {
#include "i18n/catalog_data.inc"
};
#undef TAMRIK_TEXT
#undef TAMRIK_MESSAGE

#define TAMRIK_TEXT(key, english, russian)
#define TAMRIK_MESSAGE(key, names, english, russian) MessageEntry{#key, names, english, russian},
constexpr MessageEntry kMessages[] = {
#include "i18n/catalog_data.inc"
};
#undef TAMRIK_TEXT
#undef TAMRIK_MESSAGE

// Relies on the enumerators running from 0 without gaps, as they do when none is given a value.
template <typename Key, std::size_t count>
constexpr std::array<Key, count> enumerate() {
  std::array<Key, count> keys{};
  for (std::size_t i = 0; i < count; ++i) keys[i] = static_cast<Key>(i);
  return keys;
}

constexpr auto kAllTexts = enumerate<Text, std::size(kTexts)>();
constexpr auto kAllMessages = enumerate<Message, std::size(kMessages)>();

// Counts the places where a word starts, so repeated, leading or trailing spaces add nothing:
// "name  points" gives 2. It must split words as argumentNames() does, since the build check uses
// this count and format() uses the other.
constexpr std::size_t countWords(std::string_view words) {
  std::size_t count = 0;
  bool inWord = false;
  for (char c : words) {
    if (c == ' ') {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++count;
    }
  }
  return count;
}

// A row with an empty text would show nothing on screen; a message takes one to three arguments.
constexpr bool catalogueIsComplete() {
  for (const TextEntry& entry : kTexts) {
    if (entry.english.empty() || entry.russian.empty()) return false;
  }
  for (const MessageEntry& entry : kMessages) {
    std::size_t arguments = countWords(entry.argumentNames);
    if (entry.english.empty() || entry.russian.empty() || arguments < 1 || arguments > 3) return false;
  }
  return true;
}
static_assert(catalogueIsComplete(), "every catalogue row needs both texts, and 1 to 3 argument names");

icu::Locale icuLocale(Language language) {
  return language == Language::russian ? icu::Locale("ru", "RU") : icu::Locale("en");
}

// The length is passed on because a string_view need not end in a zero byte.
icu::UnicodeString unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

// The distance from the start of the table is the enumerator's value. The search is linear and the
// comparison exact, and the first of two equal names would win.
template <typename Key, typename Entry, std::size_t count>
std::optional<Key> findByName(const Entry (&entries)[count], std::string_view name) {
  auto found = std::find_if(std::begin(entries), std::end(entries),
                            [name](const Entry& entry) { return entry.name == name; });
  if (found == std::end(entries)) return std::nullopt;
  return static_cast<Key>(found - std::begin(entries));
}

// There is no range check: the key must be a real enumerator.
const MessageEntry& entryOf(Message key) { return kMessages[static_cast<std::size_t>(key)]; }

}  // namespace

std::string_view text(Language language, Text key) {
  const TextEntry& entry = kTexts[static_cast<std::size_t>(key)];
  return language == Language::russian ? entry.russian : entry.english;
}

std::vector<std::string_view> argumentNames(Message key) {
  std::string_view rest = entryOf(key).argumentNames;
  std::vector<std::string_view> names;
  while (!rest.empty()) {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    // The last word has no space after it; find() then gives npos, and the minimum turns that into
    // the rest of the text. For "name points" the rounds take 4 and then 6 characters.
    std::size_t end = std::min(rest.find(' '), rest.size());
    names.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  return names;
}

std::string format(Language language, Message key, std::initializer_list<Arg> arguments) {
  const MessageEntry& entry = entryOf(key);
  std::vector<std::string_view> names = argumentNames(key);
  // This has to come before the loop below, which indexes the arguments by the number of names.
  if (arguments.size() != names.size()) {
    throw std::invalid_argument(std::string(entry.name) + " takes " + std::to_string(names.size()) +
                                " arguments, given " + std::to_string(arguments.size()));
  }

  // ICU wants the names and values as parallel arrays.
  std::vector<icu::UnicodeString> icuNames;
  std::vector<icu::Formattable> icuValues;
  for (std::size_t i = 0; i < names.size(); ++i) {
    icuNames.push_back(unicode(names[i]));
    const Arg& argument = arguments.begin()[i];
    if (const auto* number = std::get_if<std::int64_t>(&argument)) {
      icuValues.emplace_back(static_cast<int64_t>(*number));
    } else {
      icuValues.emplace_back(unicode(std::get<std::string_view>(argument)));
    }
  }

  // ICU calls do nothing when handed a status that already holds a failure, so one check after
  // both calls also catches a pattern that did not parse.
  UErrorCode status = U_ZERO_ERROR;
  std::string_view pattern = language == Language::russian ? entry.russian : entry.english;
  icu::MessageFormat formatter(unicode(pattern), icuLocale(language), status);
  icu::UnicodeString result;
  formatter.format(icuNames.data(), icuValues.data(), static_cast<std::int32_t>(icuNames.size()), result,
                   status);
  // A text where a plural needs a number ends here, and gets the same exception type as a wrong
  // argument count.
  if (status == U_ILLEGAL_ARGUMENT_ERROR || status == U_ARGUMENT_TYPE_MISMATCH) {
    throw std::invalid_argument(std::string(entry.name) + ": an argument has the wrong type");
  }
  if (U_FAILURE(status)) {
    // The patterns are fixed and checked by the tests, so this is a broken catalogue or ICU.
    throw std::runtime_error(std::string(entry.name) + ": " + u_errorName(status));
  }
  std::string utf8;
  result.toUTF8String(utf8);
  return utf8;
}

std::string_view keyName(Text key) { return kTexts[static_cast<std::size_t>(key)].name; }
std::string_view keyName(Message key) { return entryOf(key).name; }

std::optional<Text> findText(std::string_view name) { return findByName<Text>(kTexts, name); }
std::optional<Message> findMessage(std::string_view name) { return findByName<Message>(kMessages, name); }

std::span<const Text> allTexts() { return kAllTexts; }
std::span<const Message> allMessages() { return kAllMessages; }

}  // namespace tamrik::i18n
