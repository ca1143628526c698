#include "base/asset_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tamrik {
namespace {

TEST(AssetPathsTest, FindsTheShippedFilesFromTheBuild) {
  // Whether found through the bundle beside the test binary or the source tree, the files are there.
  for (const char* file : {"assets/deck.json", "assets/audio/move.mp3", "assets/rules/rules_en.md"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(assetPath(file))) << assetPath(file);
  }
  EXPECT_EQ(assetPath("assets/back.svg"), assetRoot() / "assets" / "back.svg");
}

}  // namespace
}  // namespace tamrik
