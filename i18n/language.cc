// Choosing the UI language from the player's setting and the platform's locale.
#include <unicode/locid.h>

#include <cstdlib>

#include "i18n/catalog.h"

namespace tamrik::i18n {
namespace {

std::optional<std::string> nonEmpty(const char* value) {
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// "C", "POSIX", "C.UTF-8": the locale that names no language.
bool isNeutralLocale(std::string_view locale) {
  std::string_view base = locale.substr(0, locale.find_first_of(".@"));
  return base == "C" || base == "POSIX";
}

}  // namespace

std::string_view localeName(Language language) { return language == Language::russian ? "ru_RU" : "en"; }

std::string_view languageCode(Language language) { return language == Language::russian ? "ru" : "en"; }

std::string canonicalLanguage(std::string_view locale) {
  // Locale::createCanonical applies CLDR's alias table, which maps the deprecated ISO 639 codes
  // (iw, in, mo, ji, jw, …); uloc_canonicalize in ICU 72 keeps them as they are. It also accepts POSIX
  // names with a codeset ("ru_RU.UTF-8") and BCP 47 tags ("ru-RU").
  icu::Locale canonical = icu::Locale::createCanonical(std::string(locale).c_str());
  if (canonical.isBogus()) return {};
  std::string language = canonical.getLanguage();
  return language == "und" ? std::string() : language;
}

Language resolveLanguage(LanguageChoice choice, std::optional<std::string_view> platformLocale) {
  // 1. An explicit choice wins.
  if (choice == LanguageChoice::russian) return Language::russian;
  if (choice == LanguageChoice::english) return Language::english;
  // 2. The platform's locale: Russian in any country gives Russian, anything else English.
  if (!platformLocale) return Language::english;
  return canonicalLanguage(*platformLocale) == "ru" ? Language::russian : Language::english;
}

std::optional<std::string> preferredLocaleFromEnvironment(const EnvironmentLookup& lookup) {
  // 1. The locale of message texts, in the C library's order of precedence.
  std::optional<std::string> locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = nonEmpty(lookup(variable));
    if (locale) break;
  }
  if (!locale || isNeutralLocale(*locale)) return std::nullopt;
  // 2. gettext lets LANGUAGE ("ru:en") override it, except under the neutral locale.
  if (std::optional<std::string> priorities = nonEmpty(lookup("LANGUAGE"))) {
    std::string_view list = *priorities;
    std::size_t start = list.find_first_not_of(':');
    if (start != std::string_view::npos) {
      list.remove_prefix(start);
      return std::string(list.substr(0, list.find(':')));
    }
  }
  return locale;
}

std::optional<std::string> platformPreferredLocale() {
  return preferredLocaleFromEnvironment([](const char* variable) { return std::getenv(variable); });
}

}  // namespace tamrik::i18n
