/*
 * Checks that the app's family names lead to the shipped font files, and that the renaming rules
 * parse and act only at scan time. The first test registers the fonts in the process's current
 * fontconfig configuration, which match then queries.
 */
#include "ui/shell/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

namespace tamrik::ui {
namespace {

// What fontconfig answers for `family`: the family it picked and its file.
std::pair<std::string, std::string> match(const char* family, int weight) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, weight);
  // A null configuration means the current one, where registerAppFonts put the fonts. Both
  // substitutions have to be done before FcFontMatch.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  // Fontconfig answers with the closest font even for an unknown family, so the test compares both
  // family and file.
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  std::pair<std::string, std::string> answer;
  FcChar8* value = nullptr;
  // The string belongs to the found pattern, so it is copied before the pattern is destroyed.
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
  EXPECT_EQ(display.first, "Aeromatics");
  // rfind from position 0 returns 0 only if the path begins with the folder.
  EXPECT_EQ(display.second.rfind(folder, 0), 0u) << display.second;
  EXPECT_NE(display.second.find("Bold"), std::string::npos) << "the heaviest shipped face serves weight 900";
  const auto body = match("Ropa", FC_WEIGHT_REGULAR);
  EXPECT_EQ(body.first, "Ropa");
  EXPECT_EQ(body.second.rfind(folder, 0), 0u) << body.second;
}

TEST(AppFontsTest, RulesRenameOnlyWhileScanning) {
  const std::string rules = appFontRules();
  EXPECT_NE(rules.find("<match target=\"scan\">"), std::string::npos);
  EXPECT_EQ(rules.find("target=\"pattern\""), std::string::npos);
  // A separate configuration, so parsing the rules again leaves the process's current one
  // unchanged.
  FcConfig* config = FcConfigCreate();
  EXPECT_TRUE(FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue));
  FcConfigDestroy(config);
}

}  // namespace
}  // namespace tamrik::ui
