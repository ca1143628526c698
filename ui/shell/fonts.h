// The app's two font families, "Aeromatics" (display: titles, buttons, numbers) and "Ropa" (body),
// registered with fontconfig for this process alone. They are OFL fonts from Debian shipped beside the
// assets: Comfortaa for the display family's Latin letters, digits and signs, Manrope for its Cyrillic
// letters (upright standard forms), Cantarell for the body. Rules applied while they are scanned give
// them the app's family names and split the display family's characters between its two faces, so
// nothing outside the app sees a new family.
#pragma once

#include <filesystem>
#include <string>

namespace tamrik::ui {

// The fontconfig rules that rename the shipped families as they are scanned.
std::string appFontRules();

// The shipped fonts' folder: fonts/ under the asset root, else the one the build prepared.
std::filesystem::path appFontDirectory();

// Loads the rules, adds every font file of `directory` as an application font and tells Pango.
// Returns false (and logs) when there were none or fontconfig refused them; text then falls back to
// the system's fonts. Once per process; later calls do nothing and answer the first result.
bool registerAppFonts(const std::filesystem::path& directory = appFontDirectory());

}  // namespace tamrik::ui
