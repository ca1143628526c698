/*
 * Checks where assets are looked up for a binary in the build folder and for one under an install
 * prefix. The install cases build a throwaway prefix on disk and hand its folders straight to
 * assetRootBeside, since assetRoot is computed once for the whole process.
 */
#include "base/asset_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tamrik {
namespace {

namespace fs = std::filesystem;

TEST(AssetPathsTest, FindsTheShippedFilesFromTheBuild) {
  // Whether found through the bundle beside the test binary or the source tree, the files are there.
  for (const char* file : {"assets/deck.json", "assets/audio/move.mp3", "assets/rules/rules_en.md"}) {
    EXPECT_TRUE(fs::is_regular_file(assetPath(file))) << assetPath(file);
  }
  EXPECT_EQ(assetPath("assets/back.svg"), assetRoot() / "assets" / "back.svg");
}

// An install prefix outside the build folder: bin/, lib/, lib/tamrik/ and share/tamrik/.
class InstalledAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tamrik-prefix-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // assetRootBeside compares its folder with the canonical build tree, so the prefix is given in
    // canonical form too.
    prefix_ = fs::canonical(pattern);
    for (const char* folder : {"bin", "lib/tamrik", "share/tamrik/assets"}) {
      fs::create_directories(prefix_ / folder);
    }
  }
  void TearDown() override { fs::remove_all(prefix_); }

  fs::path prefix_;
};

TEST_F(InstalledAssetsTest, ProgramAndPrivateLibraryBothFindTheirPrefix) {
  for (const char* folder : {"bin", "lib", "lib/tamrik"}) {
    // From lib/tamrik the first step up, lib, has no share/tamrik/assets, so the second step finds
    // the prefix.
    EXPECT_EQ(assetRootBeside(prefix_ / folder), prefix_ / "share" / "tamrik") << folder;
  }
}

TEST_F(InstalledAssetsTest, AnInstallWithoutItsFilesNeverFallsBackToTheSourceTree) {
  fs::remove_all(prefix_ / "share");
  for (const char* folder : {"bin", "lib/tamrik"}) {
    const fs::path root = assetRootBeside(prefix_ / folder);
    // The fallback takes only the direct parent: for lib/tamrik it is lib/share/tamrik, not the
    // share folder of the prefix.
    EXPECT_EQ(root, (prefix_ / folder).parent_path() / "share" / "tamrik") << folder;
    EXPECT_NE(root, fs::path(TAMRIK_SOURCE_DIR)) << folder;
  }
}

TEST(AssetPathsTest, ABinaryOfTheBuildFolderWithoutABundleReadsTheSourceTree) {
  const fs::path testFolder = fs::canonical("/proc/self/exe").parent_path();
  EXPECT_EQ(assetRootBeside(testFolder), fs::path(TAMRIK_SOURCE_DIR));
}

}  // namespace
}  // namespace tamrik
