/*
 * Checks font registration against the real fontconfig and Pango libraries, from two sides.
 * `match` asks fontconfig which family and file it picks for a request, and `fontFilesOfRuns` lays
 * text out and reads which file each run was drawn from. Tests that need the fonts register them
 * first; registration happens once per process, so their order does not matter. The last test
 * inspects the rules text alone and loads it into a separate configuration.
 */
#include "ui/shell/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-font.h>

#include <string>
#include <vector>

namespace tamrik::ui {
namespace {

// The file name (without its folder) of the font Pango draws each run of `text` with, in order.
std::vector<std::string> fontFilesOfRuns(const char* family, PangoWeight weight, const char* text) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family);
  pango_font_description_set_weight(font, weight);
  // Pango counts in units of 1/PANGO_SCALE, so this is 20 device units, independent of the
  // screen's resolution.
  pango_font_description_set_absolute_size(font, 20 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, text, -1);
  std::vector<std::string> files;
  PangoLayoutIter* runs = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(runs);
    // The iterator yields a null run at the end of each line. In a do-while loop `continue` jumps
    // to the condition, so the iterator still advances.
    if (!run) continue;
    // Stands in for a font whose file cannot be read, so the run still counts in the comparison.
    std::string file = "?";
    if (PANGO_IS_FC_FONT(run->item->analysis.font)) {
      // Points into the font's pattern, which keeps ownership; the name is copied out and the path
      // is not freed.
      FcChar8* path = nullptr;
      if (FcPatternGetString(pango_fc_font_get_pattern(PANGO_FC_FONT(run->item->analysis.font)), FC_FILE, 0, &path) ==
          FcResultMatch) {
        file = std::filesystem::path(reinterpret_cast<const char*>(path)).filename().string();
      }
    }
    files.push_back(file);
  } while (pango_layout_iter_next_run(runs));
  pango_layout_iter_free(runs);
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  return files;
}

// What fontconfig answers for `family`: the family it picked and its file.
std::pair<std::string, std::string> match(const char* family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  // `weight` is on fontconfig's scale, not Pango's: regular is 80 here but 400 in Pango.
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  // Both substitutions must come before FcFontMatch, which expects a completed pattern. The null
  // configuration means the current one, where the app's fonts are added.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  std::pair<std::string, std::string> answer;
  // The strings belong to `found`, so they are copied into the answer before it is destroyed.
  FcChar8* value = nullptr;
  if (found && FcPatternGetString(found, FC_FAMILY, 0, &value) == FcResultMatch) answer.first = reinterpret_cast<char*>(value);
  if (found && FcPatternGetString(found, FC_FILE, 0, &value) == FcResultMatch) answer.second = reinterpret_cast<char*>(value);
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(pattern);
  return answer;
}

TEST(AppFontsTest, BothFamiliesResolveToTheShippedFilesUnderTheAppsNames) {
  ASSERT_TRUE(registerAppFonts());
  const std::string folder = appFontDirectory().string();
  const auto display = match("Aeromatics", FC_WEIGHT_BLACK);
  // Fontconfig answers with the nearest font even for an unknown family, so getting a match proves
  // nothing until its name is checked.
  EXPECT_EQ(display.first, "Aeromatics");
  // A result of 0 from `rfind` with start 0 means the path begins with the folder, so a system
  // copy of the font fails.
  EXPECT_EQ(display.second.rfind(folder, 0), 0u) << display.second;
  EXPECT_NE(display.second.find("Bold"), std::string::npos) << "the heaviest shipped face serves weight 900";
  const auto body = match("Ropa", FC_WEIGHT_REGULAR);
  EXPECT_EQ(body.first, "Ropa");
  EXPECT_EQ(body.second.rfind(folder, 0), 0u) << body.second;
}

// The display face's own Cyrillic has italic-like forms (т like m, д like g, п like n) that read oddly
// in Russian headings: its Cyrillic letters come from a face with the standard upright forms, while
// Latin letters, digits and punctuation keep the display face in every language.
TEST(AppFontsTest, DisplayTextTakesCyrillicLettersFromTheUprightFaceAndTheRestFromTheDisplayFace) {
  ASSERT_TRUE(registerAppFonts());
  struct Case {
    const char* family;
    PangoWeight weight;
    const char* text;
    std::vector<std::string> files;
  };
  // Comparing whole vectors checks the number and order of runs too: "+2 очка" must split into
  // exactly two, the sign, digit and space from Comfortaa and then the word from Manrope.
  const Case cases[] = {
      {"Aeromatics", PANGO_WEIGHT_HEAVY, "Round over", {"Comfortaa-Bold.ttf"}},
      {"Aeromatics", PANGO_WEIGHT_HEAVY, "Раздача окончена", {"Manrope-SemiBold.ttf"}},
      {"Aeromatics", PANGO_WEIGHT_BOLD, "тдп", {"Manrope-SemiBold.ttf"}},
      {"Aeromatics", PANGO_WEIGHT_NORMAL, "Меню", {"Manrope-Regular.ttf"}},
      {"Aeromatics", PANGO_WEIGHT_NORMAL, "Menu", {"Comfortaa-Regular.ttf"}},
      {"Aeromatics", PANGO_WEIGHT_NORMAL, "+2 очка", {"Comfortaa-Regular.ttf", "Manrope-Regular.ttf"}},
      {"Ropa", PANGO_WEIGHT_NORMAL, "Правила", {"Cantarell-Regular.otf"}},
  };
  for (const Case& c : cases) EXPECT_EQ(fontFilesOfRuns(c.family, c.weight, c.text), c.files) << c.text;
}

TEST(AppFontsTest, RulesRenameOnlyWhileScanning) {
  const std::string rules = appFontRules();
  EXPECT_NE(rules.find("<match target=\"scan\">"), std::string::npos);
  // A pattern rule would rewrite font requests instead of the scanned fonts' own records.
  EXPECT_EQ(rules.find("target=\"pattern\""), std::string::npos);
  // A configuration of its own keeps the rules from being loaded a second time into the one the
  // other tests use.
  FcConfig* config = FcConfigCreate();
  EXPECT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue));
  FcConfigDestroy(config);
}

}  // namespace
}  // namespace tamrik::ui
