// The rules screen: the rules document of the player's language, read once when the screen is first
// laid out and shown as collapsible sections (all collapsed at first). While the document loads a
// spinner shows; when it cannot be read, only the failure text. Built as a plain widget, so a test
// can put it into any window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "i18n/catalog.h"
#include "ui/rules/rules_document.h"
#include "ui/shell/screens.h"

namespace tamrik::rules {

// Reads a shipped text file by its path under the asset root ("assets/rules/rules_en.md"); absent
// when it is missing or unreadable.
using AssetReader = std::function<std::optional<std::string>(const std::string& relativePath)>;
// The program's reader: the file under assetRoot().
std::optional<std::string> readShippedText(const std::string& relativePath);

struct RulesScreenServices {
  i18n::Language language = i18n::Language::english;  // resolved when the screen opens; not followed later
  std::function<void()> close;                         // the back arrow
  AssetReader read = readShippedText;
};

// A new page (floating reference). Its objects live as long as the widget.
GtkWidget* createRulesScreen(RulesScreenServices services);

// The page for ScreenFactories::rules: in the shell's language, the back arrow pops it.
GtkWidget* createRulesPage(ui::ShellContext context);

// Pango markup of inline spans: bold in the accent colour (`accentHex`, "#RRGGBB"), italic in italic
// type, every text escaped.
std::string spansMarkup(const std::vector<InlineSpan>& spans, const std::string& accentHex);

// Widget names inside the screen, for finding them (tests).
inline constexpr char kRulesSpinner[] = "rules-loading";
inline constexpr char kRulesFailure[] = "rules-failure";
inline constexpr char kRulesList[] = "rules-list";        // the box of sections
inline constexpr char kSectionHeader[] = "rules-section";  // a section's tappable header
inline constexpr char kSectionHeading[] = "rules-heading"; // a section without blocks
inline constexpr char kSectionBody[] = "rules-body";       // a section's blocks, in their size animation

// The height of a section body relative to its full height (0 collapsed, 1 expanded).
double sectionBodyProgress(GtkWidget* body);

}  // namespace tamrik::rules
