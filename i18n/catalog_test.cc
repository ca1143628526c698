/*
 * Pins down what the text catalog answers in English and Russian: fixed texts looked up by key,
 * messages filled with arguments, plural forms, and the way from names back to keys. Two kinds of
 * test share the work: tables compare chosen keys with exact strings, while sweeps over allTexts()
 * and allMessages() hold each listed key to general rules. Table and sweep rows with a variable
 * number of arguments reach format() through formatVector. One test also reads the rules pages
 * from the assets, so those files must be reachable through assetPath. The tests share no mutable
 * state and can run in any order.
 */
#include "i18n/catalog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/asset_paths.h"

namespace tamrik::i18n {
namespace {

// The message sweep and the rules page test loop over this list, so a further language is covered
// there only once it is added here. The fixed text tests name the two languages themselves.
constexpr Language kBoth[] = {Language::english, Language::russian};

// format() takes its arguments as a braced list; the tables below hold them in vectors.
std::string formatVector(Language language, Message key, const std::vector<Arg>& arguments) {
  // The length of a braced list is fixed in the source, so each count needs its own case. An empty
  // vector or more than three arguments throws, which fails the calling test. A message with four
  // arguments would need a case here and a higher upper bound in the sweep over allMessages().
  switch (arguments.size()) {
    case 1: return format(language, key, {arguments[0]});
    case 2: return format(language, key, {arguments[0], arguments[1]});
    case 3: return format(language, key, {arguments[0], arguments[1], arguments[2]});
    default: throw std::logic_error("no message takes that many arguments");
  }
}

TEST(Catalog, LooksUpFixedTextsInEachLanguage) {
  struct Case {
    Text key;
    std::string_view english;
    std::string_view russian;
  };
  const Case cases[] = {
      {Text::aboutAppName, "Tamrik", "Тамрик"},
      {Text::menuTitle, "Menu", "Меню"},
      {Text::player1, "You", "Вы"},
      {Text::mpYouSuffix, " (you)", " (вы)"},
      {Text::widowTake, "Take", "Беру"},
      {Text::widowRefuse, "Refuse", "Отказ"},
      {Text::roundScoreTitle, "THIS ROUND", "СЧЁТ РАЗДАЧИ"},
      {Text::roundScoreSolo, "alone", "один"},
      {Text::roundScorePair, "pair", "пара"},
      {Text::mpConnecting, "Connecting…", "Подключение…"},
      {Text::widowTakenByYou, "You take the widow", "Вы берёте прикуп"},
      // Language names are written in their own language in both locales.
      {Text::settingsLanguageEnglish, "English", "English"},
      {Text::settingsLanguageRussian, "Русский", "Русский"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(Language::english, c.key), c.english) << keyName(c.key);
    EXPECT_EQ(text(Language::russian, c.key), c.russian) << keyName(c.key);
  }
}

// Walks over all listed keys, so a newly listed text is checked without a new row here.
TEST(Catalog, EveryFixedTextIsTranslatedAndFoundByItsName) {
  // Texts that are the same in both languages on purpose.
  const std::set<std::string_view> sameInBoth = {"settingsLanguageEnglish", "settingsLanguageRussian"};
  // Holds views, not copies, so the names that keyName returns must outlive the loop pass that
  // stores them.
  std::set<std::string_view> names;
  for (Text key : allTexts()) {
    std::string_view name = keyName(key);
    // insert() reports false in second when the name is already there. Two keys with one name
    // could not both pass the findText check below, since a name leads back to a single key.
    EXPECT_TRUE(names.insert(name).second) << "duplicate key " << name;
    EXPECT_EQ(findText(name), key) << name;
    EXPECT_FALSE(text(Language::english, key).empty()) << name;
    EXPECT_FALSE(text(Language::russian, key).empty()) << name;
    // Equal texts count as a forgotten translation. A text that is meant to be the same in both
    // languages has to be entered in sameInBoth by its key name, or it fails here.
    if (!sameInBoth.contains(name)) {
      EXPECT_NE(text(Language::english, key), text(Language::russian, key)) << "untranslated: " << name;
    }
  }
  // An empty allTexts() would let the loop pass without checking anything; these two lookups fail
  // in that case.
  EXPECT_TRUE(names.contains("settingsTutorial"));
  EXPECT_TRUE(names.contains("mpModes"));
}

// Sample values for the arguments of every message: numbers for counts and points, marked texts
// for everything else, so that a text argument that a pattern forgets shows up as missing.
bool isNumberArgument(std::string_view name) { return name == "n" || name.ends_with("oints"); }

TEST(Catalog, EveryMessageFormatsWithAllItsArgumentsInBothLanguages) {
  std::set<std::string_view> names;
  for (Message key : allMessages()) {
    std::string_view name = keyName(key);
    EXPECT_TRUE(names.insert(name).second) << "duplicate key " << name;
    EXPECT_EQ(findMessage(name), key) << name;
    std::vector<std::string_view> argumentList = argumentNames(key);
    // The bounds are those of formatVector, which throws outside 1 to 3. Being assertions, they
    // end the whole test at the first message that breaks them, so later messages go unchecked.
    ASSERT_GE(argumentList.size(), 1u) << name;
    ASSERT_LE(argumentList.size(), 3u) << name;

    std::vector<std::string> markers;
    // Growth would move the strings, and a short string keeps its characters inside the object
    // itself, so views taken earlier would dangle.
    markers.reserve(argumentList.size());  // the values below point into it
    std::vector<Arg> values;
    for (std::string_view argument : argumentList) {
      // Appended piece by piece: GCC 12 warns falsely of an overlap on "<" + std::string(...).
      markers.emplace_back("<").append(argument).append(">");
      // An argument called "name" gets the text "<name>", which is unlikely to occur in a pattern
      // by chance. Names ending in "points" or "Points" get 7 like "n" does, as the suffix tested
      // leaves out the first letter. In Russian, 7 reaches only the "many" form; the other forms
      // are covered by the plural table.
      values.push_back(isNumberArgument(argument) ? Arg(std::int64_t{7}) : Arg(std::string_view(markers.back())));
    }
    for (Language language : kBoth) {
      std::string result = formatVector(language, key, values);
      // A brace left in the result means that a placeholder or a plural block was not replaced.
      EXPECT_EQ(result.find('{'), std::string::npos) << name << ": " << result;
      for (std::size_t i = 0; i < argumentList.size(); ++i) {
        // Numbers are not searched for, because a plural form may spell the number out or drop it,
        // as "one more card" and "no marks" do.
        if (!isNumberArgument(argumentList[i])) {
          EXPECT_NE(result.find(markers[i]), std::string::npos) << name << " lost " << markers[i] << ": " << result;
        }
      }
    }
  }
}

TEST(Catalog, FormatsParametrisedMessages) {
  struct Case {
    Language language;
    Message key;
    std::vector<Arg> arguments;
    std::string_view expected;
  };
  // Arguments are given in the order the message declares, which need not be the order in the
  // sentence: widowOwner starts with the name in English and ends with it in Russian. In
  // widowPointsRegardless the counts 21, 3 and 25 call for the three Russian forms "очко", "очка"
  // and "очков".
  const Case cases[] = {
      {Language::english, Message::aboutIconModel, {"Goat", "Ann Lee"}, "Icon model “Goat” by Ann Lee"},
      {Language::russian, Message::aboutIconModel, {"Козёл", "Ann Lee"}, "Модель для значка — «Козёл», автор: Ann Lee"},
      {Language::english, Message::aboutVersion, {"1.4.0"}, "Version 1.4.0"},
      {Language::russian, Message::aboutVersion, {"1.4.0"}, "Версия 1.4.0"},
      {Language::english, Message::discardBy, {"Athos"}, "Athos puts three back"},
      {Language::russian, Message::discardBy, {"Атос"}, "Атос сносит три карты"},
      {Language::english, Message::gameOverGoatIs, {"Merlin"}, "Merlin is the goat"},
      {Language::english, Message::mpComputerName, {2}, "Computer 2"},
      {Language::russian, Message::mpComputerName, {3}, "Компьютер 3"},
      {Language::english, Message::roundResultLine, {"Alice", 70, 50}, "Alice alone: 70 — pair: 50"},
      {Language::russian, Message::roundResultLine, {"Алиса", 70, 50}, "Алиса один: 70 — пара: 50"},
      {Language::english, Message::roundResultYou, {61, 59}, "You alone: 61 — pair: 59"},
      {Language::russian, Message::roundResultYou, {61, 59}, "Вы один: 61 — пара: 59"},
      {Language::english, Message::trickWonBy, {"Athos", 21}, "Athos takes 21"},
      {Language::russian, Message::trickWonBy, {"Атос", 21}, "Атос забирает 21"},
      {Language::english, Message::trickWonByYou, {14}, "You take 14"},
      {Language::russian, Message::trickWonByYou, {14}, "Вы забираете 14"},
      {Language::english, Message::widowOwner, {"Faust"}, "Faust holds the Jack of clubs"},
      {Language::russian, Message::widowOwner, {"Фауст"}, "Крестовый валет у игрока Фауст"},
      {Language::english, Message::widowTakenBy, {"Faust"}, "Faust takes the widow"},
      {Language::russian, Message::widowTakenBy, {"Фауст"}, "Фауст берёт прикуп"},
      {Language::english, Message::widowRefusedBy, {"Faust"}, "Faust refuses the widow"},
      {Language::russian, Message::widowRefusedBy, {"Фауст"}, "Фауст отказывается от прикупа"},
      {Language::english, Message::widowPointsRegardless, {21},
       "These three are worth 21 points, and they count to you whether you take them or not."},
      {Language::russian, Message::widowPointsRegardless, {21},
       "В этих трёх картах 21 очко, и они запишутся вам, возьмёте вы их или нет."},
      {Language::russian, Message::widowPointsRegardless, {3},
       "В этих трёх картах 3 очка, и они запишутся вам, возьмёте вы их или нет."},
      {Language::russian, Message::widowPointsRegardless, {25},
       "В этих трёх картах 25 очков, и они запишутся вам, возьмёте вы их или нет."},
      {Language::english, Message::opponentPlaceholder, {1}, "Opponent 1"},
      {Language::russian, Message::opponentPlaceholder, {2}, "Соперник 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatVector(c.language, c.key, c.arguments), c.expected) << keyName(c.key);
  }
}

TEST(Catalog, ChoosesPluralFormsByLanguage) {
  struct Case {
    Language language;
    Message key;
    std::int64_t n;
    std::string_view expected;
  };
  // English has the singular for 1 alone, so 21 gives "marks". Russian goes by the last digits: 1,
  // 21 and 101 take "очко", 2, 3 and 22 take "очка", 5 and 25 take "очков". 11, 12 and 111 take
  // "очков" too, despite their last digit. marksDelta words 0 separately in both languages. The
  // minus in marksLost comes from the pattern, as n is passed positive, and it is the character
  // "−", not a hyphen.
  const Case cases[] = {
      {Language::english, Message::marksDelta, 0, "no marks"},
      {Language::english, Message::marksDelta, 1, "+1 mark"},
      {Language::english, Message::marksDelta, 2, "+2 marks"},
      {Language::english, Message::marksDelta, 3, "+3 marks"},
      {Language::english, Message::marksDelta, 21, "+21 marks"},
      {Language::russian, Message::marksDelta, 0, "штрафа нет"},
      {Language::russian, Message::marksDelta, 1, "+1 штрафное очко"},
      {Language::russian, Message::marksDelta, 2, "+2 штрафных очка"},
      {Language::russian, Message::marksDelta, 3, "+3 штрафных очка"},
      {Language::russian, Message::marksDelta, 5, "+5 штрафных очков"},
      {Language::russian, Message::marksDelta, 11, "+11 штрафных очков"},
      {Language::russian, Message::marksDelta, 21, "+21 штрафное очко"},
      {Language::russian, Message::marksDelta, 22, "+22 штрафных очка"},
      {Language::russian, Message::marksDelta, 25, "+25 штрафных очков"},
      {Language::russian, Message::marksDelta, 101, "+101 штрафное очко"},
      {Language::russian, Message::marksDelta, 111, "+111 штрафных очков"},
      {Language::english, Message::discardPrompt, 0, "Put 0 more cards back"},
      {Language::english, Message::discardPrompt, 1, "Put one more card back"},
      {Language::english, Message::discardPrompt, 2, "Put 2 more cards back"},
      {Language::english, Message::discardPrompt, 3, "Put 3 more cards back"},
      // Russian has no zero text here: 0 is in the many category, which shows the other text.
      {Language::russian, Message::discardPrompt, 0, "Отложите ещё 0 карт"},
      {Language::russian, Message::discardPrompt, 1, "Отложите ещё одну карту"},
      {Language::russian, Message::discardPrompt, 2, "Отложите ещё 2 карты"},
      {Language::russian, Message::discardPrompt, 3, "Отложите ещё 3 карты"},
      {Language::russian, Message::discardPrompt, 5, "Отложите ещё 5 карт"},
      {Language::english, Message::marksLost, 1, "−1 mark"},
      {Language::english, Message::marksLost, 8, "−8 marks"},
      {Language::russian, Message::marksLost, 4, "−4 штрафных очка"},
      {Language::russian, Message::marksLost, 12, "−12 штрафных очков"},
  };
  for (const Case& c : cases) {
    // The count is printed as well, since many rows share one key.
    EXPECT_EQ(format(c.language, c.key, {c.n}), c.expected) << keyName(c.key) << " " << c.n;
  }
}

std::string rulesPage(Language language) {
  // The file is named after languageCode, not localeName, which gives rules_en.md and rules_ru.md.
  // A file that cannot be opened raises no error here: nothing is copied and the result is an
  // empty string, which the caller has to check.
  std::ifstream in(assetPath(std::string("assets/rules/rules_") + std::string(languageCode(language)) + ".md"));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The table words a change of marks as the rules pages word the same counts: the counts the rules
// name ("2 marks", "12 штрафных очков"), read without the sign, are found on the page of the language.
TEST(Catalog, ChangesOfMarksUseTheWordsOfTheRulesPages) {
  struct Case {
    Message key;
    std::int64_t n;
  };
  const Case cases[] = {{Message::marksDelta, 0},  {Message::marksDelta, 2},  {Message::marksDelta, 4},
                        {Message::marksDelta, 12}, {Message::marksLost, 12}};
  for (Language language : kBoth) {
    const std::string rules = rulesPage(language);
    // Stops with the language of the page that could not be read, instead of reporting each phrase
    // as missing from it.
    ASSERT_FALSE(rules.empty()) << languageCode(language);
    for (const Case& c : cases) {
      std::string change = format(language, c.key, {c.n});
      // "−" takes several bytes in UTF-8, so the sign's own size is erased rather than one
      // character: "−12 штрафных очков" becomes "12 штрафных очков". The text for 0 has no sign
      // and stays whole.
      for (const std::string_view sign : {"+", "−"}) {
        if (change.starts_with(sign)) change.erase(0, sign.size());
      }
      // The search is byte for byte, so the page must hold the phrase on one line with the same
      // spaces and letter case.
      EXPECT_NE(rules.find(change), std::string::npos) << languageCode(language) << ": " << change;
    }
  }
}

TEST(Catalog, RefusesArgumentsThatDoNotFitTheMessage) {
  // Covers both directions of a wrong count: trickWonBy gets one argument of its two, then
  // aboutVersion gets two where it takes one.
  EXPECT_THROW(format(Language::english, Message::trickWonBy, {"Athos"}), std::invalid_argument);
  EXPECT_THROW(format(Language::english, Message::aboutVersion, {"1.0", "2"}), std::invalid_argument);
  // A plural needs a number.
  EXPECT_THROW(format(Language::russian, Message::marksDelta, {"three"}), std::invalid_argument);
}

TEST(Catalog, AnswersNothingForANameThatIsNotAKey) {
  EXPECT_EQ(findText("noSuchKey"), std::nullopt);
  EXPECT_EQ(findText(""), std::nullopt);
  EXPECT_EQ(findText("menutitle"), std::nullopt);  // names are case-sensitive
  // The same name in its proper case is found, so the lookup above fails on the case alone.
  EXPECT_EQ(findText("menuTitle"), Text::menuTitle);
  // A fixed text is not a message and a message not a fixed text.
  EXPECT_EQ(findMessage("menuTitle"), std::nullopt);
  // Texts and messages are looked up by separate functions, and a name known to one must give
  // nothing in the other.
  EXPECT_EQ(findText("marksDelta"), std::nullopt);
  EXPECT_EQ(findMessage("marksDelta"), Message::marksDelta);
}

// The two functions differ for Russian only. Mixing them up would make rulesPage look for
// rules_ru_RU.md.
TEST(Catalog, NamesTheLocalesItIsLookedUpUnder) {
  EXPECT_EQ(localeName(Language::english), "en");
  EXPECT_EQ(localeName(Language::russian), "ru_RU");
  EXPECT_EQ(languageCode(Language::english), "en");
  EXPECT_EQ(languageCode(Language::russian), "ru");
}

}  // namespace
}  // namespace tamrik::i18n
