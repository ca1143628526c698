// The about dialog's panel: the app's icon, name, maker's notice, version, the website link and the
// credit for the icon's model with its licence.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/platform_plugins.h"
#include "i18n/catalog.h"

namespace tamrik::ui::settings {

// A configured text in each language.
struct ByLanguage {
  std::string_view english;
  std::string_view russian;
  std::string_view in(i18n::Language language) const {
    return language == i18n::Language::russian ? russian : english;
  }
};

// The addresses and names the dialog shows; build settings.
struct AboutConfiguration {
  std::string_view website;         // the main page, "https://…"
  std::string_view websiteRussian;  // the Russian page
  std::string_view iconModelPage;
  ByLanguage iconModelAuthor;
  ByLanguage makerNotice;           // one line naming the maker, with the year
};
const AboutConfiguration& aboutConfiguration();

inline constexpr std::string_view kLicencePage = "https://creativecommons.org/licenses/by/4.0/";
inline constexpr std::string_view kLicenceName = "CC BY 4.0";

// `address` without a leading "http://" or "https://".
std::string withoutScheme(std::string_view address);

// The website page for a language: the Russian page for Russian, the main page otherwise.
std::string_view websiteFor(i18n::Language language);

// "1.4.0 (812)": the version and build number as the dialog's version line shows them; empty when
// the build recorded no version.
std::string versionText();

// A new panel (floating reference). Links open through `urls` (may be null; a link that cannot be
// opened is ignored); the close button calls `close`.
GtkWidget* createAboutPanel(i18n::Language language, UrlLauncher* urls, std::function<void()> close);

// Widget names inside the panel, for finding them (tests).
inline constexpr char kAboutWebsite[] = "about-website";
inline constexpr char kAboutModelPage[] = "about-model-page";
inline constexpr char kAboutLicence[] = "about-licence";
inline constexpr char kAboutClose[] = "about-close";

}  // namespace tamrik::ui::settings
