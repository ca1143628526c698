#include "ui/shell/fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <system_error>

#include "base/asset_paths.h"
#include "base/log.h"

#ifndef TAMRIK_BUILD_FONT_DIR
#error "the build sets TAMRIK_BUILD_FONT_DIR"
#endif

namespace tamrik::ui {
namespace {

// Which of its characters a shipped face serves under its app family.
enum class Serves { everything, allButCyrillic, onlyCyrillic };

struct Renaming {
  const char* shipped;
  const char* app;
  Serves serves;
};
// Comfortaa's own Cyrillic draws т, д and п like m, g and n, which Russian readers find odd in
// headings; Manrope, another geometric face, lends the display family its upright Cyrillic letters.
constexpr Renaming kRenamings[] = {{"Comfortaa", "Aeromatics", Serves::allButCyrillic},
                                   {"Manrope", "Aeromatics", Serves::onlyCyrillic},
                                   {"Cantarell", "Ropa", Serves::everything}};

// An edit that takes the characters a face does not serve out of its character set, so that Pango
// looks for them in the family's other face. Cyrillic is the blocks U+0400 to U+052F (Cyrillic and
// Cyrillic Supplement).
std::string coverageEdit(Serves serves) {
  const char* removed = nullptr;
  switch (serves) {
    case Serves::everything: return {};
    case Serves::allButCyrillic: removed = "<range><int>0x0400</int><int>0x052F</int></range>"; break;
    case Serves::onlyCyrillic:
      removed = "<range><int>0x0000</int><int>0x03FF</int></range><range><int>0x0530</int><int>0x10FFFF</int></range>";
      break;
  }
  return std::string("    <edit name=\"charset\" mode=\"assign\"><minus><name>charset</name><charset>") + removed +
         "</charset></minus></edit>\n";
}

bool registerOnce(const std::filesystem::path& directory) {
  FcConfig* config = FcConfigGetCurrent();
  const std::string rules = appFontRules();
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue)) {
    log::warning("app fonts: fontconfig refused the renaming rules");
    return false;
  }
  int added = 0;
  std::error_code error;
  // With the error code, a missing folder gives an empty loop instead of an exception and ends in
  // the "none found" branch below.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string extension = entry.path().extension().string();
    // The comparison is case-sensitive, so a file ending in ".TTF" is skipped.
    if (extension != ".ttf" && extension != ".otf") continue;
    if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(entry.path().c_str()))) ++added;
  }
  if (added == 0) {
    log::warning("app fonts: none found in " + directory.string());
    return false;
  }
  // Pango keeps what fontconfig answered before; make it ask again.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  return true;
}

}  // namespace

std::string appFontRules() {
  std::string rules =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const Renaming& renaming : kRenamings) {
    rules += std::string("  <match target=\"scan\">\n    <test name=\"family\"><string>") + renaming.shipped +
             "</string></test>\n    <edit name=\"family\" mode=\"assign\" binding=\"same\"><string>" + renaming.app +
             "</string></edit>\n" + coverageEdit(renaming.serves) + "  </match>\n";
  }
  rules += "</fontconfig>\n";
  return rules;
}

std::filesystem::path appFontDirectory() {
  std::error_code error;
  const std::filesystem::path shipped = assetRoot() / "fonts";
  if (std::filesystem::is_directory(shipped, error)) return shipped;
  return TAMRIK_BUILD_FONT_DIR;
}

bool registerAppFonts(const std::filesystem::path& directory) {
  // The first call's directory decides. A later call with another one gets the same result, and a
  // failure is not retried.
  static const bool registered = registerOnce(directory);
  return registered;
}

}  // namespace tamrik::ui
