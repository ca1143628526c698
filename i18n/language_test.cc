/*
 * Checks how a UI language is reached from a setting and a locale name, stage by stage and then
 * joined. preferredLocaleFromEnvironment picks a locale name out of environment variables,
 * canonicalLanguage reduces such a name to a language code, and resolveLanguage turns choice and
 * name into Russian or English. The environment is passed in as a lookup function, so the tests
 * neither read nor change the variables of the process.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "i18n/catalog.h"

namespace tamrik::i18n {
namespace {

TEST(LanguageResolution, FollowsTheChoiceAndOtherwiseThePlatformLocale) {
  struct Case {
    LanguageChoice choice;
    std::optional<std::string_view> platform;
    Language expected;
  };
  // The first three rows set the choice against the platform or leave the platform out, which
  // shows that an explicit choice does not depend on the locale.
  const Case cases[] = {
      {LanguageChoice::russian, "en_US.UTF-8", Language::russian},
      {LanguageChoice::russian, std::nullopt, Language::russian},
      {LanguageChoice::english, "ru_RU.UTF-8", Language::english},
      {LanguageChoice::system, std::nullopt, Language::english},
      {LanguageChoice::system, "", Language::english},
      {LanguageChoice::system, "und", Language::english},
      {LanguageChoice::system, "C", Language::english},
      // Russian in any country, in POSIX and BCP 47 spellings.
      {LanguageChoice::system, "ru", Language::russian},
      {LanguageChoice::system, "ru_RU", Language::russian},
      {LanguageChoice::system, "ru_UA.UTF-8", Language::russian},
      {LanguageChoice::system, "ru_KZ.utf8@euro", Language::russian},
      {LanguageChoice::system, "ru-BY", Language::russian},
      {LanguageChoice::system, "RU", Language::russian},
      {LanguageChoice::system, "en_US.UTF-8", Language::english},
      {LanguageChoice::system, "de_DE", Language::english},
      {LanguageChoice::system, "uk_UA", Language::english},
      // The deprecated code of Hebrew is Hebrew, not Russian.
      {LanguageChoice::system, "iw", Language::english},
      {LanguageChoice::system, "iw_IL", Language::english},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolveLanguage(c.choice, c.platform), c.expected)
        << static_cast<int>(c.choice) << " " << c.platform.value_or("(none)");
  }
}

TEST(LanguageResolution, CanonicalisesDeprecatedLanguageCodes) {
  struct Case {
    std::string_view locale;
    std::string_view language;
  };
  // The expected values are what ICU's alias table makes of the old codes; an empty string means
  // that the name holds no language.
  const Case cases[] = {
      {"iw", "he"},  {"iw_IL", "he"},         {"in", "id"},    {"mo", "ro"}, {"ji", "yi"},
      {"ru", "ru"},  {"ru_RU.UTF-8", "ru"},   {"ru-RU", "ru"}, {"EN-us", "en"},
      {"", ""},      {"und", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(canonicalLanguage(c.locale), c.language) << c.locale;
}

TEST(LanguageResolution, TreatsAnOverlongOrGarbledLocaleAsNamingNoLanguage) {
  // The last two names contain "ru", but not where a locale name has its language, so a plain
  // search for the letters would wrongly give Russian.
  for (const std::string& locale : {std::string(1000, 'x'), std::string("..//ru"), std::string("@ru")}) {
    EXPECT_EQ(canonicalLanguage(locale), "") << locale.substr(0, 20);
    EXPECT_EQ(resolveLanguage(LanguageChoice::system, locale), Language::english) << locale.substr(0, 20);
  }
  // A long tail after the language does not hide it.
  EXPECT_EQ(resolveLanguage(LanguageChoice::system, "ru_" + std::string(1000, 'R')), Language::russian);
}

TEST(LanguageResolution, ReadsThePreferredLocaleFromTheEnvironmentLikeGettext) {
  using Environment = std::map<std::string, std::string>;
  struct Case {
    Environment environment;
    std::optional<std::string> expected;
  };
  // Two rows traced: ":ru_UA:en" loses its leading colon and is cut at the next one, giving
  // "ru_UA"; ":" has no entry at all, so the value of LANG stands.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"LANG", "ru_RU.UTF-8"}}, "ru_RU.UTF-8"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LC_ALL", "fr_FR"}}, "fr_FR"},
      {{{"LC_ALL", ""}, {"LANG", "ru_RU"}}, "ru_RU"},  // set but empty counts as unset
      {{{"LANG", "C.UTF-8"}}, std::nullopt},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "ru"}}, std::nullopt},  // the neutral locale ignores LANGUAGE
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ru:en"}}, "ru"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":ru_UA:en"}}, "ru_UA"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ":"}}, "en_US.UTF-8"},
      {{{"LANGUAGE", "ru"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Behaves like getenv: null for an unset variable, otherwise a pointer into the map, which
    // outlives the call.
    auto lookup = [&c](const char* name) -> const char* {
      auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(preferredLocaleFromEnvironment(lookup), c.expected) << testing::PrintToString(c.environment);
  }
}

// Joins both stages: LANG is the one variable set, its value passes through with the codeset, and
// canonicalLanguage then strips it down to "ru".
TEST(LanguageResolution, ResolvesARussianDesktopToRussian) {
  auto lookup = [](const char* name) -> const char* {
    return std::string_view(name) == "LANG" ? "ru_UA.UTF-8" : nullptr;
  };
  EXPECT_EQ(resolveLanguage(LanguageChoice::system, preferredLocaleFromEnvironment(lookup)), Language::russian);
}

}  // namespace
}  // namespace tamrik::i18n
